#include "host/window/window_ops.hpp"

#include "i18n/host/catalog.hpp"

namespace velkaro {

Result<ShellWindow*> main_window(Shell& shell) {
    ShellWindow* window = shell.window(kMainWindowLabel);
    if (window == nullptr) return fail(localize("err.window_missing"));
    return window;
}

std::string window_op_error(std::string_view detail) { return localize_with("err.window_op", detail); }

Status window_op(Status status) {
    if (!status) return fail(window_op_error(status.error()));
    return {};
}

Status minimize_main_window(Shell& shell) {
    Result<ShellWindow*> window = main_window(shell);
    if (!window) return fail(window.error());
    return window_op((*window)->minimize());
}

Status hide_main_window(Shell& shell) {
    Result<ShellWindow*> window = main_window(shell);
    if (!window) return fail(window.error());
    return window_op((*window)->hide());
}

Status set_main_window_always_on_top(Shell& shell, bool enabled) {
    Result<ShellWindow*> window = main_window(shell);
    if (!window) return fail(window.error());
    return window_op((*window)->set_always_on_top(enabled));
}

Status present_main_window(Shell& shell) {
    Result<ShellWindow*> found = main_window(shell);
    if (!found) return fail(found.error());
    ShellWindow& window = **found;
    if (Status s = window_op(window.unminimize()); !s) return s;
    if (Status s = window_op(window.show()); !s) return s;
    // Some windows stay invisible after a plain show (a window hidden while
    // minimized, for one); the native handle lets the shell repair that. A
    // shell without such a handle simply has nothing to repair.
    if (Result<std::uintptr_t> handle = window.native_handle()) window.show_natively_if_hidden(*handle);
    return window_op(window.set_focus());
}

void exit_application(Shell& shell) {
    if (shell.request_exit(0)) return;
    shell.exit_now(0);
}

}  // namespace velkaro
