#pragma once
// The tray icon with Shell_NotifyIconW: the application icon, its tooltip,
// a menu on right-click, the pointer events for the host. Its messages come
// to the owner window (the main window), which hands them to handle().
#include <memory>
#include <string>
#include <vector>

#include "host/shell/shell.hpp"
#include "host/system/win_handles.hpp"

namespace velkaro {

class Win32Tray {
public:
    // The message the icon sends to owner; also the base of the menu's
    // command ids (kFirstCommand + index of the item).
    static constexpr UINT kCallbackMessage = WM_APP + 20;
    static constexpr UINT kFirstCommand = 40001;

    static Result<std::unique_ptr<Win32Tray>> create(HWND owner, HICON icon, TrayConfig config);
    ~Win32Tray();

    const std::string& id() const { return config_.id; }
    Status set_menu(const TrayMenu& menu);
    // Takes the icon off the tray (at the end); the object stays usable.
    void remove();
    // True when the message was the tray's.
    bool handle(UINT message, WPARAM wparam, LPARAM lparam);

    // The menu as the system holds it, for checks.
    HMENU menu_handle() const { return menu_.get(); }

    Win32Tray(const Win32Tray&) = delete;
    Win32Tray& operator=(const Win32Tray&) = delete;

private:
    Win32Tray(HWND owner, HICON icon, TrayConfig config);
    Status add();
    void show_menu();
    void choose(UINT command);

    HWND owner_;
    HICON icon_;
    TrayConfig config_;
    win::Menu menu_;
    std::vector<std::string> item_ids_;
    UINT taskbar_created_;
    bool added_ = false;
};

// Builds a popup menu of items: command ids from Win32Tray::kFirstCommand.
Result<win::Menu> build_popup_menu(const TrayMenu& menu);

}  // namespace velkaro
