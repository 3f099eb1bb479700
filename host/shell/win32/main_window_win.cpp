#include "host/shell/win32/main_window_win.hpp"

#include <dwmapi.h>

#include <algorithm>

#include "host/core/result.hpp"
#include "host/shell/win32/app_mode_win.hpp"
#include "host/shell/win32/monitor_win.hpp"
#include "host/window/docking.hpp"
#include "host/system/os_error.hpp"

namespace velkaro {
namespace {

constexpr wchar_t kWindowClass[] = L"VelkaroMainWindow";
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kExStyle = WS_EX_APPWINDOW;
constexpr int kIconResource = 1;

constexpr const char* kNoWindow = "the window no longer exists";

bool primary_button_held() {
    const int button = ::GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
    return (::GetAsyncKeyState(button) & 0x8000) != 0;
}

void place_in_middle_of_work_area(HWND window) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    RECT frame{};
    if (!::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor) ||
        !::GetWindowRect(window, &frame))
        return;
    const RECT& work = monitor.rcWork;
    const LONG x = std::max(work.left, work.left + (work.right - work.left - (frame.right - frame.left)) / 2);
    const LONG y = std::max(work.top, work.top + (work.bottom - work.top - (frame.bottom - frame.top)) / 2);
    ::SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

int scale_for_dpi(int logical, unsigned dpi) { return ::MulDiv(logical, static_cast<int>(dpi), 96); }

Result<std::unique_ptr<Win32MainWindow>> Win32MainWindow::create(Hooks hooks, Options options) {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &Win32MainWindow::window_proc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // The page's ground, so the window never shows white before (or around)
    // the view. A class registered here owns the brush, and the system frees
    // it with the class; one registered before has its own already.
    win::GdiObject ground(::CreateSolidBrush(ground_colorref(page_ground(system_apps_dark()))));
    wc.hbrBackground = static_cast<HBRUSH>(ground.get());
    wc.hIcon = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, 0, 0,
                                                LR_DEFAULTSIZE | LR_SHARED));
    wc.hIconSm = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                                  ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON),
                                                  LR_SHARED));
    wc.lpszClassName = kWindowClass;
    if (::RegisterClassExW(&wc)) {
        ground.release();
    } else if (::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return fail(last_os_error_text());
    }

    std::unique_ptr<Win32MainWindow> self(new Win32MainWindow(std::move(hooks), options));
    // The system's default place; the size is set below, once the DPI of the
    // monitor the window landed on is known.
    HWND window = ::CreateWindowExW(kExStyle, kWindowClass, L"Velkaro", kStyle, CW_USEDEFAULT, 0, kLogicalWidth,
                                    kLogicalHeight, nullptr, nullptr, instance, self.get());
    if (!window) return fail(last_os_error_text());
    self->dpi_ = self->window_dpi();

    // The caption goes (WM_NCCALCSIZE); a one-pixel frame inside the client
    // area keeps the system's shadow on a window without one.
    const MARGINS margins{0, 0, 1, 0};
    ::DwmExtendFrameIntoClientArea(window, &margins);
    ::SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    const SIZE extra = self->frame_extra();
    ::SetWindowPos(window, nullptr, 0, 0, scale_for_dpi(kLogicalWidth, self->dpi_) + extra.cx,
                   scale_for_dpi(kLogicalHeight, self->dpi_) + extra.cy,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The system's default place may lie within an edge's catching distance,
    // and the window would dock there before the user ever moved it: it starts
    // in the middle of the work area of the monitor it landed on.
    place_in_middle_of_work_area(window);
    if (options.visible) {
        ::ShowWindow(window, SW_SHOWNORMAL);
        ::UpdateWindow(window);
        ::SetForegroundWindow(window);
    }
    return self;
}

Win32MainWindow::~Win32MainWindow() { destroy(); }

void Win32MainWindow::destroy() {
    if (window_) ::DestroyWindow(window_);  // WM_NCDESTROY forgets it
}

unsigned Win32MainWindow::window_dpi() const {
    if (options_.dpi) return *options_.dpi;
    const UINT dpi = window_ ? ::GetDpiForWindow(window_) : 0;
    return dpi != 0 ? dpi : 96;
}

SIZE Win32MainWindow::frame_extra() const {
    // What the borders add, measured on the window itself once it has a
    // client area (the system's borders may differ from the nominal ones).
    if (window_ && !::IsIconic(window_)) {
        RECT outer{}, client{};
        if (::GetWindowRect(window_, &outer) && ::GetClientRect(window_, &client) && client.right > 0 &&
            client.bottom > 0) {
            return SIZE{(outer.right - outer.left) - client.right, (outer.bottom - outer.top) - client.bottom};
        }
    }
    // Before that: the sizing borders on the left, right and bottom, as
    // WM_NCCALCSIZE keeps them.
    RECT r{0, 0, 0, 0};
    ::AdjustWindowRectExForDpi(&r, kStyle & ~WS_CAPTION, FALSE, kExStyle, dpi_);
    return SIZE{r.right - r.left, r.bottom};
}

