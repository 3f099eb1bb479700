/*
 * Keeps commands in a vector searched linearly by name. Both add and add_later go through put,
 * which overwrites an entry of the same name in place, so each name occurs once and keeps its
 * first position. Each entry has only one of run and run_later set.
 */
#include "host/bridge/command_table.hpp"

namespace velkaro {
namespace {

void put(std::vector<Command>& commands, Command command) {
    for (Command& c : commands) {
        if (c.name == command.name) {  // a later registration replaces the earlier one
            c = std::move(command);
            return;
        }
    }
    commands.push_back(std::move(command));
}

}  // namespace

void CommandTable::add(std::string name, std::vector<ArgSpec> args, CommandFn run) {
    put(commands_, Command{std::move(name), std::move(args), std::move(run), nullptr});
}

void CommandTable::add_later(std::string name, std::vector<ArgSpec> args, LaterCommandFn run) {
    put(commands_, Command{std::move(name), std::move(args), nullptr, std::move(run)});
}

// The pointer points into commands_; a later add that grows the vector may move it.
const Command* CommandTable::find(std::string_view name) const {
    for (const Command& c : commands_)
        if (c.name == name) return &c;
    return nullptr;
}

}  // namespace velkaro
