#pragma once
// Monitor lookups on Win32, in physical pixels of the virtual screen (the
// program is per-monitor DPI aware).
#include <optional>

#include "host/shell/shell.hpp"

namespace velkaro {

// The monitor whose full rectangle (rcMonitor) holds point; nothing when the
// point lies on no monitor.
std::optional<Rect> monitor_at_point(Point point);

}  // namespace velkaro
