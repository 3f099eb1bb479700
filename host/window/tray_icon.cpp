#include "host/window/tray_icon.hpp"

#include "host/app/tray.hpp"
#include "host/window/docking.hpp"
#include "host/window/window_ops.hpp"

namespace velkaro {

Status create_tray(HostContext& context) {
    Result<TrayMenu> menu = build_tray_menu(context.shell);
    if (!menu) return fail(menu.error());
    TrayConfig config;
    config.id = kTrayId;
    config.tooltip = kProductName;  // the product's name in every language
    config.menu = std::move(*menu);
    config.menu_on_left_click = false;
    config.on_menu_item = [&context](std::string_view id) { on_tray_menu_item(context, id); };
    config.on_pointer = [&context](const TrayPointerEvent& event) { on_tray_pointer(context, event); };
    return context.shell.create_tray(std::move(config));
}

void on_tray_menu_item(HostContext& context, std::string_view item_id) {
    if (item_id == "show") {
        reveal_from_tray(context);
    } else if (item_id == "hide") {
        // Nobody to tell: the window simply stays as it was.
        (void)hide_main_window(context.shell);
    } else if (item_id == "quit") {
        exit_application(context.shell);
    }
}

void on_tray_pointer(HostContext& context, const TrayPointerEvent& event) {
    // The right button opens the menu by the system's own rule; a double click
    // arrives as its two releases, each a click of its own.
    if (event.button == PointerButton::Left && event.action == PointerAction::Up) reveal_from_tray(context);
}

}  // namespace velkaro
