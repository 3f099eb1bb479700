#include "host/shell/gtk/gtk_shell.hpp"

#include <cstdio>
#include <cstdlib>
#include <span>

#include "host/bridge/json_out.hpp"
#include "host/shell/gtk/embedded_gtk.hpp"
#include "host/shell/gtk/startup_trace_gtk.hpp"
#include "host/system/data_folder.hpp"

// Last: Xlib's macros (Status among them) would rename our own words.
#include <gdk/gdkx.h>
#undef Status

namespace velkaro {
namespace {

// Window configuration of the main window, in logical pixels.
constexpr int kDefaultWidth = 420;
constexpr int kDefaultHeight = 640;
constexpr int kMinimumWidth = 360;
constexpr int kMinimumHeight = 460;

// Where X11 cannot do a thing, the operation says why instead of pretending.
constexpr const char* kNotX11 = "the display server does not let a program place or find its windows";
constexpr const char* kNoWindowManager = "no window manager is running to minimize the window";
constexpr const char* kNotRealized = "the window has no native window yet";
// A page that has loaded but asks nothing still gets its tray after this long.
constexpr guint kDeferredFallbackMs = 1000;

GObjectPtr<GdkPixbuf> pixbuf_from_png(std::span<const unsigned char> png) {
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_data(png.data(), static_cast<gssize>(png.size()),
                                                                        nullptr));
    return GObjectPtr<GdkPixbuf>(gdk_pixbuf_new_from_stream(stream.get(), nullptr, nullptr));
}

void set_window_icons(GtkWindow* window) {
    GList* icons = nullptr;
    for (auto png : {embedded::icon_png_16, embedded::icon_png_24, embedded::icon_png_32, embedded::icon_png_48,
                     embedded::icon_png_64, embedded::icon_png_128, embedded::icon_png_256}) {
        if (GObjectPtr<GdkPixbuf> pixbuf = pixbuf_from_png(png)) icons = g_list_append(icons, pixbuf.release());
    }
    gtk_window_set_icon_list(window, icons);
    g_list_free_full(icons, g_object_unref);
}

// The tray needs the icon as a file: the compiled-in image is written to the
// user's runtime folder, private to the user.
Result<std::string> tray_icon_file() {
    GCharPtr folder(g_build_filename(g_get_user_runtime_dir(), kAppIdentifier, nullptr));
    if (g_mkdir_with_parents(folder.get(), 0700) != 0) return fail("the tray icon's folder could not be made");
    GCharPtr path(g_build_filename(folder.get(), "velkaro-tray.png", nullptr));
    const auto& png = embedded::icon_png_64;
    GError* raw_error = nullptr;
    if (!g_file_set_contents(path.get(), reinterpret_cast<const gchar*>(png.data()), static_cast<gssize>(png.size()),
                             &raw_error)) {
        GErrorPtr error(raw_error);
        return fail(error->message);
    }
    return std::string(path.get());
}

bool is_x11(GdkWindow* window) { return GDK_IS_X11_WINDOW(window); }

bool has_window_manager(GdkWindow* window) {
    return gdk_x11_screen_supports_net_wm_hint(gdk_window_get_screen(window),
                                               gdk_atom_intern_static_string("_NET_WM_STATE_HIDDEN"));
}

}  // namespace

// ---- the main window ------------------------------------------------------

int GtkMainWindow::scale() const { return gtk_widget_get_scale_factor(GTK_WIDGET(window_)); }

Result<GdkRectangle> GtkMainWindow::frame_extents() {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    if (gdk == nullptr) return fail(kNotRealized);
    if (!is_x11(gdk)) return fail(kNotX11);
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk, &frame);
    return frame;
}

Status GtkMainWindow::minimize() {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    if (gdk && is_x11(gdk) && !has_window_manager(gdk)) return fail(kNoWindowManager);
    gtk_window_iconify(window_);
    return {};
}

Status GtkMainWindow::unminimize() {
    gtk_window_deiconify(window_);
    return {};
}

