#pragma once
// The application shell on GTK 3: the main window with its web view, the tray
// icon, the exit request and the per-user data folder. Geometry crosses the
// seam in physical pixels: GDK's logical values times the window's scale.
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/shell/shell.hpp"
#include "host/shell/gtk/page_gtk.hpp"
#include "host/shell/gtk/pointer_motion_gtk.hpp"
#include "host/shell/gtk/tray_gtk.hpp"

namespace velkaro {

class GtkMainWindow final : public ShellWindow {
public:
    // on_placing: called before each move set_position makes.
    GtkMainWindow(GtkWindow* window, Page& page, std::function<void()> on_placing)
        : window_(window), page_(page), on_placing_(std::move(on_placing)) {}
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

    GtkWindow* gtk_window() const { return window_; }
    Status start_move_drag();

private:
    Result<GdkRectangle> frame_extents();
    int scale() const;

    GtkWindow* window_;
    Page& page_;
    std::function<void()> on_placing_;
};

class GtkShell final : public Shell {
public:
    // application: the single-instance guard; the main window holds it
    // running until the window goes.
    GtkShell(GApplication* application, bool automation);
    ~GtkShell() override;

    // Creates the main window, with its icon, and starts loading the UI into
    // it; requests from the page go to on_request. The tray icon, which the
    // page's first request need not wait for, is made once that request has
    // been answered, or a moment after the page has loaded without asking
    // anything.
    Status create_main_window(Page::RequestHandler on_request);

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
    Result<std::optional<std::string>> choose_file(const FileChooserRequest& request) override;

    int exit_code() const { return exit_code_; }
    // Removes the tray icon and closes the window; safe to run twice.
    void tear_down();

private:
    void schedule_deferred_work();
    void run_deferred_work();
    Status make_tray(TrayConfig config);
    // The window's place as GTK reports it in a configure event.
    void window_configured(int x, int y);
    void look_at_pointer();

    GApplication* application_;
    bool automation_;
    std::unique_ptr<Page> page_;
    GtkWidget* window_ = nullptr;  // the toplevel; GTK owns it until destroyed
    std::unique_ptr<GtkMainWindow> main_;
    std::unique_ptr<GtkTray> tray_;
    // The tray asked for before the deferred work has run: it exists for the
    // host from then on, and its menu may already be replaced.
    std::optional<TrayConfig> pending_tray_;
    bool deferred_done_ = false;
    GSourceId deferred_idle_;
    GSourceId deferred_fallback_;
    std::string icon_path_;
    int exit_code_ = 0;
    std::optional<Point> window_at_;
    // Moves set_position made whose configure event has not come yet.
    unsigned host_moves_ = 0;
    std::function<void(Point)> pointer_watch_;
    std::optional<Point> pointer_seen_;
    PointerMotion pointer_motion_{[this] { look_at_pointer(); }};
};

}  // namespace velkaro
