// The origin attribute that browsers on Linux set on what they download.
#include "host/shortcuts/download_mark.hpp"

#include <cerrno>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace velkaro {

std::optional<std::string> download_origin(const std::string& path) {
    if (path.find('\0') != std::string::npos) return std::nullopt;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    char value[kMaxDownloadMarkBytes];
    const ssize_t n = ::getxattr(path.c_str(), "user.xdg.origin.url", value, sizeof value);
    if (n >= 0) return origin_address_text(std::string_view(value, static_cast<std::size_t>(n)));
    // Longer than any address worth showing, but a mark all the same.
    if (errno == ERANGE) return std::string();
    return std::nullopt;
}

}  // namespace velkaro
