#pragma once
// The one dispatcher shared by every host: a request's JSON text in, the
// answer's JSON text out. Shells only carry strings.
#include <string>
#include <string_view>
#include <vector>

#include "host/bridge/args_reader.hpp"
#include "host/bridge/command_table.hpp"

namespace velkaro {

class Bridge {
public:
    explicit Bridge(const CommandTable& commands) { routes_.push_back(Route{"", &commands}); }

    // Names starting with prefix go to table (e.g. "shell." to the shell's own
    // facilities); routes added later are tried first, the command table last.
    void add_route(std::string prefix, const CommandTable& table) {
        routes_.insert(routes_.begin(), Route{std::move(prefix), &table});
    }

    std::string handle(const std::string& request) const;

private:
    std::vector<Route> routes_;
};

}  // namespace velkaro
