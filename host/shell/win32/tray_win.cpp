/*
 * Shows the application's icon in the notification area and turns its callback messages and menu
 * commands into calls on the host's handlers. create builds the popup menu first and adds the icon
 * only if that worked; set_menu may later swap the menu while keeping item ids in step with
 * command numbers. The owner window passes its messages to handle, which adds the icon again when
 * the taskbar is recreated, maps a menu command back to its item id, and turns pointer
 * notifications into events, opening the menu on a right button release, or on a left one when
 * configured.
 */
#include "host/shell/win32/tray_win.hpp"

#include <shellapi.h>

#include "host/system/os_error.hpp"
#include "host/system/utf16_win.hpp"

namespace velkaro {
namespace {

constexpr UINT kIconId = 1;

// Fills only the fields that name the icon (size, owner, id); add sets the rest, and NIM_DELETE
// needs no more.
NOTIFYICONDATAW icon_data(HWND owner) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = owner;
    data.uID = kIconId;
    return data;
}

// Text that fails UTF-8 conversion gives an empty tooltip rather than a failure.
std::wstring wide_or_empty(std::string_view text) { return utf8_to_wide(text).value_or(std::wstring()); }

}  // namespace

Result<win::Menu> build_popup_menu(const TrayMenu& menu) {
    win::Menu popup(::CreatePopupMenu());
    if (!popup) return fail(last_os_error_text());
    // Item i gets command kFirstCommand + i, so the third item is 40003; handle and choose
    // subtract kFirstCommand to find its id.
    UINT command = Win32Tray::kFirstCommand;
    for (const TrayMenuItem& item : menu.items) {
        std::optional<std::wstring> label = utf8_to_wide(item.label);
        if (!label) return fail(os_error_text(ERROR_NO_UNICODE_TRANSLATION));
        if (!::AppendMenuW(popup.get(), MF_STRING | MF_ENABLED, command++, label->c_str())) {
            return fail(last_os_error_text());
        }
    }
    return popup;
}

Win32Tray::Win32Tray(HWND owner, HICON icon, TrayConfig config)
    : owner_(owner), icon_(icon), config_(std::move(config)),
      taskbar_created_(::RegisterWindowMessageW(L"TaskbarCreated")) {}

Result<std::unique_ptr<Win32Tray>> Win32Tray::create(HWND owner, HICON icon, TrayConfig config) {
    std::unique_ptr<Win32Tray> tray(new Win32Tray(owner, icon, std::move(config)));
    // The menu is built before the icon is added, so a bad menu fails creation with no icon shown,
    // and the destructor's remove does nothing.
    if (Status menu = tray->set_menu(tray->config_.menu); !menu) return fail(menu.error());
    if (Status added = tray->add(); !added) return fail(added.error());
    return tray;
}

Win32Tray::~Win32Tray() { remove(); }

Status Win32Tray::add() {
    NOTIFYICONDATAW data = icon_data(owner_);
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kCallbackMessage;
    data.hIcon = icon_;
    const std::wstring tip = wide_or_empty(config_.tooltip);
    // Copies at most one character fewer than the buffer holds; the zeroed struct keeps the last
    // one NUL, so a longer tooltip is cut short but stays terminated.
    wcsncpy(data.szTip, tip.c_str(), ARRAYSIZE(data.szTip) - 1);
    if (!::Shell_NotifyIconW(NIM_ADD, &data)) return fail("the tray icon could not be added");
    added_ = true;
    return {};
}

void Win32Tray::remove() {
    // Repeated calls, and the destructor after an explicit remove, do nothing.
    if (!added_) return;
    NOTIFYICONDATAW data = icon_data(owner_);
    ::Shell_NotifyIconW(NIM_DELETE, &data);
    added_ = false;
}

Status Win32Tray::set_menu(const TrayMenu& menu) {
    // The old menu stays until the new one exists whole.
    Result<win::Menu> popup = build_popup_menu(menu);
    if (!popup) return fail(popup.error());
    std::vector<std::string> ids;
    for (const TrayMenuItem& item : menu.items) ids.push_back(item.id);
    menu_ = std::move(*popup);
    item_ids_ = std::move(ids);
    config_.menu = menu;
    return {};
}

bool Win32Tray::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    // RegisterWindowMessageW returns 0 on failure, and the check keeps message 0 from being taken
    // for it.
    if (message == taskbar_created_ && taskbar_created_ != 0) {
        // The taskbar came back (Explorer restarted): our icon went with the old one.
        if (added_) {
            // Cleared first so add sets it again only if adding the icon back succeeds.
            added_ = false;
            (void)add();
        }
        return true;
    }
    // A high word of zero marks a command from a menu rather than an accelerator or control.
    if (message == WM_COMMAND && HIWORD(wparam) == 0) {
        const UINT command = LOWORD(wparam);
        // Commands outside the current item range are left to the owner window.
        if (command >= kFirstCommand && command < kFirstCommand + item_ids_.size()) {
            choose(command);
            return true;
        }
        return false;
    }
    // Messages for any other icon id are not the tray's.
    if (message != kCallbackMessage || wparam != kIconId) return false;

    TrayPointerEvent event;
    bool known = true;
    switch (LOWORD(lparam)) {
        case WM_LBUTTONDOWN: event = {PointerButton::Left, PointerAction::Down}; break;
        case WM_LBUTTONUP: event = {PointerButton::Left, PointerAction::Up}; break;
        case WM_LBUTTONDBLCLK: event = {PointerButton::Left, PointerAction::DoubleClick}; break;
        case WM_RBUTTONDOWN: event = {PointerButton::Right, PointerAction::Down}; break;
        case WM_RBUTTONUP: event = {PointerButton::Right, PointerAction::Up}; break;
        case WM_RBUTTONDBLCLK: event = {PointerButton::Right, PointerAction::DoubleClick}; break;
        case WM_MBUTTONDOWN: event = {PointerButton::Middle, PointerAction::Down}; break;
        case WM_MBUTTONUP: event = {PointerButton::Middle, PointerAction::Up}; break;
        case WM_MBUTTONDBLCLK: event = {PointerButton::Middle, PointerAction::DoubleClick}; break;
        case WM_MOUSEMOVE: event = {PointerButton::Left, PointerAction::Move}; break;
        default: known = false; break;
    }
    // Copies: a handler may end the program and take this object with it.
    auto on_pointer = config_.on_pointer;
    const bool opens_menu = LOWORD(lparam) == WM_RBUTTONUP ||
                            (config_.menu_on_left_click && LOWORD(lparam) == WM_LBUTTONUP);
    if (known && on_pointer) on_pointer(event);
    if (opens_menu) show_menu();
    return true;
}

void Win32Tray::show_menu() {
    if (!menu_) return;
    POINT at{};
    ::GetCursorPos(&at);
    // Without the foreground the menu would not close on a click elsewhere.
    ::SetForegroundWindow(owner_);
    ::TrackPopupMenuEx(menu_.get(), TPM_RIGHTBUTTON | TPM_BOTTOMALIGN | TPM_RIGHTALIGN, at.x, at.y, owner_, nullptr);
    ::PostMessageW(owner_, WM_NULL, 0, 0);
}

void Win32Tray::choose(UINT command) {
    // The id is copied before the handler runs, so it survives the handler replacing item_ids_
    // through set_menu.
    const std::string id = item_ids_[command - kFirstCommand];
    auto on_menu_item = config_.on_menu_item;  // a copy: Quit may end everything
    if (on_menu_item) on_menu_item(id);
}

}  // namespace velkaro
