/*
 * Gives the full rectangle of the monitor under a point as origin and size.
 */
#include "host/shell/win32/monitor_win.hpp"

#include <windows.h>

namespace velkaro {

std::optional<Rect> monitor_at_point(Point point) {
    HMONITOR monitor = ::MonitorFromPoint(POINT{point.x, point.y}, MONITOR_DEFAULTTONULL);
    if (monitor == nullptr) return std::nullopt;
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!::GetMonitorInfoW(monitor, &info)) return std::nullopt;
    const RECT& r = info.rcMonitor;
    // For example, rcMonitor {-1920, 0, 0, 1080} becomes Rect{-1920, 0, 1920, 1080}.
    return Rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

}  // namespace velkaro
