#include "host/window/docking.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "host/bridge/json_out.hpp"
#include "host/window/window_ops.hpp"

namespace velkaro {
namespace {

// Monitor and window values come from the shell (and from test controls)
// unchecked; sums are made wide so that extreme values cannot overflow, and
// a place is pinned to what a window position can hold.
using Wide = std::int64_t;

int narrow(Wide v) {
    return static_cast<int>(std::clamp<Wide>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

Wide distance(Wide a, Wide b) { return a > b ? a - b : b - a; }

struct Geometry {
    Rect monitor;
    Point position;
    Size size;
    bool tucked_away = false;  // standing exactly where hiding at an edge of monitor put it
};

// Steps in the order the operation asks for them; the first failure ends it.
enum class QueryOrder { PositionFirst, SizeFirst };

MonitorLookup lookup(Shell& shell) {
    return [&shell](Point p) { return shell.monitor_at(p); };
}

// The inner end of the strip a window hidden at edge leaves on its monitor:
// the last row (top) or column (left) of the window, or its first column
// (right), taken at the window's top-left corner along the edge, which the
// snap keeps on the monitor.
Point strip_point(std::string_view edge, Point position, Size size) {
    const Wide x = position.x, y = position.y, w = size.width, h = size.height;
    if (edge == "top") return {position.x, narrow(y + h - 1)};
    if (edge == "left") return {narrow(x + w - 1), position.y};
    return {narrow(x), position.y};
}

struct Tucked {
    std::string_view edge;
    Rect monitor;
};

// The edge and monitor a window is tucked away at, found from its strip: the
// window stands exactly where hiding at that edge of the monitor under the
// strip puts it. Exactly, not within the reveal band: a free window that
// reaches a few pixels over a neighbour's edge must not count as hidden there.
std::optional<Tucked> tucked_away(const MonitorLookup& monitor_at, Point position, Size size) {
    for (std::string_view edge : {"top", "left", "right"}) {
        std::optional<Rect> under_strip = monitor_at(strip_point(edge, position, size));
        if (under_strip && dock_place(edge, true, *under_strip, position, size) == position)
            return Tucked{edge, *under_strip};
    }
    return std::nullopt;
}

Result<Geometry> query_geometry(Shell& shell, ShellWindow& window, QueryOrder order) {
    Geometry g;
    Result<std::optional<Rect>> monitor = window.current_monitor();
    if (!monitor) return fail(window_op_error(monitor.error()));
    if (!*monitor) return fail(window_op_error(kNoMonitor));
    auto read_position = [&]() -> Status {
        Result<Point> p = window.outer_position();
        if (!p) return fail(window_op_error(p.error()));
        g.position = *p;
        return {};
    };
    auto read_size = [&]() -> Status {
        Result<Size> s = window.outer_size();
        if (!s) return fail(window_op_error(s.error()));
        g.size = *s;
        return {};
    };
    if (order == QueryOrder::PositionFirst) {
        if (Status s = read_position(); !s) return fail(s.error());
        if (Status s = read_size(); !s) return fail(s.error());
    } else {
        if (Status s = read_size(); !s) return fail(s.error());
        if (Status s = read_position(); !s) return fail(s.error());
    }
    std::optional<Tucked> tucked = tucked_away(lookup(shell), g.position, g.size);
    g.monitor = tucked ? tucked->monitor : **monitor;
    g.tucked_away = tucked.has_value();
    return g;
}

}  // namespace

std::optional<SnapTarget> snap_target(const Rect& monitor, Point position, Size size) {
    const Wide L = monitor.x, T = monitor.y, R = L + monitor.width;
    const Wide x = position.x, y = position.y, w = size.width;
    if (distance(y, T) < kSnapDistance) {
        // Clamped into [L, R - w]; a window wider than its monitor has no such
        // range and lines up with the monitor's left edge.
        const Wide left = std::max(L, std::min(x, R - w));
        return SnapTarget{"top", {narrow(left), narrow(T)}};
    }
    if (distance(x, L) < kSnapDistance) return SnapTarget{"left", {narrow(L), narrow(std::max(y, T))}};
    if (distance(R, x + w) < kSnapDistance) return SnapTarget{"right", {narrow(R - w), narrow(std::max(y, T))}};
    return std::nullopt;
}

std::optional<Point> dock_place(std::string_view edge, bool hidden, const Rect& monitor, Point position, Size size) {
    const Wide L = monitor.x, T = monitor.y, R = L + monitor.width;
    const Wide w = size.width, h = size.height;
    if (edge == "top") return Point{position.x, narrow(hidden ? T - h + kVisibleStrip : T)};
    if (edge == "left") return Point{narrow(hidden ? L - w + kVisibleStrip : L), position.y};
    if (edge == "right") return Point{narrow(hidden ? R - kVisibleStrip : R - w), position.y};
    return std::nullopt;
}

bool is_hidden_at_edge(std::string_view edge, const Rect& monitor, Point position, Size size) {
    const Wide L = monitor.x, T = monitor.y, R = L + monitor.width;
    const Wide x = position.x, y = position.y, w = size.width, h = size.height;
    if (edge == "top") return y + h <= T + kRevealBand;
    if (edge == "left") return x + w <= L + kRevealBand;
    if (edge == "right") return x >= R - kRevealBand;
    return false;
}

bool is_pointer_in_band(std::string_view edge, const Rect& monitor, Point pointer, Point position, Size size) {
    const Wide L = monitor.x, T = monitor.y, R = L + monitor.width;
    const Wide px = pointer.x, py = pointer.y, x = position.x, y = position.y;
    const bool along_x = x <= px && px <= x + size.width;
    const bool along_y = y <= py && py <= y + size.height;
    if (edge == "top") return py <= T + kRevealBand && along_x;
    if (edge == "left") return px <= L + kRevealBand && along_y;
    if (edge == "right") return px >= R - kRevealBand && along_y;
    return false;
}

Rect docking_monitor(const MonitorLookup& monitor_at, const Rect& nearest, Point position, Size size) {
    std::optional<Tucked> tucked = tucked_away(monitor_at, position, size);
    return tucked ? tucked->monitor : nearest;
}

Point place_after_scale_change(const MonitorLookup& monitor_at, Point position, Size size, Size new_size,
                               Point suggested) {
    std::optional<Tucked> tucked = tucked_away(monitor_at, position, size);
    if (!tucked) return suggested;
    return *dock_place(tucked->edge, true, tucked->monitor, position, new_size);
}

Result<std::optional<Rect>> window_docking_monitor(Shell& shell, ShellWindow& window) {
    Result<std::optional<Rect>> nearest = window.current_monitor();
    if (!nearest) return fail(nearest.error());
    if (!*nearest) return std::optional<Rect>();
    Result<Point> position = window.outer_position();
    if (!position) return fail(position.error());
    Result<Size> size = window.outer_size();
    if (!size) return fail(size.error());
    return std::optional<Rect>(docking_monitor(lookup(shell), **nearest, *position, *size));
}

Result<DockResult> snap_window_if_near_edge(Shell& shell) {
    Result<ShellWindow*> window = main_window(shell);
    if (!window) return fail(window.error());
    Result<Geometry> g = query_geometry(shell, **window, QueryOrder::PositionFirst);
    if (!g) return fail(g.error());
    // Tucked away, the window keeps its edge: it may lie within catching
    // distance of another one (hidden at the top near the left corner), and
    // a snap there would bring it out, fully shown, docked at that edge.
    if (g->tucked_away) return DockResult{false, "none"};
    std::optional<SnapTarget> target = snap_target(g->monitor, g->position, g->size);
    if (!target) return DockResult{false, "none"};
    if (Status moved = window_op((*window)->set_position(target->position)); !moved) return fail(moved.error());
    return DockResult{true, target->edge};
}

Status apply_dock_position(Shell& shell, std::string_view edge, bool hidden) {
    // A window brought out needs no watch for the pointer any more.
    if (!hidden) shell.watch_pointer({});
    Result<ShellWindow*> window = main_window(shell);
    if (!window) return fail(window.error());
    Result<Geometry> g = query_geometry(shell, **window, QueryOrder::SizeFirst);
    if (!g) return fail(g.error());
    std::optional<Point> place = dock_place(edge, hidden, g->monitor, g->position, g->size);
    if (!place) return {};
    return window_op((*window)->set_position(*place));
}

Status show_docked_window(Shell& shell, std::string_view position) {
    if (Status placed = apply_dock_position(shell, position, false); !placed) return placed;
    Result<ShellWindow*> found = main_window(shell);
    if (!found) return fail(found.error());
    ShellWindow& window = **found;
    if (Status s = window_op(window.unminimize()); !s) return s;
    if (Status s = window_op(window.show()); !s) return s;
    // Kept above other windows while it is out at the edge; hiding it again
    // returns to the user's setting.
    if (Status s = window_op(window.set_always_on_top(true)); !s) return s;
    // Focus is a courtesy here: the pointer is already over the window.
    (void)window.set_focus();
    return {};
}

Status hide_docked_window(HostContext& context, std::string_view position) {
    if (Status placed = apply_dock_position(context.shell, position, true); !placed) return placed;
    Result<AppStateData> state = context.store.load_state();
    if (!state) return fail(state.error());
    Result<ShellWindow*> window = main_window(context.shell);
    if (!window) return fail(window.error());
    return window_op((*window)->set_always_on_top(state->settings.alwaysOnTop));
}

Status watch_dock_band(Shell& shell, std::string_view position) {
    shell.watch_pointer({});
    if (position != "top" && position != "left" && position != "right") return {};
    // Whether to go on watching after the pointer was seen at pointer.
    auto look = [&shell, edge = std::string(position)](Point pointer) {
        ShellWindow* window = shell.window(kMainWindowLabel);
        if (window == nullptr) return false;
        Result<Geometry> g = query_geometry(shell, *window, QueryOrder::PositionFirst);
        if (!g || !is_hidden_at_edge(edge, g->monitor, g->position, g->size)) return false;
        if (!is_pointer_in_band(edge, g->monitor, pointer, g->position, g->size)) return true;
        shell.emit_to_page(std::string(kDockBandEvent));
        return false;
    };
    Result<Point> now = shell.cursor_position();
    if (!now) return fail(window_op_error(now.error()));
    if (!look(*now)) return {};
    shell.watch_pointer([&shell, look](Point pointer) {
        if (!look(pointer)) shell.watch_pointer({});
    });
    return {};
}

namespace {

// Moves the window out of its edge when the stored settings say it docks
// there and it is tucked away now; any doubt leaves it where it is.
void bring_out_of_edge(HostContext& context) {
    Result<AppStateData> state = context.store.load_state();
    if (!state) return;
    const Settings& settings = state->settings;
    if (!settings.autoHideWhenDocked || settings.isPinned || settings.dockPosition == "none") return;
    ShellWindow* window = context.shell.window(kMainWindowLabel);
    if (window == nullptr) return;
    if (Result<bool> minimized = window->is_minimized(); minimized && *minimized) return;
    Result<Geometry> g = query_geometry(context.shell, *window, QueryOrder::PositionFirst);
    if (!g) return;
    if (is_hidden_at_edge(settings.dockPosition, g->monitor, g->position, g->size))
        (void)apply_dock_position(context.shell, settings.dockPosition, false);
}

}  // namespace

void reveal_from_tray(HostContext& context) {
    bring_out_of_edge(context);
    (void)present_main_window(context.shell);
}

}  // namespace velkaro
