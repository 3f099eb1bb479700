#include "host/system/os_error.hpp"

#include <windows.h>

#include "host/system/utf16_win.hpp"
#include "host/system/win_handles.hpp"

namespace velkaro {

std::string os_error_text(int code) {
    win::LocalText buffer;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(buffer.put()), 0, nullptr);
    std::wstring_view message;
    if (length > 0 && buffer) message = {static_cast<const wchar_t*>(buffer.get()), length};
    while (!message.empty() && (message.back() == L' ' || message.back() == L'\r' || message.back() == L'\n' ||
                                message.back() == L'\t'))
        message.remove_suffix(1);
    std::string detail = "(os error " + std::to_string(static_cast<unsigned long>(code)) + ")";
    if (message.empty()) return detail;  // a code the system has no text for
    return wide_to_utf8(message) + " " + detail;
}

int last_os_error() { return static_cast<int>(::GetLastError()); }

std::string last_os_error_text() { return os_error_text(last_os_error()); }

}  // namespace velkaro
