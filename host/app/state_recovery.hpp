#pragma once
#include "host/bridge/command_table.hpp"
#include "host/app/host_context.hpp"

namespace velkaro {

// The way back from a state file that cannot be read: the page, after the
// user agreed, hands a whole new state (an imported backup, or an empty
// library). The unreadable file is first kept beside it under a new name, so
// nothing is lost; the answer names where.
//   replace_unreadable_state(state) -> {"keptAs": path}, or null when the
//   file can be read after all (then nothing is replaced).
void register_recovery_commands(CommandTable& table, HostContext& context);

// The name the unreadable file is kept under: "<state file>.unreadable-<UTC
// time>", with "-2", "-3", ... added while that name is taken.
Result<std::string> unreadable_state_name(const std::string& state_path, const std::string& utc_stamp);

}  // namespace velkaro
