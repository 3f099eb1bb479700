/*
 * Runs the simulated shell and its main window against plain public fields. Almost every operation
 * first goes through step, which logs its name and can answer an injected failure, and only then
 * reads or changes window_state, the tray, the pointer or the exit code. SimulatedWindow has no
 * state of its own and works on its shell's fields. set_position is the one operation that also
 * rescales the window, through nearest_monitor and follow_monitor_scale, when the monitor it
 * mostly lies on has another DPI.
 */
#include "host/shell/headless/simulated_shell.hpp"

#include <climits>
#include <cstdlib>

#include "host/bridge/json_out.hpp"
#include "host/window/docking.hpp"

namespace velkaro {

// main_window_ keeps a reference to this shell, so every window operation reads and writes the
// shell's window_state.
SimulatedShell::SimulatedShell(std::string data_folder)
    : data_folder_(std::move(data_folder)), main_window_(*this) {}

Status SimulatedShell::step(const std::string& op) {
    // The name is logged before the failure check, so an operation made to fail still shows in
    // calls.
    calls.push_back(op);
    auto failure = failures.find(op);
    if (failure != failures.end()) return fail(failure->second);
    return {};
}

// The monitor that contains the window's centre, else the one nearest to it,
// as MonitorFromWindow with MONITOR_DEFAULTTONEAREST answers.
std::optional<Rect> SimulatedShell::nearest_monitor() const {
    // With at least one monitor the first one always beats the start value of -1, so best is never
    // null at the return.
    if (monitors.empty()) return std::nullopt;
    const SimWindowState& w = window_state;
    // Edges are widened to long long so sums and the area product cannot overflow int.
    const long long wl = w.position.x, wt = w.position.y;
    const long long wr = wl + w.size.width, wb = wt + w.size.height;
    const Rect* best = nullptr;
    long long best_overlap = -1, best_distance = LLONG_MAX;
    for (const Rect& m : monitors) {
        long long ml = m.x, mt = m.y, mr = ml + m.width, mb = mt + m.height;
        long long ow = std::min(wr, mr) - std::max(wl, ml), oh = std::min(wb, mb) - std::max(wt, mt);
        long long overlap = ow > 0 && oh > 0 ? ow * oh : 0;
        long long dx = wr < ml ? ml - wr : wl > mr ? wl - mr : 0;
        long long dy = wb < mt ? mt - wb : wt > mb ? wt - mb : 0;
        long long distance = dx * dx + dy * dy;
        // Largest overlap area wins, and the first monitor wins a tie. With no overlap at all the
        // smallest squared gap wins: a window spanning x 2000..2420 beside a monitor ending at x
        // 1920 has dx 80 and distance 6400.
        if (overlap > best_overlap || (overlap == 0 && best_overlap == 0 && distance < best_distance)) {
            best = &m;
            best_overlap = overlap;
            best_distance = distance;
        }
    }
    return *best;
}

// A lookup in the simulated layout: like the query it stands for it neither
// fails nor does anything, so it stays out of the call log.
std::optional<Rect> SimulatedShell::monitor_at(Point point) {
    for (const Rect& m : monitors) {
        const long long x = point.x, y = point.y;
        // Right and bottom edges are excluded, so x = m.x + width belongs to the next monitor, if
        // any.
        if (x >= m.x && x < static_cast<long long>(m.x) + m.width && y >= m.y &&
            y < static_cast<long long>(m.y) + m.height)
            return m;
    }
    return std::nullopt;
}

void SimulatedShell::follow_monitor_scale() {
    std::optional<Rect> nearest = nearest_monitor();
    if (!nearest) return;
    std::size_t index = 0;
    while (index < monitors.size() && !(monitors[index] == *nearest)) ++index;
    const unsigned dpi = index < monitor_dpis.size() ? monitor_dpis[index] : 96;
    SimWindowState& w = window_state;
    // A window dpi of 0 is left alone; scaled divides by it.
    if (dpi == w.dpi || w.dpi == 0) return;
    const auto scaled = [&](int length) {
        // Truncates: 420 at 96 DPI moved to a 144 DPI monitor becomes 630, and 640 becomes 960.
        return static_cast<int>(static_cast<long long>(length) * dpi / w.dpi);
    };
    const Size new_size{scaled(w.size.width), scaled(w.size.height)};
    // Windows suggests a rectangle at the same corner; the host's answer
    // decides where it finally goes.
    const MonitorLookup lookup = [this](Point p) { return monitor_at(p); };
    // The old size is still in w.size here, so the placement sees both the old and the new size.
    // Size and dpi change only afterwards.
    w.position = place_after_scale_change(lookup, w.position, w.size, new_size, w.position);
    w.size = new_size;
    w.dpi = dpi;
}

ShellWindow* SimulatedShell::window(std::string_view label) {
    if (!window_exists || label != kMainWindowLabel) return nullptr;
    return &main_window_;
}

Result<TrayMenu> SimulatedShell::build_menu(std::vector<TrayMenuItem> items) {
    if (Status s = step("build_menu"); !s) return fail(s.error());
    return TrayMenu{std::move(items)};
}

Status SimulatedShell::create_tray(TrayConfig config) {
    if (Status s = step("create_tray"); !s) return s;
    // Replaces any tray that already exists.
    tray = SimTray{std::move(config)};
    return {};
}

bool SimulatedShell::has_tray(std::string_view id) { return tray && tray->config.id == id; }

Status SimulatedShell::set_tray_menu(std::string_view id, TrayMenu menu) {
    if (Status s = step("set_tray_menu"); !s) return s;
    // The call is logged even when no tray has this id.
    if (!has_tray(id)) return fail("no tray icon with that id");
    tray->config.menu = std::move(menu);
    return {};
}

Status SimulatedShell::request_exit(int code) {
    if (Status s = step("request_exit"); !s) return s;
    // Only records the code; nothing ends here.
    exit_code = code;
    return {};
}

void SimulatedShell::exit_now(int code) {
    // Logged directly rather than through step, so no injected failure can stop it.
    calls.push_back("exit_now");
    tray.reset();
    exit_code = code;
    if (on_exit_now) on_exit_now(code);
    // Reached whenever on_exit_now is empty or returns.
    std::exit(code);
}

Result<std::string> SimulatedShell::app_data_folder(std::string_view) {
    if (Status s = step("app_data_folder"); !s) return fail(s.error());
    // The identifier is ignored; the folder given to the constructor is always answered.
    return data_folder_;
}

void SimulatedShell::emit_to_page(std::string json) { page_events.push_back(std::move(json)); }

Result<Point> SimulatedShell::cursor_position() {
    if (Status s = step("cursor_position"); !s) return fail(s.error());
    return pointer;
}

void SimulatedShell::watch_pointer(std::function<void(Point)> on_move) { pointer_watch_ = std::move(on_move); }

void SimulatedShell::move_pointer(Point at) {
    // A move to the same point does not call the watch.
    const bool moved = at != pointer;
    pointer = at;
    if (!moved || !pointer_watch_) return;
    // A copy: the watch may end or replace itself while it runs.
    std::function<void(Point)> watch = pointer_watch_;
    watch(at);
}

void SimulatedShell::window_moved_from(Point before) {
    if (window_state.position != before) emit_to_page(std::string(kWindowMovedEvent));
}

Status SimulatedShell::start_dragging() { return step("start_dragging"); }

Result<std::optional<std::string>> SimulatedShell::choose_file(const FileChooserRequest& request) {
    if (Status s = step("choose_file"); !s) return fail(s.error());
    // A request is recorded only when step did not fail.
    chooser_requests.push_back(request);
    if (chooser_answers.empty()) return std::optional<std::string>{};
    std::optional<std::string> answer = std::move(chooser_answers.front());
    chooser_answers.pop_front();
    return answer;
}

Status SimulatedWindow::minimize() {
    if (Status s = shell_.step("minimize"); !s) return s;
    shell_.window_state.minimized = true;
    // Minimizing drops focus, but unminimize and show do not restore it; only set_focus does.
    shell_.window_state.focused = false;
    return {};
}

Status SimulatedWindow::unminimize() {
    if (Status s = shell_.step("unminimize"); !s) return s;
    shell_.window_state.minimized = false;
    return {};
}

Result<bool> SimulatedWindow::is_minimized() {
    if (Status s = shell_.step("is_minimized"); !s) return fail(s.error());
    return shell_.window_state.minimized;
}

Status SimulatedWindow::show() {
    if (Status s = shell_.step("show"); !s) return s;
    shell_.window_state.visible = true;
    return {};
}

Status SimulatedWindow::hide() {
    if (Status s = shell_.step("hide"); !s) return s;
    shell_.window_state.visible = false;
    shell_.window_state.focused = false;
    return {};
}

Status SimulatedWindow::set_always_on_top(bool enabled) {
    if (Status s = shell_.step("set_always_on_top"); !s) return s;
    shell_.window_state.always_on_top = enabled;
    return {};
}

Status SimulatedWindow::set_focus() {
    if (Status s = shell_.step("set_focus"); !s) return s;
    shell_.window_state.focused = true;
    return {};
}

Result<Point> SimulatedWindow::outer_position() {
    if (Status s = shell_.step("outer_position"); !s) return fail(s.error());
    return shell_.window_state.position;
}

Result<Size> SimulatedWindow::outer_size() {
    if (Status s = shell_.step("outer_size"); !s) return fail(s.error());
    return shell_.window_state.size;
}

Status SimulatedWindow::set_position(Point position) {
    if (Status s = shell_.step("set_position"); !s) return s;
    shell_.window_state.position = position;
    // The host's moves can change size and DPI too, as the user's do.
    shell_.follow_monitor_scale();
    return {};
}

Result<std::optional<Rect>> SimulatedWindow::current_monitor() {
    if (Status s = shell_.step("current_monitor"); !s) return fail(s.error());
    return shell_.nearest_monitor();
}

Result<std::uintptr_t> SimulatedWindow::native_handle() {
    if (Status s = shell_.step("native_handle"); !s) return fail(s.error());
    if (!shell_.native_handle_available) return fail("no native handle");
    return std::uintptr_t{1};
}

void SimulatedWindow::show_natively_if_hidden(std::uintptr_t) {
    // Logged directly and never fails. It ignores the handle and only sets visible.
    shell_.calls.push_back("show_natively_if_hidden");
    shell_.window_state.visible = true;
}

}  // namespace velkaro
