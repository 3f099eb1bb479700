/*
 * Registers a window class for procedure and creates a message-only window of it, with owner as
 * the creation parameter; a class already registered by an earlier call is used again instead of
 * failing.
 */
#include "host/shell/win32/message_window_win.hpp"

#include "host/system/os_error.hpp"

namespace velkaro {

Result<HWND> create_message_window(const wchar_t* class_name, WNDPROC procedure, const wchar_t* title, void* owner) {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = procedure;
    wc.hInstance = instance;
    wc.lpszClassName = class_name;
    if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return fail(last_os_error_text());
    // HWND_MESSAGE as the parent makes the window message-only, never shown.
    HWND window = ::CreateWindowExW(0, class_name, title, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, owner);
    if (!window) return fail(last_os_error_text());
    return window;
}

}  // namespace velkaro
