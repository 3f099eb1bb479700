#include "host/system/remove_file.hpp"

#include <cerrno>
#include <unistd.h>

namespace velkaro {

std::expected<void, RemoveFailure> remove_file(const std::string& path) {
    // A read-only file needs no retry here: unlink asks only for the right
    // to change the folder, whatever the file's own mode says.
    if (::unlink(path.c_str()) == 0) return {};
    const int code = errno;
    return std::unexpected(RemoveFailure{code, code == EACCES || code == EPERM});
}

}  // namespace velkaro
