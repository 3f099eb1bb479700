#include "host/system/app_folder.hpp"

#include <cerrno>
#include <cstdlib>

#include "host/system/files.hpp"
#include "host/system/os_error.hpp"

namespace velkaro {
namespace {

std::string absolute_variable(const char* name) {
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

}  // namespace

// The XDG rule: $XDG_DATA_HOME when it is an absolute path, else
// $HOME/.local/share. A relative value is ignored, as the rule demands.
Result<std::string> app_data_folder(std::string_view app_identifier) {
    std::string base = absolute_variable("XDG_DATA_HOME");
    if (base.empty()) {
        const std::string home = absolute_variable("HOME");
        if (home.empty()) return fail(os_error_text(ENOENT));
        base = join_path(home, ".local/share");
    }
    return join_path(base, app_identifier);
}

}  // namespace velkaro
