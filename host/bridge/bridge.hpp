#pragma once
// The one dispatcher shared by every host: a request's JSON text in, the
// answer's JSON text out. Shells only carry strings.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/bridge/args_reader.hpp"
#include "host/bridge/command_table.hpp"

namespace velkaro {

// The largest request the host reads. The largest real one is a save of the
// whole library with its icons: a 32 x 32 icon is 3 to 7 KB as a data URL
// (up to about 22 KB at 64 x 64 on a 200 % display), so 64 MiB holds some
// 10 000 entries with their icons, or 3 000 with the largest; 5 000 entries
// measure about 16 MB. Reading one costs two to three times its size in
// memory, which stays bounded this way.
inline constexpr std::size_t kMaxRequestBytes = 64u << 20;

class Bridge {
public:
    explicit Bridge(const CommandTable& commands) { routes_.push_back(Route{"", &commands}); }

    // Names starting with prefix go to table (e.g. "shell." to the shell's own
    // facilities); routes added later are tried first, the command table last.
    void add_route(std::string prefix, const CommandTable& table) {
        routes_.insert(routes_.begin(), Route{std::move(prefix), &table});
    }

    // The answer is valid UTF-8 JSON whatever the request holds. A command
    // that answers later is refused here: this way has no later.
    std::string handle(const std::string& request) const;
    // The same for a shell that can answer later: answer is called once,
    // at once or, for a command that answers later, when it has (on the
    // host's thread).
    using Answer = std::function<void(std::string answer)>;
    void handle(const std::string& request, Answer answer) const;
    // The answer to a request above kMaxRequestBytes, for a transport that
    // drops such a request unread. head: its first bytes, where a numeric id
    // is found the way the page writes it ({"id":7,...), so that the page's
    // pending request gets its refusal.
    static std::string too_large_answer(std::string_view head);

private:
    std::vector<Route> routes_;
};

}  // namespace velkaro
