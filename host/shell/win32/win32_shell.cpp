#include "host/shell/win32/win32_shell.hpp"

#include <ole2.h>

#include "host/bridge/json_out.hpp"
#include "host/shell/win32/monitor_win.hpp"
#include "host/system/data_folder.hpp"
#include "host/system/com_error.hpp"
#include "host/system/os_error.hpp"

namespace velkaro {
namespace {

constexpr int kIconResource = 1;

// The application icon at the size of the tray at the window's DPI.
HICON tray_icon(unsigned dpi) {
    const int size = ::GetSystemMetricsForDpi(SM_CXSMICON, dpi);
    return static_cast<HICON>(
        ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, size, size, LR_SHARED));
}

}  // namespace

Win32Shell::~Win32Shell() { tear_down(); }

Status Win32Shell::create_main_window() {
    if (main_) return fail("the main window exists already");
    Win32MainWindow::Hooks hooks;
    hooks.on_message = [this](UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
        if (tray_ && tray_->handle(message, wparam, lparam)) {
            result = 0;
            return true;
        }
        return false;
    };
    hooks.on_resized = [this](RECT client) {
        if (page_) page_->resize(client);
    };
    hooks.on_moving = [this] {
        if (page_) page_->parent_moved();
    };
    // The page hears of a move once it has happened: a drag's WM_MOVING
    // comes before each step and is followed by its WM_MOVE. The host's own
    // placing (a snap, hiding and showing at an edge) is not told: the page
    // would ask for a snap after it.
    hooks.on_moved = [this](bool by_host) {
        if (page_) page_->parent_moved();
        if (!by_host) emit_to_page(std::string(kWindowMovedEvent));
    };
    hooks.on_placed = [this] {
        if (page_ && main_) page_->set_out_of_sight(main_->out_of_sight());
    };
    hooks.on_focused = [this] {
        if (page_) page_->focus();
    };
    hooks.on_destroying = [this] { on_window_destroying(); };
    Win32MainWindow::Options window_options;
    window_options.dpi = options_.dpi;
    window_options.visible = options_.visible;
    Result<std::unique_ptr<Win32MainWindow>> window = Win32MainWindow::create(std::move(hooks), window_options);
    if (!window) return fail(window.error());
    main_ = std::move(*window);

    *drop_target_.put() = new FileDropTarget([this](std::string json) { emit_to_page(std::move(json)); });
    const HRESULT hr = ::RegisterDragDrop(main_->hwnd(), drop_target_.get());
    if (FAILED(hr)) return fail(com_error_text(hr));
    drop_registered_ = true;
    return {};
}

void Win32Shell::attach_page(std::unique_ptr<WebPage> page) {
    page_ = std::move(page);
    if (page_ && main_) page_->set_out_of_sight(main_->out_of_sight());
}

void Win32Shell::on_window_destroying() {
    // Closed by the system (Alt+F4, the taskbar): with its only window gone
    // the application ends, and takes its tray icon along.
    if (tray_) tray_->remove();
    if (drop_registered_ && main_) ::RevokeDragDrop(main_->hwnd());
    drop_registered_ = false;
    page_.reset();
    if (!exit_requested_) {
        exit_requested_ = true;
        ::PostQuitMessage(exit_code_);
    }
}

ShellWindow* Win32Shell::window(std::string_view label) {
    if (label != kMainWindowLabel || !main_ || main_->hwnd() == nullptr) return nullptr;
    return main_.get();
}

Result<TrayMenu> Win32Shell::build_menu(std::vector<TrayMenuItem> items) {
    TrayMenu menu{std::move(items)};
    // Made once here so that a menu the system cannot hold fails now.
    if (Result<win::Menu> check = build_popup_menu(menu); !check) return fail(check.error());
    return menu;
}

Status Win32Shell::create_tray(TrayConfig config) {
    if (tray_) return fail("the tray icon exists already");
    if (!main_ || main_->hwnd() == nullptr) return fail("no main window to receive the tray's messages");
    HICON icon = tray_icon(main_->dpi());
    if (icon == nullptr) return fail(last_os_error_text());
    config.tooltip = tray_tooltip_of_this_copy(std::move(config.tooltip));
    Result<std::unique_ptr<Win32Tray>> tray = Win32Tray::create(main_->hwnd(), icon, std::move(config));
    if (!tray) return fail(tray.error());
    tray_ = std::move(*tray);
    return {};
}

bool Win32Shell::has_tray(std::string_view id) { return tray_ && tray_->id() == id; }

Status Win32Shell::set_tray_menu(std::string_view id, TrayMenu menu) {
    if (!has_tray(id)) return fail("no tray icon with that id");
    return tray_->set_menu(menu);
}

Status Win32Shell::request_exit(int code) {
    // The objects stay until the loop has ended: the request may come from
    // inside one of their own handlers.
    exit_code_ = code;
    if (tray_) tray_->remove();
    if (!exit_requested_) {
        exit_requested_ = true;
        ::PostQuitMessage(code);
    }
    return {};
}

void Win32Shell::exit_now(int code) {
    tear_down();
    ::ExitProcess(static_cast<UINT>(code));
}

void Win32Shell::tear_down() {
    pointer_timer_.reset();
    pointer_watch_ = nullptr;
    if (tray_) tray_->remove();
    tray_.reset();
    if (drop_registered_ && main_ && main_->hwnd()) ::RevokeDragDrop(main_->hwnd());
    drop_registered_ = false;
    drop_target_.reset();
    page_.reset();
    if (main_) {
        exit_requested_ = true;  // the window's end is ours, not the user's
        main_->destroy();
        main_.reset();
    }
}

Result<std::string> Win32Shell::app_data_folder(std::string_view app_identifier) {
    return velkaro::data_folder(app_identifier);
}

void Win32Shell::emit_to_page(std::string json) {
    if (page_) {
        page_->deliver(json);
    } else if (sink_) {
        sink_(std::move(json));
    }
}

std::optional<Rect> Win32Shell::monitor_at(Point point) { return monitor_at_point(point); }

Result<Point> Win32Shell::cursor_position() {
    POINT p{};
    if (!::GetCursorPos(&p)) return fail(last_os_error_text());
    return Point{p.x, p.y};
}

void Win32Shell::watch_pointer(std::function<void(Point)> on_move) {
    pointer_watch_ = std::move(on_move);
    if (!pointer_watch_ || !main_ || main_->hwnd() == nullptr) {
        pointer_timer_.reset();
        pointer_seen_.reset();
        return;
    }
    Result<Point> now = cursor_position();
    pointer_seen_ = now ? std::optional<Point>(*now) : std::nullopt;
    // The timer's id is this shell, so that its procedure finds it.
    if (!pointer_timer_) pointer_timer_.start(main_->hwnd(), reinterpret_cast<UINT_PTR>(this), &on_pointer_timer);
}

void CALLBACK Win32Shell::on_pointer_timer(HWND, UINT, UINT_PTR id, DWORD) {
    reinterpret_cast<Win32Shell*>(id)->look_at_pointer();
}

void Win32Shell::look_at_pointer() {
    Result<Point> now = cursor_position();
    if (!now || pointer_seen_ == *now) return;
    pointer_seen_ = *now;
    // A copy: the watch may end or replace itself (and this timer) while it runs.
    std::function<void(Point)> watch = pointer_watch_;
    if (watch) watch(*now);
}

Status Win32Shell::start_dragging() {
    if (!main_ || main_->hwnd() == nullptr) return fail("no main window");
    return main_->start_move_drag();
}

}  // namespace velkaro
