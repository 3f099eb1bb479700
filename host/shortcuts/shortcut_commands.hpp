#pragma once
// The shortcut services' entries in the command table.
#include "host/bridge/command_table.hpp"

namespace velkaro {

class StateStore;

struct ShortcutContext {
    const StateStore& store;  // where launch_shortcut and open_target_folder find entries
};

// parse_shortcut, extract_icon_data, delete_shortcut_file, launch_shortcut,
// open_target_folder, in this order. The context must outlive the table.
void register_shortcut_commands(CommandTable& table, const ShortcutContext& context);
// set_launch_at_startup.
void register_startup_command(CommandTable& table);

}  // namespace velkaro
