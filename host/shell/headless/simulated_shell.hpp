#pragma once
// A shell without windows: a main window that is only geometry and flags, a
// list of monitors, a tray, an exit code and a call log. It lets the portable
// host rules run and be observed in tests and in velkaro-headless, and can
// make any operation fail on request.
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/shell/shell.hpp"

namespace velkaro {

struct SimWindowState {
    Point position{100, 100};
    Size size{420, 640};
    bool minimized = false;
    bool visible = true;
    bool always_on_top = false;
    bool focused = true;
    unsigned dpi = 96;  // of the monitor the window mostly lies on
};

struct SimTray {
    TrayConfig config;
};

class SimulatedShell;

class SimulatedWindow final : public ShellWindow {
public:
    explicit SimulatedWindow(SimulatedShell& shell) : shell_(shell) {}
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

private:
    SimulatedShell& shell_;
};

class SimulatedShell final : public Shell {
public:
    explicit SimulatedShell(std::string data_folder);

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

    // What the simulation holds, for tests and the headless test controls.
    SimWindowState window_state;
    bool window_exists = true;
    std::vector<Rect> monitors{{0, 0, 1920, 1080}};
    // DPI of monitors[i] (96 is 100 %); 96 for a monitor without an entry.
    // A move that leaves the window mostly on a monitor of another DPI
    // rescales it the way Windows does, and the host answers as on Windows.
    std::vector<unsigned> monitor_dpis;
    Point pointer{0, 0};
    std::optional<SimTray> tray;
    std::optional<int> exit_code;
    std::vector<std::string> calls;          // operation names in call order
    std::vector<std::string> page_events;    // events not yet taken by the host program
    std::map<std::string, std::string> failures;  // operation name -> error text
    bool native_handle_available = true;
    // The file chooser's scripted answers, taken in order: a path, or nothing
    // for a cancel; without one left the user cancels.
    std::deque<std::optional<std::string>> chooser_answers;
    std::vector<FileChooserRequest> chooser_requests;
    // Called by exit_now instead of ending the process (tests set it).
    std::function<void(int)> on_exit_now;

    // The pointer moves to at: a watch running hears of it, as on a desktop.
    void move_pointer(Point at);
    bool watching_pointer() const { return static_cast<bool>(pointer_watch_); }
    // Tells the page of a move the user made (sim.set_window), as the real
    // shells do; the host's own moves (set_position) are not told.
    void window_moved_from(Point before);

    // Records the call and answers the injected failure for op, if any.
    Status step(const std::string& op);
    std::optional<Rect> nearest_monitor() const;
    // Rescales the window when the monitor it now mostly lies on has another
    // DPI than it has.
    void follow_monitor_scale();

private:
    std::function<void(Point)> pointer_watch_;
    std::string data_folder_;
    SimulatedWindow main_window_;
};

}  // namespace velkaro
