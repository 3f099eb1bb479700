#pragma once
// Reads one bridge request and converts its arguments to the declared types
// of the command it names, in a single pass over the text.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/bridge/command_table.hpp"
#include "host/bridge/quick_json.hpp"
#include "host/core/result.hpp"

namespace velkaro {

struct ParsedRequest {
    std::string id_json = "null";    // the request's id, echoed as given
    std::string cmd;
    const Command* command = nullptr;  // nullptr: unknown name
    std::optional<Args> args;          // set when command is known and its arguments converted
    std::string refusal;               // the bridge's own refusal, when not empty
    // Decoded texts the arguments point to; they also point into the request.
    std::unique_ptr<quick_json::TextArena> texts;
};

// routes: the tables tried in order by name prefix ("" matches everything).
struct Route {
    std::string prefix;
    const CommandTable* table;
};

// The request's text must outlive the answer's arguments.
ParsedRequest read_request(const std::string& text, const std::vector<Route>& routes);
// The same reading by the general parser alone, which every request the
// quick reader does not take goes through: for tests that hold the two
// readings side by side.
ParsedRequest read_request_generally(const std::string& text, const std::vector<Route>& routes);

}  // namespace velkaro
