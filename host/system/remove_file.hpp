#pragma once
// Removal of one file (never a folder) for the shortcut services.
#include <expected>
#include <string>

namespace velkaro {

struct RemoveFailure {
    int code = 0;                // OS error code, for the OS error text
    bool access_denied = false;  // the system refused for lack of rights
};

// Removes the file itself (a symbolic link is removed, not its target).
std::expected<void, RemoveFailure> remove_file(const std::string& path);

}  // namespace velkaro
