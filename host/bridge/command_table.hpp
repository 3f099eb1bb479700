#pragma once
// The table of named host commands. The bridge converts each request's
// arguments to their declared types before a command runs, so a command never
// sees JSON and a refused request runs nothing.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/core/result.hpp"
#include "host/state/records.hpp"

namespace velkaro {

// Json: the member's raw JSON text, any type, may be absent (empty text);
// for the simulated shell's test controls.
enum class ArgType { Text, Boolean, Int32, AppState, Json };

struct ArgSpec {
    std::string name;
    ArgType type;
    // Text only: an absent argument reads as the empty text, for an argument
    // that says "none" when empty and came after the command's first callers.
    bool optional = false;
};

// Arguments of one request, in the order of the command's declaration.
class Args {
public:
    using Value = std::variant<std::string, bool, std::int32_t, StateArgument>;

    explicit Args(std::vector<Value> values) : values_(std::move(values)) {}

    const std::string& text(std::size_t i) const { return std::get<std::string>(values_.at(i)); }
    const std::string& json(std::size_t i) const { return std::get<std::string>(values_.at(i)); }
    bool boolean(std::size_t i) const { return std::get<bool>(values_.at(i)); }
    std::int32_t int32(std::size_t i) const { return std::get<std::int32_t>(values_.at(i)); }
    AppStateData& state(std::size_t i) { return std::get<StateArgument>(values_.at(i)).whole(); }
    // The state as read, its icon texts possibly left in the request: for a save.
    const StateArgument& state_to_save(std::size_t i) const { return std::get<StateArgument>(values_.at(i)); }

private:
    std::vector<Value> values_;
};

// A command's success value is the JSON text of its answer (see json_out.hpp
// for the helpers that make it: json_null(), json_string(), to_json(record)).
using CommandFn = std::function<Result<std::string>(Args&)>;
// A command that answers later: it takes what it needs of its arguments
// before it returns (they point into the request), and calls reply once, on
// the host's thread, with what run would have returned. For work that must
// not hold the window up while it waits.
using Reply = std::function<void(Result<std::string>)>;
using LaterCommandFn = std::function<void(Args&, Reply reply)>;

struct Command {
    std::string name;
    std::vector<ArgSpec> args;
    CommandFn run;             // set for a command that answers at once
    LaterCommandFn run_later;  // set for one that answers later
};

class CommandTable {
public:
    // A later registration of a name replaces the earlier one, of either kind.
    void add(std::string name, std::vector<ArgSpec> args, CommandFn run);
    void add_later(std::string name, std::vector<ArgSpec> args, LaterCommandFn run);
    const Command* find(std::string_view name) const;
    const std::vector<Command>& commands() const { return commands_; }

private:
    std::vector<Command> commands_;
};

}  // namespace velkaro
