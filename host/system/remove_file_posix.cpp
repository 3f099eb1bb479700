#include "host/system/remove_file.hpp"

#include <cerrno>
#include <unistd.h>

namespace velkaro {

std::expected<void, RemoveFailure> remove_file(const std::string& path) {
    // A read-only file needs no retry here: unlink asks only for the right
    // to change the folder, whatever the file's own mode says.
    // unlink would stop at a NUL and remove another file.
    if (path.find('\0') != std::string::npos) return std::unexpected(RemoveFailure{EINVAL, false});
    if (::unlink(path.c_str()) == 0) return {};
    const int code = errno;
    return std::unexpected(RemoveFailure{code, code == EACCES || code == EPERM});
}

}  // namespace velkaro
