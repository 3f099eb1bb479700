#pragma once
// The global hot key on Linux: a key grab on the X11 root window, so that the
// combination reaches the host whatever window has the focus. Where GDK does
// not run on X11 (a Wayland session without XWayland) no program may grab
// keys, and the host says so instead.
#include <gtk/gtk.h>

#include <functional>
#include <optional>

#include "host/window/global_hot_key.hpp"

namespace velkaro {

class GtkHotKeys final : public GlobalHotKeys {
public:
    // main_window answers the main window, or null while there is none.
    explicit GtkHotKeys(std::function<GtkWindow*()> main_window);
    ~GtkHotKeys() override;
    GtkHotKeys(const GtkHotKeys&) = delete;
    GtkHotKeys& operator=(const GtkHotKeys&) = delete;

    std::expected<void, HotKeyError> set(std::optional<HotKey> key, std::function<void()> on_press) override;
    bool main_window_in_front() override;

private:
    static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent* event, gpointer self);
    void release();

    std::function<GtkWindow*()> main_window_;
    GdkWindow* root_ = nullptr;  // with our filter while a key is grabbed
    unsigned keycode_ = 0;
    unsigned modifiers_ = 0;
    std::function<void()> on_press_;
};

}  // namespace velkaro
