/*
 * Reads environment variables and the executable's path on POSIX. A variable's value is returned
 * only when it decodes as UTF-8 throughout, and the path comes from the /proc/self/exe link.
 */
#include "host/system/environment.hpp"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "host/system/utf.hpp"

namespace velkaro {
namespace {

bool valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        const std::size_t len = utf::decode_utf8(s, i, cp);
        // A zero length is taken as failure; advancing by zero would never end the loop.
        if (len == 0) return false;
        i += len;
    }
    return true;
}

}  // namespace

std::optional<std::string> environment_variable(std::string_view name) {
    // A name holding '=' or NUL can't be a variable; getenv would misread it.
    if (name.empty() || name.find('=') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return std::nullopt;
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    std::string text(value);
    if (!valid_utf8(text)) return std::nullopt;
    return text;
}

std::optional<std::string> running_executable_path(int& error_code) {
    std::string buffer(4096, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            error_code = errno;
            return std::nullopt;
        }
        // readlink neither terminates nor reports truncation, so a result that fills the buffer
        // may be cut short; the buffer doubles, 4096 to 8192 and so on, and the read is repeated.
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace velkaro
