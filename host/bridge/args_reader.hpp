#pragma once
// Reads one bridge request and converts its arguments to the declared types
// of the command it names, in a single pass over the text.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/bridge/command_table.hpp"
#include "host/core/result.hpp"

namespace velkaro {

struct ParsedRequest {
    std::string id_json = "null";    // the request's id, echoed as given
    std::string cmd;
    const Command* command = nullptr;  // nullptr: unknown name
    std::optional<Args> args;          // set when command is known and its arguments converted
    std::string refusal;               // the bridge's own refusal, when not empty
};

// routes: the tables tried in order by name prefix ("" matches everything).
struct Route {
    std::string prefix;
    const CommandTable* table;
};

ParsedRequest read_request(const std::string& text, const std::vector<Route>& routes);

}  // namespace velkaro
