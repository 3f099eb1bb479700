/*
 * Formats Windows error codes as the system's message followed by the code in parentheses, or the
 * code alone when the system has no message.
 */
#include "host/system/os_error.hpp"

#include <windows.h>

#include "host/system/com_error.hpp"

namespace velkaro {

std::string os_error_text(int code) {
    // Printed unsigned, so codes with the top bit set read as positive.
    std::string detail = "(os error " + std::to_string(static_cast<unsigned long>(code)) + ")";
    const std::string message = system_message(static_cast<DWORD>(code));
    if (message.empty()) return detail;  // a code the system has no text for
    return message + " " + detail;
}

int last_os_error() { return static_cast<int>(::GetLastError()); }

std::string last_os_error_text() { return os_error_text(last_os_error()); }

}  // namespace velkaro