Result<bool> GtkMainWindow::is_minimized() {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    if (gdk == nullptr) return false;
    return (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

Status GtkMainWindow::show() {
    gtk_widget_show(GTK_WIDGET(window_));
    return {};
}

Status GtkMainWindow::hide() {
    gtk_widget_hide(GTK_WIDGET(window_));
    return {};
}

Status GtkMainWindow::set_always_on_top(bool enabled) {
    // Kept as a window state hint: a window manager applies it, now or when
    // one starts; without one no other window stacks above ours anyway.
    gtk_window_set_keep_above(window_, enabled ? TRUE : FALSE);
    return {};
}

Status GtkMainWindow::set_focus() {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    if (gdk && is_x11(gdk)) {
        gtk_window_present_with_time(window_, gdk_x11_get_server_time(gdk));
    } else {
        gtk_window_present(window_);
    }
    return {};
}

Result<Point> GtkMainWindow::outer_position() {
    Result<GdkRectangle> frame = frame_extents();
    if (!frame) return fail(frame.error());
    const int s = scale();
    return Point{frame->x * s, frame->y * s};
}

Result<Size> GtkMainWindow::outer_size() {
    Result<GdkRectangle> frame = frame_extents();
    if (!frame) return fail(frame.error());
    const int s = scale();
    return Size{frame->width * s, frame->height * s};
}

Status GtkMainWindow::set_position(Point position) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    if (gdk == nullptr) return fail(kNotRealized);
    if (!is_x11(gdk)) return fail(kNotX11);
    const int s = scale();
    const int x = position.x / s, y = position.y / s;
    // A move brings a configure event, later; one to where the window
    // stands brings none.
    if (Result<GdkRectangle> frame = frame_extents(); frame && (frame->x != x || frame->y != y) && on_placing_)
        on_placing_();
    // Static gravity would place the client area; the default places the
    // frame's corner, which is what the outer position reports.
    gtk_window_move(window_, x, y);
    // Later queries in the same event must see the move: let the server
    // take it before anyone asks again.
    gdk_display_sync(gdk_window_get_display(gdk));
    return {};
}

Result<std::optional<Rect>> GtkMainWindow::current_monitor() {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    if (gdk == nullptr) return fail(kNotRealized);
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk);
    if (monitor == nullptr) return std::optional<Rect>();
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    const int s = gdk_monitor_get_scale_factor(monitor);
    return std::optional<Rect>(Rect{area.x * s, area.y * s, area.width * s, area.height * s});
}

Result<std::uintptr_t> GtkMainWindow::native_handle() {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    if (gdk == nullptr) return fail(kNotRealized);
    if (!is_x11(gdk)) return fail(kNotX11);
    return static_cast<std::uintptr_t>(GDK_WINDOW_XID(gdk));
}

void GtkMainWindow::show_natively_if_hidden(std::uintptr_t) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    if (gdk && !gdk_window_is_visible(gdk)) gdk_window_show(gdk);
}

Status GtkMainWindow::start_move_drag() {
    std::optional<HeldPress> press = page_.held_press();
    if (!press) return fail("no pointer button is held");
    gtk_window_begin_move_drag(window_, press->button, static_cast<int>(press->root_x),
                               static_cast<int>(press->root_y), press->time);
    return {};
}

// ---- the shell ------------------------------------------------------------

GtkShell::GtkShell(GApplication* application, bool automation)
    : application_(application), automation_(automation) {}

GtkShell::~GtkShell() { tear_down(); }

Status GtkShell::create_main_window(Page::RequestHandler on_request) {
    page_ = std::make_unique<Page>(std::move(on_request), automation_);
    startup_mark("web view made");
    page_->on_first_answer([this] { schedule_deferred_work(); });
    page_->on_loaded([this] {
        if (deferred_done_ || deferred_fallback_) return;
        deferred_fallback_.set(g_timeout_add(kDeferredFallbackMs, [](gpointer self) -> gboolean {
            auto* shell = static_cast<GtkShell*>(self);
            shell->deferred_fallback_.forget();
            shell->run_deferred_work();
            return G_SOURCE_REMOVE;
        }, this));
    });

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(window_);
    gtk_window_set_title(window, kProductName);
    gtk_window_set_decorated(window, FALSE);
    gtk_window_set_resizable(window, TRUE);
    gtk_window_set_skip_taskbar_hint(window, FALSE);
    gtk_window_set_default_size(window, kDefaultWidth, kDefaultHeight);
    GdkGeometry hints{};
    hints.min_width = kMinimumWidth;
    hints.min_height = kMinimumHeight;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_container_add(GTK_CONTAINER(window), page_->widget());

    main_ = std::make_unique<GtkMainWindow>(window, *page_, [this] { ++host_moves_; });
    // The window keeps the application running. Closed by the system
    // (Alt+F4, the taskbar), it goes, and with it the application.
    g_application_hold(application_);
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                         auto* shell = static_cast<GtkShell*>(self);
                         shell->main_.reset();
                         shell->window_ = nullptr;
                         if (shell->page_) shell->page_->detach();
                         g_application_release(shell->application_);
                     }),
                     this);

    g_signal_connect(window_, "configure-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventConfigure* event, gpointer self) -> gboolean {
                         static_cast<GtkShell*>(self)->window_configured(event->x, event->y);
                         return FALSE;
                     }),
                     this);

    page_->load();
    // The window is never shown without its icon (the taskbar and the
    // window switcher show it from the start).
    set_window_icons(window);
    gtk_widget_show_all(window_);
    gtk_window_present(window);
    return {};
}

void GtkShell::schedule_deferred_work() {
    if (deferred_done_ || deferred_idle_) return;
    // After the answer has gone out and whatever the loop has waiting.
    deferred_idle_.set(g_idle_add_full(G_PRIORITY_LOW, [](gpointer self) -> gboolean {
        auto* shell = static_cast<GtkShell*>(self);
        shell->deferred_idle_.forget();
        shell->run_deferred_work();
        return G_SOURCE_REMOVE;
    }, this, nullptr));
}