int Win32MainWindow::top_band() const {
    if (!window_ || ::IsZoomed(window_)) return 0;
    return ::GetSystemMetricsForDpi(SM_CYFRAME, dpi_) + ::GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi_);
}

RECT Win32MainWindow::page_area() const {
    RECT client{};
    if (window_) ::GetClientRect(window_, &client);
    client.top = std::min(client.bottom, client.top + static_cast<LONG>(top_band()));
    return client;
}

bool Win32MainWindow::out_of_sight() const {
    if (!window_ || !::IsWindowVisible(window_) || ::IsIconic(window_)) return true;
    RECT frame{};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!::GetWindowRect(window_, &frame) ||
        !::GetMonitorInfoW(::MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor)) {
        return false;
    }
    RECT shown{};
    ::IntersectRect(&shown, &frame, &monitor.rcMonitor);
    const auto area = [](const RECT& r) {
        return static_cast<long long>(r.right - r.left) * static_cast<long long>(r.bottom - r.top);
    };
    // Docked and slid away, only a strip of it is left on its monitor.
    return area(shown) * 4 < area(frame);
}

LRESULT CALLBACK Win32MainWindow::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        auto* self = static_cast<Win32MainWindow*>(create->lpCreateParams);
        self->window_ = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Win32MainWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->window_ = nullptr;
        return ::DefWindowProcW(window, message, wparam, lparam);
    }
    return self->handle(message, wparam, lparam);
}

LRESULT Win32MainWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    if (hooks_.on_message) {
        LRESULT result = 0;
        if (hooks_.on_message(message, wparam, lparam, result)) return result;
    }
    switch (message) {
        case WM_SETFOCUS:
            // Whatever brought the window up (the hot key, the tray, a second
            // start, Alt+Tab, a click on the taskbar), typing goes to the page
            // and a screen reader follows it there.
            if (hooks_.on_focused) hooks_.on_focused();
            return 0;
        case WM_ACTIVATE: {
            // The system gives the focus to the window itself (which tells
            // the page above); a window activated while its focus was already
            // here hears nothing more, so the page is told here too.
            const LRESULT result = ::DefWindowProcW(window_, message, wparam, lparam);
            if (LOWORD(wparam) != WA_INACTIVE && HIWORD(wparam) == 0 && hooks_.on_focused) hooks_.on_focused();
            return result;
        }
        case WM_WINDOWPOSCHANGED: {
            const LRESULT result = ::DefWindowProcW(window_, message, wparam, lparam);  // WM_SIZE, WM_MOVE
            if (hooks_.on_placed) hooks_.on_placed();
            return result;
        }
        case WM_NCCALCSIZE:
            if (wparam == TRUE) {
                // Keep the system's sizing borders at the sides and the
                // bottom; the caption's part at the top becomes client area.
                auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam);
                const LONG top = params->rgrc[0].top;
                const LRESULT result = ::DefWindowProcW(window_, message, wparam, lparam);
                params->rgrc[0].top = top;
                if (::IsZoomed(window_)) {
                    // A maximized window reaches past the monitor by its border.
                    params->rgrc[0].top += ::GetSystemMetricsForDpi(SM_CYFRAME, dpi_) +
                                           ::GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi_);
                }
                return result;
            }
            break;
        case WM_NCHITTEST: {
            const LRESULT hit = ::DefWindowProcW(window_, message, wparam, lparam);
            if (hit != HTCLIENT) return hit;
            // The top border is inside the client area now: size from there too.
            RECT outer{};
            ::GetWindowRect(window_, &outer);
            const int y = static_cast<short>(HIWORD(lparam));
            if (y < outer.top + top_band()) return HTTOP;
            return hit;
        }
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
            const SIZE extra = frame_extra();
            info->ptMinTrackSize.x = scale_for_dpi(kLogicalMinWidth, dpi_) + extra.cx;
            info->ptMinTrackSize.y = scale_for_dpi(kLogicalMinHeight, dpi_) + extra.cy;
            return 0;
        }
        case WM_DPICHANGED: {
            dpi_ = LOWORD(wparam);
            if (options_.dpi) options_.dpi = dpi_;
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            const Size new_size{suggested->right - suggested->left, suggested->bottom - suggested->top};
            Point place{suggested->left, suggested->top};
            // A window hidden at a docking edge lies mostly on the neighbour,
            // which is why its scale changed: it keeps its strip on its own
            // monitor instead of going where the system suggests.
            RECT current{};
            if (::GetWindowRect(window_, &current)) {
                place = place_after_scale_change(&monitor_at_point, Point{current.left, current.top},
                                                 Size{current.right - current.left, current.bottom - current.top},
                                                 new_size, place);
            }
            ::SetWindowPos(window_, nullptr, place.x, place.y, new_size.width, new_size.height,
                           SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_SIZE:
            if (hooks_.on_resized && wparam != SIZE_MINIMIZED) hooks_.on_resized(page_area());
            return 0;
        case WM_MOVING:
            if (hooks_.on_moving) hooks_.on_moving();
            break;
        case WM_MOVE:
            if (hooks_.on_moved) hooks_.on_moved(placing_);
            break;
        case WM_DESTROY:
            if (hooks_.on_destroying) hooks_.on_destroying();
            return 0;
        default:
            break;
    }
    return ::DefWindowProcW(window_, message, wparam, lparam);
}

