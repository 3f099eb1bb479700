#pragma once
// Docking the main window at the top, left or right edge of its monitor: the
// snap when it comes near an edge, the shown and hidden places at an edge, and
// the check the tray makes before it brings the window back. Geometry is in
// physical pixels; a monitor's full rectangle counts, not its work area, and
// its bottom edge is never used.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/core/result.hpp"
#include "host/app/host_context.hpp"
#include "host/shell/shell.hpp"
#include "host/state/records.hpp"

namespace velkaro {

inline constexpr int kSnapDistance = 25;  // an edge catches the window below this distance
inline constexpr int kVisibleStrip = 4;   // what stays on screen of a hidden window
inline constexpr int kRevealBand = 16;    // at most this much inside the monitor counts as hidden

// The text of a window without a current monitor (detail of err.window_op).
inline constexpr std::string_view kNoMonitor = "no monitor";

struct SnapTarget {
    std::string edge;  // "top", "left" or "right"
    Point position;
};

// The edge that catches a window at position with size on monitor, and where
// the window goes; nothing when it is near no edge. Top wins over the sides.
std::optional<SnapTarget> snap_target(const Rect& monitor, Point position, Size size);

// The window's place at edge, hidden or shown; nothing for any other text.
// The coordinate along the edge stays as it is.
std::optional<Point> dock_place(std::string_view edge, bool hidden, const Rect& monitor, Point position, Size size);

// Whether a window at position with size sits hidden at edge: at most the
// reveal band of it is inside the monitor.
bool is_hidden_at_edge(std::string_view edge, const Rect& monitor, Point position, Size size);

// Whether the pointer is in the reveal band of a window at position with size
// hidden at edge: within kRevealBand of the monitor's edge and along the
// window's extent, every bound inside.
bool is_pointer_in_band(std::string_view edge, const Rect& monitor, Point pointer, Point position, Size size);

// The monitor that a window at position with size docks against. A window
// tucked away at an edge lies mostly beyond it, on the neighbouring monitor
// when there is one, so the monitor nearest to the window would be the
// neighbour; the strip it leaves on screen tells its own monitor instead.
// Any window not standing exactly at the hidden place of the monitor under
// its strip keeps nearest (the shell's current monitor), so a single monitor
// is always it.
using MonitorLookup = std::function<std::optional<Rect>(Point)>;
Rect docking_monitor(const MonitorLookup& monitor_at, const Rect& nearest, Point position, Size size);

// Where a window goes when the system gives it another size for the DPI of
// the monitor it now mostly lies on (its logical size kept): one tucked away
// at an edge stays tucked away at that edge of the monitor it docked on, its
// strip still kVisibleStrip physical pixels; any other window takes the
// place the system suggests.
Point place_after_scale_change(const MonitorLookup& monitor_at, Point position, Size size, Size new_size,
                               Point suggested);

// The main window's monitor for docking, as docking_monitor finds it from the
// shell's current monitor, position and size; nothing when it has none.
Result<std::optional<Rect>> window_docking_monitor(Shell& shell, ShellWindow& window);

// Snaps the window to the edge that catches it. A window tucked away at an
// edge (exactly where hiding put it) is left there: not docked, not moved.
Result<DockResult> snap_window_if_near_edge(Shell& shell);
Status apply_dock_position(Shell& shell, std::string_view edge, bool hidden);
Status show_docked_window(Shell& shell, std::string_view position);
Status hide_docked_window(HostContext& context, std::string_view position);

// Has the shell watch the pointer while the window is tucked away at
// position: the first time the pointer is in the band the page gets
// kDockBandEvent and the watch ends; it ends as well once the window is found
// out of its edge (shown some other way) or gone, and when any placement
// shows the window. Replaces a watch already running; the pointer is looked
// at at once, then on each move.
Status watch_dock_band(Shell& shell, std::string_view position);

// The tray's way back to the window: moves it out of its edge when it is
// tucked away there, then presents it. Reports nothing.
void reveal_from_tray(HostContext& context);

}  // namespace velkaro
