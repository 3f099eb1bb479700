#pragma once
// JSON text of command answers, members in declaration order.
#include <string>
#include <string_view>
#include <vector>

#include "host/state/records.hpp"

namespace velkaro {

std::string json_null();
std::string json_bool(bool value);
std::string json_string(std::string_view text);  // any bytes; NUL and controls escaped

std::string to_json(const AppStateData& state);  // compact
std::string to_json(const ShortcutInfo& info);
std::string to_json(const DeleteResult& result);
std::string to_json(const LaunchResult& result);
std::string to_json(const DockResult& result);

// The page event a shell sends while files are dragged over the window:
// kind is "over", "leave" or "drop"; paths are the dropped files.
std::string drag_event_json(std::string_view kind, const std::vector<std::string>& paths);

// The page event a shell sends whenever the main window has moved, by the
// user or by the host; the page checks for a nearby edge once it is at rest.
inline constexpr std::string_view kWindowMovedEvent = R"({"event":"window","kind":"moved"})";
// The page event of the main window brought up by the global hot key: the
// page puts the keys into its search.
inline constexpr std::string_view kWindowSummonedEvent = R"({"event":"window","kind":"summoned"})";
// The page event of a pointer that reached the band along the edge where the
// window is tucked away (sent once per watch_dock_band); the page shows it.
inline constexpr std::string_view kDockBandEvent = R"({"event":"dock","kind":"band"})";

}  // namespace velkaro
