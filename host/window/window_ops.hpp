#pragma once
// The main window as the commands and the tray see it: found by its label,
// hidden to the tray, brought back to the front. Every failing step ends the
// operation with its text; nothing done before is undone.
#include <string_view>

#include "host/core/result.hpp"
#include "host/shell/shell.hpp"

namespace velkaro {

// The window labelled "main", or the text of err.window_missing.
Result<ShellWindow*> main_window(Shell& shell);

// A failing window, monitor or tray operation as the host reports it:
// err.window_op with the shell's own text as detail. Success passes through.
Status window_op(Status status);
std::string window_op_error(std::string_view detail);

Status minimize_main_window(Shell& shell);
Status hide_main_window(Shell& shell);
Status set_main_window_always_on_top(Shell& shell, bool enabled);

// Un-minimized, shown and focused, from any mix of minimized and hidden.
Status present_main_window(Shell& shell);

// The end of the application with code 0. When the shell cannot take the
// request, its clean-up runs and the process ends at once: asking to exit
// never leaves the program running.
void exit_application(Shell& shell);

}  // namespace velkaro
