#pragma once
#include "host/bridge/command_table.hpp"
#include "host/app/host_context.hpp"

namespace velkaro {

// minimize_window, hide_window_to_tray, show_main_window, exit_app,
// set_window_always_on_top, in this order.
void register_window_commands(CommandTable& table, HostContext& context);

// snap_window_if_near_edge, hide_docked_window, show_docked_window.
void register_dock_commands(CommandTable& table, HostContext& context);

}  // namespace velkaro
