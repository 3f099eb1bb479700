#pragma once
// JSON text of command answers, members in declaration order.
#include <string>
#include <string_view>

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

}  // namespace velkaro
