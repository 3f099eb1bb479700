#pragma once
// The tray icon "main-tray": created once by the set-up step, with the menu
// of build_tray_menu and the two handlers below.
#include <string_view>

#include "host/core/result.hpp"
#include "host/app/host_context.hpp"
#include "host/shell/shell.hpp"

namespace velkaro {

// The handlers keep a reference to context, which must outlive the icon.
Status create_tray(HostContext& context);

// A chosen menu item: show, hide or quit; other ids do nothing.
void on_tray_menu_item(HostContext& context, std::string_view item_id);

// A pointer event on the icon: only the release of the left button acts.
void on_tray_pointer(HostContext& context, const TrayPointerEvent& event);

}  // namespace velkaro
