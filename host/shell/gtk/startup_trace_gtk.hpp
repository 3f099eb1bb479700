#pragma once
// Start-up marks for profiling, off unless VELKARO_TRACE_STARTUP=1: each mark
// goes to stderr as the wall clock in milliseconds (comparable with the time a
// benchmark took when it started the process) and the time since main began.
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velkaro {

inline bool startup_trace_enabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("VELKARO_TRACE_STARTUP");
        return value != nullptr && std::strcmp(value, "1") == 0;
    }();
    return enabled;
}

// Every request of the page, one line each, off unless VELKARO_TRACE_REQUESTS=1:
// how an idle benchmark tells that the page asked nothing.
inline void request_mark(const char* text) {
    static const bool enabled = [] {
        const char* value = std::getenv("VELKARO_TRACE_REQUESTS");
        return value != nullptr && std::strcmp(value, "1") == 0;
    }();
    if (enabled) std::fprintf(stderr, "velkaro-request %.60s\n", text);
}

inline void startup_mark(const char* what) {
    if (!startup_trace_enabled()) return;
    static const gint64 first = g_get_monotonic_time();
    const gint64 now = g_get_monotonic_time();
    std::fprintf(stderr, "velkaro-start %.1f +%.1f %s\n", static_cast<double>(g_get_real_time()) / 1000.0,
                 static_cast<double>(now - first) / 1000.0, what);
}

}  // namespace velkaro
