#pragma once
#include "host/bridge/command_table.hpp"
#include "host/shell/shell.hpp"

namespace velkaro {

// The shell's own facilities the page asks for besides the host commands
// (shell.*): pointer position, the window's monitor, position and size, and
// moving the window with the pointer, and the file chooser for a shortcut.
void register_shell_facilities(CommandTable& table, Shell& shell);

}  // namespace velkaro
