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

}  // namespace velkaro