void GtkShell::run_deferred_work() {
    if (deferred_done_) return;
    deferred_done_ = true;
    deferred_idle_.reset();
    deferred_fallback_.reset();
    if (pending_tray_) {
        TrayConfig config = std::move(*pending_tray_);
        pending_tray_.reset();
        if (Status made = make_tray(std::move(config)); !made) {
            // As when the set-up step fails: the application does not go on.
            std::fprintf(stderr, "%s\n", made.error().c_str());
            request_exit(1);
        }
    }
    startup_mark("deferred work done");
}

ShellWindow* GtkShell::window(std::string_view label) {
    if (label != kMainWindowLabel) return nullptr;
    return main_.get();
}

Result<TrayMenu> GtkShell::build_menu(std::vector<TrayMenuItem> items) { return TrayMenu{std::move(items)}; }

Status GtkShell::create_tray(TrayConfig config) {
    if (tray_ || pending_tray_) return fail("the tray icon exists already");
    config.tooltip = tray_tooltip_of_this_copy(std::move(config.tooltip));
    if (!deferred_done_) {
        pending_tray_ = std::move(config);
        return {};
    }
    return make_tray(std::move(config));
}

Status GtkShell::make_tray(TrayConfig config) {
    if (icon_path_.empty()) {
        Result<std::string> path = tray_icon_file();
        if (!path) return fail(path.error());
        icon_path_ = *path;
    }
    Result<std::unique_ptr<GtkTray>> tray = GtkTray::create(std::move(config), icon_path_);
    if (!tray) return fail(tray.error());
    tray_ = std::move(*tray);
    startup_mark("tray made");
    return {};
}

bool GtkShell::has_tray(std::string_view id) {
    if (pending_tray_) return pending_tray_->id == id;
    return tray_ && tray_->id() == id;
}

Status GtkShell::set_tray_menu(std::string_view id, TrayMenu menu) {
    if (!has_tray(id)) return fail("no tray icon with that id");
    if (pending_tray_) {
        pending_tray_->menu = std::move(menu);
        return {};
    }
    return tray_->set_menu(menu);
}

Status GtkShell::request_exit(int code) {
    exit_code_ = code;
    g_application_quit(G_APPLICATION(application_));
    return {};
}

void GtkShell::exit_now(int code) {
    tear_down();
    std::exit(code);
}

void GtkShell::tear_down() {
    pointer_motion_.stop();
    pointer_watch_ = nullptr;
    deferred_idle_.reset();
    deferred_fallback_.reset();
    pending_tray_.reset();
    tray_.reset();
    if (window_) gtk_widget_destroy(window_);  // its destroy handler forgets it
    page_.reset();
}

Result<std::string> GtkShell::app_data_folder(std::string_view app_identifier) {
    return velkaro::data_folder(app_identifier);
}

void GtkShell::emit_to_page(std::string json) {
    if (page_) page_->deliver(json);
}

std::optional<Rect> GtkShell::monitor_at(Point point) {
    // GDK's own lookup answers a nearby monitor for a point on none, so the
    // monitors are tested here. Their geometry is in GDK's units; the point
    // is physical, like every position on the seam.
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return std::nullopt;
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        if (monitor == nullptr) continue;
        GdkRectangle area{};
        gdk_monitor_get_geometry(monitor, &area);
        const int s = gdk_monitor_get_scale_factor(monitor);
        const Rect r{area.x * s, area.y * s, area.width * s, area.height * s};
        if (point.x >= r.x && point.x - r.x < r.width && point.y >= r.y && point.y - r.y < r.height) return r;
    }
    return std::nullopt;
}

Result<Point> GtkShell::cursor_position() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return fail(kNotX11);
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    if (pointer == nullptr) return fail("no pointer device");
    GdkScreen* screen = nullptr;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, &screen, &x, &y);
    const int s = main_ ? gtk_widget_get_scale_factor(window_) : 1;
    return Point{x * s, y * s};
}

void GtkShell::window_configured(int x, int y) {
    // Configure events come for size changes too; only a new place is a move.
    const Point at{x, y};
    if (window_at_ == at) return;
    window_at_ = at;
    // The host's own placing (a snap, hiding and showing at an edge) is not
    // told: the page would ask for a snap after it. Whatever the window
    // manager made of the move, its first new place is the move's.
    if (host_moves_ > 0) {
        --host_moves_;
        return;
    }
    emit_to_page(std::string(kWindowMovedEvent));
}

void GtkShell::watch_pointer(std::function<void(Point)> on_move) {
    pointer_watch_ = std::move(on_move);
    if (!pointer_watch_) {
        pointer_motion_.stop();
        pointer_seen_.reset();
        return;
    }
    Result<Point> now = cursor_position();
    pointer_seen_ = now ? std::optional<Point>(*now) : std::nullopt;
    pointer_motion_.start();
}

void GtkShell::look_at_pointer() {
    Result<Point> now = cursor_position();
    if (!now || pointer_seen_ == *now) return;
    pointer_seen_ = *now;
    // A copy: the watch may end or replace itself while it runs.
    std::function<void(Point)> watch = pointer_watch_;
    if (watch) watch(*now);
}

Status GtkShell::start_dragging() {
    if (!main_) return fail("no main window");
    return main_->start_move_drag();
}

}  // namespace velkaro
