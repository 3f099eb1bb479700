#pragma once
// The global hot key on Win32: RegisterHotKey on a message-only window of its
// own, made on the thread that calls set (the main window's), so that the key
// reaches the host whatever window has the focus and arrives as WM_HOTKEY in
// the same message loop as everything else the host does.
#include <windows.h>

#include <functional>
#include <memory>
#include <optional>

#include "host/window/global_hot_key.hpp"

namespace velkaro {

// The virtual-key code of a key name ("V", "7", "F9", "Space"), and the
// MOD_ flags of a combination (with MOD_NOREPEAT: one press, one call).
std::optional<UINT> virtual_key_of(const HotKey& key);
UINT hot_key_modifiers(const HotKey& key);

class Win32HotKeys final : public GlobalHotKeys {
public:
    // main_window answers the main window's handle, or null when it is gone.
    explicit Win32HotKeys(std::function<HWND()> main_window);
    ~Win32HotKeys() override;
    Win32HotKeys(const Win32HotKeys&) = delete;
    Win32HotKeys& operator=(const Win32HotKeys&) = delete;

    std::expected<void, HotKeyError> set(std::optional<HotKey> key, std::function<void()> on_press) override;
    bool main_window_in_front() override;

private:
    static LRESULT CALLBACK window_proc(HWND, UINT, WPARAM, LPARAM);
    void release();

    std::function<HWND()> main_window_;
    HWND receiver_ = nullptr;
    bool registered_ = false;
    std::function<void()> on_press_;
};

}  // namespace velkaro
