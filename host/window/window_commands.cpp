/*
 * Registers the page commands that act on the main window and on its docking. Each is a thin
 * lambda over window_ops or docking that answers JSON null on success and otherwise passes the
 * localized error through.
 */
#include "host/window/window_commands.hpp"

#include "host/bridge/json_out.hpp"
#include "host/window/docking.hpp"
#include "host/window/window_ops.hpp"

namespace velkaro {
namespace {

// Turns a Status into a command reply: its error unchanged, or JSON null.
Result<std::string> null_or_error(Status status) {
    if (!status) return fail(status.error());
    return json_null();
}

}  // namespace

void register_window_commands(CommandTable& table, HostContext& context) {
    // The lambdas keep this reference to the shell, so context must outlive the table.
    Shell& shell = context.shell;
    table.add("minimize_window", {}, [&shell](Args&) { return null_or_error(minimize_main_window(shell)); });
    table.add("hide_window_to_tray", {}, [&shell](Args&) { return null_or_error(hide_main_window(shell)); });
    table.add("show_main_window", {}, [&shell](Args&) { return null_or_error(present_main_window(shell)); });
    table.add("exit_app", {}, [&shell](Args&) -> Result<std::string> {
        exit_application(shell);
        return json_null();
    });
    table.add("set_window_always_on_top", {{"enabled", ArgType::Boolean}}, [&shell](Args& a) {
        return null_or_error(set_main_window_always_on_top(shell, a.boolean(0)));
    });
}

void register_dock_commands(CommandTable& table, HostContext& context) {
    // Unlike the others, the snap replies with its DockResult as JSON: whether the window moved,
    // and the edge, or "none" when it did not.
    table.add("snap_window_if_near_edge", {}, [&context](Args&) -> Result<std::string> {
        Result<DockResult> result = snap_window_if_near_edge(context.shell);
        if (!result) return fail(result.error());
        return to_json(*result);
    });
    table.add("hide_docked_window", {{"position", ArgType::Text}}, [&context](Args& a) {
        return null_or_error(hide_docked_window(context, a.text(0)));
    });
    table.add("show_docked_window", {{"position", ArgType::Text}}, [&context](Args& a) {
        return null_or_error(show_docked_window(context.shell, a.text(0)));
    });
    table.add("watch_dock_band", {{"position", ArgType::Text}}, [&context](Args& a) {
        return null_or_error(watch_dock_band(context.shell, a.text(0)));
    });
}

}  // namespace velkaro
