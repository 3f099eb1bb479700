#pragma once
#include "host/bridge/command_table.hpp"
#include "host/app/host_context.hpp"

namespace velkaro {

// The host commands, in the order of the command table.
void register_host_commands(CommandTable& table, HostContext& context);

}  // namespace velkaro
