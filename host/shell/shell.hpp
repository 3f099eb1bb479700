#pragma once
// The seam between the portable host and an application shell (Win32 +
// WebView2, GTK + WebKitGTK, or the simulated shell of the headless host).
// Every operation answers a value or the shell's own error text; nothing
// throws across it. Geometry is in physical pixels of the virtual screen.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/result.hpp"

namespace velkaro {

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Rect&) const = default;
};

class ShellWindow {
public:
    virtual ~ShellWindow() = default;
    virtual Status minimize() = 0;
    virtual Status unminimize() = 0;
    virtual Result<bool> is_minimized() = 0;
    virtual Status show() = 0;
    virtual Status hide() = 0;
    virtual Status set_always_on_top(bool enabled) = 0;
    virtual Status set_focus() = 0;
    virtual Result<Point> outer_position() = 0;
    virtual Result<Size> outer_size() = 0;
    virtual Status set_position(Point position) = 0;
    // The monitor nearest to the window (MONITOR_DEFAULTTONEAREST); nothing
    // when the window has none.
    virtual Result<std::optional<Rect>> current_monitor() = 0;
    // The platform's own handle (an HWND on Windows), for the visibility
    // repair of present_main_window; an error where there is no such handle.
    virtual Result<std::uintptr_t> native_handle() = 0;
    // Shows the window through the native handle when the platform reports it
    // not visible; never fails.
    virtual void show_natively_if_hidden(std::uintptr_t handle) = 0;
};

struct TrayMenuItem {
    std::string id;
    std::string label;
    bool operator==(const TrayMenuItem&) const = default;
};

struct TrayMenu {
    std::vector<TrayMenuItem> items;
    bool operator==(const TrayMenu&) const = default;
};

enum class PointerButton { Left, Right, Middle };
enum class PointerAction { Down, Up, DoubleClick, Enter, Move, Leave };

struct TrayPointerEvent {
    PointerButton button = PointerButton::Left;
    PointerAction action = PointerAction::Up;
};

struct TrayConfig {
    std::string id;
    std::string tooltip;
    TrayMenu menu;
    bool menu_on_left_click = false;
    std::function<void(std::string_view item_id)> on_menu_item;
    std::function<void(const TrayPointerEvent&)> on_pointer;
};

// What the platform's file chooser offers: one file to open, of one kind.
struct FileChooserRequest {
    std::string title;
    std::string filter_name;                // e.g. "Shortcuts (*.lnk, *.url)"
    std::vector<std::string> extensions;    // without the dot, matched ignoring case
};

class Shell {
public:
    virtual ~Shell() = default;

    // The window with that label, or nullptr when there is none.
    virtual ShellWindow* window(std::string_view label) = 0;

    // Turns menu items into a menu the tray can show.
    virtual Result<TrayMenu> build_menu(std::vector<TrayMenuItem> items) = 0;
    virtual Status create_tray(TrayConfig config) = 0;
    virtual bool has_tray(std::string_view id) = 0;
    virtual Status set_tray_menu(std::string_view id, TrayMenu menu) = 0;

    // Asks the application to end with code once the current event is done.
    virtual Status request_exit(int code) = 0;
    // Runs the shell's clean-up (tray removed, window closed) and ends the
    // process at once; for when a request cannot be taken.
    [[noreturn]] virtual void exit_now(int code) = 0;

    // The monitor whose full rectangle holds point, or nothing when none
    // does. A lookup in the monitor layout, not an operation: it never fails.
    virtual std::optional<Rect> monitor_at(Point point) = 0;

    // The per-user application data folder for the application identifier.
    virtual Result<std::string> app_data_folder(std::string_view app_identifier) = 0;

    // Hands one event, as JSON text, to the page.
    virtual void emit_to_page(std::string json) = 0;

    // Facilities the page asks for besides the host commands.
    virtual Result<Point> cursor_position() = 0;
    // Watches the pointer: on_move gets its position each time it has moved,
    // one call at a time and never within another, until the watch is
    // replaced or stopped with an empty function (on_move may do either).
    // Where the platform tells no moves outside the window, the shell looks
    // every kPointerWatchMs, in process; the page is not woken for it.
    virtual void watch_pointer(std::function<void(Point)> on_move) = 0;
    virtual Status start_dragging() = 0;
    // Shows the platform's modal file chooser over the main window; answers
    // the chosen file's path, or nothing when the user cancels.
    virtual Result<std::optional<std::string>> choose_file(const FileChooserRequest& request) = 0;
};

// How often a shell without move reports looks at the pointer while it is watched.
inline constexpr unsigned kPointerWatchMs = 120;

inline constexpr const char* kMainWindowLabel = "main";
inline constexpr const char* kTrayId = "main-tray";

}  // namespace velkaro
