#pragma once
// The main window on Win32: no caption, the system's sizing borders and
// drop shadow, 420 x 640 logical pixels at the system's default place,
// at least 360 x 460 logical, scaled by the monitor's DPI. The ShellWindow
// operations work in physical pixels of the virtual screen.
#include <functional>
#include <memory>
#include <optional>

#include "host/shell/shell.hpp"
#include "host/system/win_handles.hpp"

namespace velkaro {

inline constexpr int kLogicalWidth = 420;
inline constexpr int kLogicalHeight = 640;
inline constexpr int kLogicalMinWidth = 360;
inline constexpr int kLogicalMinHeight = 460;

// A length in logical pixels at a DPI (96 is 100 %).
int scale_for_dpi(int logical, unsigned dpi);

class Win32MainWindow final : public ShellWindow {
public:
    struct Hooks {
        // Messages of others that arrive at this window (the tray's); true
        // when handled, with the answer in result.
        std::function<bool(UINT, WPARAM, LPARAM, LRESULT& result)> on_message;
        // The client area changed size; the page's part of it (the page follows).
        std::function<void(RECT page_area)> on_resized;
        // The user is dragging the window, before each step of the move
        // (the page's pop-ups follow it).
        std::function<void()> on_moving;
        // The window moved: by_host when set_position moved it (with what
        // the system did to it meanwhile), else by the user or the system.
        std::function<void(bool by_host)> on_moved;
        // The window was shown, hidden, moved or sized (after WM_SIZE and WM_MOVE).
        std::function<void()> on_placed;
        // The window took the keyboard focus or became the active one (the
        // page takes the focus over).
        std::function<void()> on_focused;
        // The system is destroying the window (Alt+F4, the taskbar's close).
        std::function<void()> on_destroying;
    };
    struct Options {
        // A DPI to use instead of the monitor's: Wine reports a single one,
        // so the tests set another here.
        std::optional<unsigned> dpi;
        bool visible = true;
    };

    static Result<std::unique_ptr<Win32MainWindow>> create(Hooks hooks, Options options);
    ~Win32MainWindow() override;

    HWND hwnd() const { return window_; }
    unsigned dpi() const { return dpi_; }
    // Destroys the window now (the clean-up at the end).
    void destroy();
    // The part of the client area the page covers: all of it but the
    // sizing band along the top edge, which stays the window's own so that
    // the window can be resized from there (all of it when maximized).
    RECT page_area() const;
    // Hidden, minimized, or mostly off its monitor (tucked away at an edge).
    bool out_of_sight() const;

    Status minimize() override;
    Status unminimize() override;
    Result<bool> is_minimized() override;
    Status show() override;
    Status hide() override;
    Status set_always_on_top(bool enabled) override;
    Status set_focus() override;
    Result<Point> outer_position() override;
    Result<Size> outer_size() override;
    Status set_position(Point position) override;
    Result<std::optional<Rect>> current_monitor() override;
    Result<std::uintptr_t> native_handle() override;
    void show_natively_if_hidden(std::uintptr_t handle) override;

    // Moves the window with the pointer while the primary button is held.
    Status start_move_drag();

    Win32MainWindow(const Win32MainWindow&) = delete;
    Win32MainWindow& operator=(const Win32MainWindow&) = delete;

private:
    explicit Win32MainWindow(Hooks hooks, Options options) : hooks_(std::move(hooks)), options_(options) {}
    static LRESULT CALLBACK window_proc(HWND, UINT, WPARAM, LPARAM);
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
    unsigned window_dpi() const;
    // Width and height the borders add to the client area.
    SIZE frame_extra() const;
    // The sizing band's height at the top (inside the client area).
    int top_band() const;
    Status require_window() const;

    Hooks hooks_;
    Options options_;
    HWND window_ = nullptr;
    unsigned dpi_ = 96;
    bool placing_ = false;  // within set_position
};

}  // namespace velkaro
