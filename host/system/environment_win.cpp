#include "host/system/environment.hpp"

#include <windows.h>

#include "host/system/utf.hpp"
#include "host/system/utf16_win.hpp"

namespace velkaro {

std::optional<std::string> environment_variable(std::string_view name) {
    if (name.empty() || name.find('=') != std::string_view::npos) return std::nullopt;
    auto wide_name = utf8_to_wide(name);
    if (!wide_name) return std::nullopt;
    std::wstring value(256, L'\0');
    for (;;) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD n = ::GetEnvironmentVariableW(wide_name->c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (n == 0) {
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();  // set, but empty
        }
        if (n < value.size()) {
            value.resize(n);
            break;
        }
        value.resize(n);  // n counts the terminator when the buffer was short
    }
    // A value with unpaired surrogates is no valid Unicode text.
    if (utf::holds_unpaired_surrogate(std::wstring_view(value))) return std::nullopt;
    return wide_to_utf8(value);
}

std::optional<std::string> running_executable_path(int& error_code) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            error_code = static_cast<int>(::GetLastError());
            return std::nullopt;
        }
        // A full buffer means the name was cut short.
        if (n < buffer.size()) {
            buffer.resize(n);
            return wide_to_utf8(buffer);
        }
        if (buffer.size() >= 32768) {
            error_code = ERROR_INSUFFICIENT_BUFFER;
            return std::nullopt;
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace velkaro
