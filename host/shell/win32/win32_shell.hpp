#pragma once
// The application shell on Win32: the main window, the tray icon, file drops,
// the exit request and the per-user data folder. The page (WebView2) is
// attached when there is one; without it, events for the page go to the sink.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/shell/shell.hpp"
#include "host/shell/win32/drop_win.hpp"
#include "host/shell/win32/main_window_win.hpp"
#include "host/shell/win32/tray_win.hpp"
#include "host/shell/win32/web_page_win.hpp"
#include "host/system/win_handles.hpp"

namespace velkaro {

struct Win32ShellOptions {
    std::optional<unsigned> dpi;  // see Win32MainWindow::Options
    bool visible = true;
};

class Win32Shell final : public Shell {
public:
    using Options = Win32ShellOptions;
    explicit Win32Shell(Options options = Options()) : options_(options) {}
    ~Win32Shell() override;

    // The main window, shown and focused, taking file drops.
    Status create_main_window();
    // The page shown in the main window; events for the page go to it.
    void attach_page(std::unique_ptr<WebPage> page);
    // Where page events go while there is no page (tests listen here).
    void set_page_sink(std::function<void(std::string)> sink) { sink_ = std::move(sink); }

    Win32MainWindow* main_window() const { return main_.get(); }
    // The window's drop target (the page may need it on its own windows).
    IDropTarget* window_drop_target() const { return drop_target_.get(); }
    Win32Tray* tray() const { return tray_.get(); }
    int exit_code() const { return exit_code_; }

    ShellWindow* window(std::string_view label) override;
    Result<TrayMenu> build_menu(std::vector<TrayMenuItem> items) override;
    Status create_tray(TrayConfig config) override;
    bool has_tray(std::string_view id) override;
    Status set_tray_menu(std::string_view id, TrayMenu menu) override;
    Status request_exit(int code) override;
    [[noreturn]] void exit_now(int code) override;
    std::optional<Rect> monitor_at(Point point) override;
    Result<std::string> app_data_folder(std::string_view app_identifier) override;
    void emit_to_page(std::string json) override;
    Result<Point> cursor_position() override;
    void watch_pointer(std::function<void(Point)> on_move) override;
    Status start_dragging() override;
    Result<std::optional<std::string>> choose_file(const FileChooserRequest& request) override;  // file_chooser_win.cpp

    // Removes the tray icon, the drop target, the page and the window; safe twice.
    void tear_down();

private:
    void on_window_destroying();
    void look_at_pointer();
    static void CALLBACK on_pointer_timer(HWND window, UINT message, UINT_PTR id, DWORD time);

    // A timer of the main window, killed with its owner. Windows tells a
    // program of pointer moves over its own windows only, so the watch looks
    // at the pointer on a timer, while there is a watch.
    class PointerTimer {
    public:
        PointerTimer() = default;
        PointerTimer(const PointerTimer&) = delete;
        PointerTimer& operator=(const PointerTimer&) = delete;
        ~PointerTimer() { reset(); }
        bool start(HWND window, UINT_PTR id, TIMERPROC proc) {
            reset();
            if (::SetTimer(window, id, kPointerWatchMs, proc) == 0) return false;
            window_ = window;
            id_ = id;
            return true;
        }
        void reset() {
            if (window_ != nullptr) ::KillTimer(window_, id_);
            window_ = nullptr;
        }
        explicit operator bool() const { return window_ != nullptr; }

    private:
        HWND window_ = nullptr;
        UINT_PTR id_ = 0;
    };

    Options options_;
    std::unique_ptr<Win32MainWindow> main_;
    std::unique_ptr<Win32Tray> tray_;
    std::unique_ptr<WebPage> page_;
    win::ComPtr<FileDropTarget> drop_target_;
    bool drop_registered_ = false;
    std::function<void(std::string)> sink_;
    int exit_code_ = 0;
    bool exit_requested_ = false;
    std::function<void(Point)> pointer_watch_;
    std::optional<Point> pointer_seen_;
    PointerTimer pointer_timer_;
};

}  // namespace velkaro