Status Win32MainWindow::require_window() const {
    if (!window_) return fail(kNoWindow);
    return {};
}

Status Win32MainWindow::minimize() {
    if (Status s = require_window(); !s) return s;
    ::ShowWindow(window_, SW_MINIMIZE);
    return {};
}

Status Win32MainWindow::unminimize() {
    if (Status s = require_window(); !s) return s;
    if (::IsIconic(window_)) ::ShowWindow(window_, SW_RESTORE);
    return {};
}

Result<bool> Win32MainWindow::is_minimized() {
    if (Status s = require_window(); !s) return fail(s.error());
    return ::IsIconic(window_) != 0;
}

Status Win32MainWindow::show() {
    if (Status s = require_window(); !s) return s;
    ::ShowWindow(window_, SW_SHOW);
    return {};
}

Status Win32MainWindow::hide() {
    if (Status s = require_window(); !s) return s;
    ::ShowWindow(window_, SW_HIDE);
    return {};
}

Status Win32MainWindow::set_always_on_top(bool enabled) {
    if (Status s = require_window(); !s) return s;
    if (!::SetWindowPos(window_, enabled ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                        SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE)) {
        return fail(last_os_error_text());
    }
    return {};
}

Status Win32MainWindow::set_focus() {
    if (Status s = require_window(); !s) return s;
    // The system may refuse the foreground to a process the user is not
    // working with; the window then flashes in the taskbar, which is its rule.
    ::SetForegroundWindow(window_);
    ::SetFocus(window_);
    return {};
}

Result<Point> Win32MainWindow::outer_position() {
    if (Status s = require_window(); !s) return fail(s.error());
    RECT r{};
    if (!::GetWindowRect(window_, &r)) return fail(last_os_error_text());
    return Point{r.left, r.top};
}

Result<Size> Win32MainWindow::outer_size() {
    if (Status s = require_window(); !s) return fail(s.error());
    RECT r{};
    if (!::GetWindowRect(window_, &r)) return fail(last_os_error_text());
    return Size{r.right - r.left, r.bottom - r.top};
}

Status Win32MainWindow::set_position(Point position) {
    if (Status s = require_window(); !s) return s;
    // WM_MOVE comes within the call, and so does the place a change of DPI
    // on the way gives the window.
    placing_ = true;
    const BOOL placed =
        ::SetWindowPos(window_, nullptr, position.x, position.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    placing_ = false;
    if (!placed) return fail(last_os_error_text());
    return {};
}

Result<std::optional<Rect>> Win32MainWindow::current_monitor() {
    if (Status s = require_window(); !s) return fail(s.error());
    HMONITOR monitor = ::MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST);
    if (monitor == nullptr) return std::optional<Rect>();
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!::GetMonitorInfoW(monitor, &info)) return fail(last_os_error_text());
    const RECT& r = info.rcMonitor;
    return std::optional<Rect>(Rect{r.left, r.top, r.right - r.left, r.bottom - r.top});
}

Result<std::uintptr_t> Win32MainWindow::native_handle() {
    if (Status s = require_window(); !s) return fail(s.error());
    return reinterpret_cast<std::uintptr_t>(window_);
}

void Win32MainWindow::show_natively_if_hidden(std::uintptr_t handle) {
    HWND window = reinterpret_cast<HWND>(handle);
    if (window && !::IsWindowVisible(window)) ::ShowWindow(window, SW_SHOW);
}

Status Win32MainWindow::start_move_drag() {
    if (Status s = require_window(); !s) return s;
    if (!primary_button_held()) return fail("no pointer button is held");
    // The page's request is answered first; the system's move loop then runs
    // from the message queue, as a press on a caption would.
    ::ReleaseCapture();
    POINT cursor{};
    ::GetCursorPos(&cursor);
    ::PostMessageW(window_, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(cursor.x, cursor.y));
    return {};
}

}  // namespace velkaro
