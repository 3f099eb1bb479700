#pragma once
#include <functional>

#include "host/bridge/command_table.hpp"
#include "host/shell/headless/simulated_hot_keys.hpp"
#include "host/shell/headless/simulated_shell.hpp"

namespace velkaro {

// Test controls (sim.*): set the simulated world, read it back, and act as the
// user would on the tray or with a second start.
// library_changed: what the shell does once the state file's folder changed
// and was quiet for a moment.
void register_sim_controls(CommandTable& table, SimulatedShell& shell, std::function<void()> second_start,
                           std::function<void()> library_changed = {});

// The desktop's global keys: press a combination, let another program hold
// one, allow none at all, read the combination set now.
void register_sim_hot_key_controls(CommandTable& table, SimulatedHotKeys& keys);

}  // namespace velkaro
