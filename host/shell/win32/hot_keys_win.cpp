/*
 * Turns a HotKey into a virtual-key code and MOD_ flags, registers it on a message-only receiver
 * window made on the first set that gets that far, and calls the stored callback when WM_HOTKEY
 * arrives. Only one key is held at a time under one id; each set releases the previous key and
 * callback first, so a failed set leaves no key registered. The destructor releases the key before
 * destroying the receiver.
 */
#include "host/shell/win32/hot_keys_win.hpp"

#include "host/shell/win32/message_window_win.hpp"
#include "host/system/os_error.hpp"

namespace velkaro {
namespace {

constexpr wchar_t kReceiverClass[] = L"VelkaroHotKeyReceiver";
constexpr int kHotKeyId = 1;

}  // namespace

// "F9" gives VK_F1 + 8; "F0", "F25" and "F1x" give nothing; "F" alone is a single capital letter
// and gives its own code; lower-case "a" is refused.
std::optional<UINT> virtual_key_of(const HotKey& key) {
    const std::string& k = key.key;
    if (k.size() == 1 && ((k[0] >= 'A' && k[0] <= 'Z') || (k[0] >= '0' && k[0] <= '9')))
        return static_cast<UINT>(k[0]);  // the letters' and digits' codes are their characters
    if (k == "Space") return VK_SPACE;
    if (k.size() >= 2 && k.size() <= 3 && k[0] == 'F') {
        int n = 0;
        for (char c : k.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
            n = n * 10 + (c - '0');
        }
        if (n >= 1 && n <= 24) return static_cast<UINT>(VK_F1 + n - 1);
    }
    return std::nullopt;
}

UINT hot_key_modifiers(const HotKey& key) {
    UINT m = MOD_NOREPEAT;
    if (key.ctrl) m |= MOD_CONTROL;
    if (key.alt) m |= MOD_ALT;
    if (key.shift) m |= MOD_SHIFT;
    if (key.super) m |= MOD_WIN;
    return m;
}

Win32HotKeys::Win32HotKeys(std::function<HWND()> main_window) : main_window_(std::move(main_window)) {}

Win32HotKeys::~Win32HotKeys() {
    release();
    if (receiver_) ::DestroyWindow(receiver_);
}

// The callback is cleared even when no key was registered, so no stale callback outlives a
// release.
void Win32HotKeys::release() {
    if (registered_) ::UnregisterHotKey(receiver_, kHotKeyId);
    registered_ = false;
    on_press_ = nullptr;
}

LRESULT CALLBACK Win32HotKeys::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // The Win32HotKeys passed to create_message_window arrives here as lpCreateParams; messages
    // before WM_NCCREATE see a null self and get the default handling.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32HotKeys*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_HOTKEY && self && static_cast<int>(wparam) == kHotKeyId && self->on_press_) {
        // A copy: the call may set another key, which replaces the callback.
        std::function<void()> press = self->on_press_;
        press();
        return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

std::expected<void, HotKeyError> Win32HotKeys::set(std::optional<HotKey> key, std::function<void()> on_press) {
    // A null key only clears the current one.
    release();
    if (!key) return {};
    const std::optional<UINT> vk = virtual_key_of(*key);
    if (!vk) return std::unexpected(HotKeyError{HotKeyRefusal::Failed, os_error_text(ERROR_INVALID_PARAMETER)});
    // The receiver, once made, is kept for later keys until the destructor.
    if (!receiver_) {
        Result<HWND> made = create_message_window(kReceiverClass, &Win32HotKeys::window_proc, L"", this);
        if (!made) return std::unexpected(HotKeyError{HotKeyRefusal::Failed, made.error()});
        receiver_ = *made;
    }
    if (!::RegisterHotKey(receiver_, kHotKeyId, hot_key_modifiers(*key), *vk)) {
        const DWORD error = ::GetLastError();
        // Taken tells a combination already held elsewhere apart from any other refusal.
        if (error == ERROR_HOTKEY_ALREADY_REGISTERED)
            return std::unexpected(HotKeyError{HotKeyRefusal::Taken, os_error_text(static_cast<int>(error))});
        return std::unexpected(HotKeyError{HotKeyRefusal::Failed, os_error_text(static_cast<int>(error))});
    }
    registered_ = true;
    // The callback is kept only once the key is registered, so a refused key never calls it.
    on_press_ = std::move(on_press);
    return {};
}

bool Win32HotKeys::main_window_in_front() {
    HWND window = main_window_ ? main_window_() : nullptr;
    // In front means visible, not minimized and the foreground window.
    return window != nullptr && ::IsWindowVisible(window) && !::IsIconic(window) && ::GetForegroundWindow() == window;
}

}  // namespace velkaro
