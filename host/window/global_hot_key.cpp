/*
 * Binds one desktop-wide key combination to a toggle of the main window and offers the binding to
 * the page as a command. Pressing the key runs toggle_main_window. apply_global_hot_key turns each
 * platform refusal into its own localized error.
 */
#include "host/window/global_hot_key.hpp"

#include "host/bridge/json_out.hpp"
#include "host/system/utf.hpp"
#include "host/window/docking.hpp"
#include "host/window/window_ops.hpp"
#include "i18n/host/catalog.hpp"

namespace velkaro {

void toggle_main_window(HostContext& context, GlobalHotKeys& keys) {
    // A window that is hidden, minimized or behind another one comes back the way the tray brings
    // it, and the page then gets kWindowSummonedEvent.
    if (!keys.main_window_in_front()) {
        reveal_from_tray(context);
        context.shell.emit_to_page(std::string(kWindowSummonedEvent));
        return;
    }
    // A window that docks with auto-hide slides back into its edge, where the
    // pointer finds it again; any doubt about the settings hides it to the tray.
    if (Result<AppStateData> state = context.store.load_state(); state) {
        const Settings& s = state->settings;
        // The Status is true only when the whole slide into the edge succeeded. A failure there,
        // or unreadable settings, falls through to hiding to the tray.
        if (s.autoHideWhenDocked && !s.isPinned && s.dockPosition != "none" &&
            hide_docked_window(context, s.dockPosition))
            return;
    }
    (void)hide_main_window(context.shell);
}

Status apply_global_hot_key(HostContext& context, GlobalHotKeys& keys, std::string_view combination) {
    Result<std::optional<HotKey>> key = parse_hot_key(combination);
    if (!key) return fail(localize_with("err.hotkey_invalid", utf::excerpt(combination)));
    // The handler holds context and keys by reference, so both must outlive the registered key.
    auto set = keys.set(*key, [&context, &keys]() { toggle_main_window(context, keys); });
    if (set) return {};
    switch (set.error().refusal) {
        case HotKeyRefusal::Taken:
            return fail(localize_with("err.hotkey_taken", format_hot_key(**key)));
        case HotKeyRefusal::NotAllowed:
            return fail(localize("err.hotkey_unsupported"));
        case HotKeyRefusal::Failed:
            break;
    }
    return fail(window_op_error(set.error().detail));
}

void register_hot_key_command(CommandTable& table, HostContext& context, GlobalHotKeys& keys) {
    table.add("set_global_hot_key", {{"combination", ArgType::Text}}, [&context, &keys](Args& a) -> Result<std::string> {
        if (Status s = apply_global_hot_key(context, keys, a.text(0)); !s) return fail(s.error());
        return json_null();
    });
}

}  // namespace velkaro
