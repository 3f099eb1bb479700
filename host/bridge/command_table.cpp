#include "host/bridge/command_table.hpp"

namespace velkaro {

void CommandTable::add(std::string name, std::vector<ArgSpec> args, CommandFn run) {
    for (Command& c : commands_) {
        if (c.name == name) {  // a later registration replaces the earlier one
            c.args = std::move(args);
            c.run = std::move(run);
            return;
        }
    }
    commands_.push_back(Command{std::move(name), std::move(args), std::move(run)});
}

const Command* CommandTable::find(std::string_view name) const {
    for (const Command& c : commands_)
        if (c.name == name) return &c;
    return nullptr;
}

}  // namespace velkaro
