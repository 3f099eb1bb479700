/*
 * Formats a time point as RFC 3339 in UTC by splitting it into whole days, the time of day and the
 * nanoseconds left over, using the calendar types of chrono.
 */
#include "host/state/timestamp.hpp"

#include <cstdio>

namespace velkaro {

std::string rfc3339_utc(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const auto ns_total = duration_cast<nanoseconds>(when.time_since_epoch());
    // Flooring, not truncating, keeps the nanoseconds non-negative before 1970. For example, half
    // a second before the epoch becomes secs = -1 and nanos = 500000000.
    auto secs = floor<seconds>(ns_total);
    long long nanos = (ns_total - secs).count();
    const auto days = floor<std::chrono::days>(secs);
    const year_month_day ymd{sys_days{days}};
    const hh_mm_ss hms{secs - days};

    char buffer[64];
    int n = std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(ymd.year()),
                          static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                          static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                          static_cast<int>(hms.seconds().count()));
    std::string out(buffer, static_cast<std::size_t>(n));
    if (nanos != 0) {
        char fraction[16];
        std::snprintf(fraction, sizeof fraction, ".%09lld", nanos);
        // The shortest exact group of digits: for nanos = 500000000, 3 digits give ".500"; for
        // 123456000, 6 digits give ".123456"; otherwise all 9 are kept.
        std::size_t digits = nanos % 1000000 == 0 ? 3 : nanos % 1000 == 0 ? 6 : 9;
        out.append(fraction, digits + 1);
    }
    out += "+00:00";
    return out;
}

std::string rfc3339_utc_now() { return rfc3339_utc(std::chrono::system_clock::now()); }

}  // namespace velkaro
