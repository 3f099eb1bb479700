#include "host/system/os_error.hpp"

#include <cerrno>
#include <cstring>

namespace velkaro {

std::string os_error_text(int code) {
    char buffer[256] = {};
    // The GNU strerror_r returns the message pointer, which may not be buffer.
    const char* message = strerror_r(code, buffer, sizeof buffer);
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' || text.back() == '\t'))
        text.pop_back();
    return text + " (os error " + std::to_string(code) + ")";
}

int last_os_error() { return errno; }

std::string last_os_error_text() { return os_error_text(errno); }

}  // namespace velkaro
