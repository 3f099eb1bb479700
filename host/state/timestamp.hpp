#pragma once
#include <chrono>
#include <string>

namespace velkaro {

// RFC 3339 in UTC with a +00:00 offset and the shortest exact fraction of
// 3, 6 or 9 digits (none when the sub-second part is zero).
std::string rfc3339_utc(std::chrono::system_clock::time_point when);
std::string rfc3339_utc_now();

}  // namespace velkaro
