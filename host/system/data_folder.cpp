#include "host/system/data_folder.hpp"

#include "host/system/app_folder.hpp"
#include "host/system/environment.hpp"
#include "host/system/files.hpp"
#include "host/system/os_error.hpp"

namespace velkaro {

Result<std::optional<std::string>> portable_data_folder(const std::string& program_folder) {
    Result<EntryKind> marker = entry_kind(join_path(program_folder, kPortableMarker));
    if (!marker) return fail(marker.error());
    if (*marker != EntryKind::File) return std::optional<std::string>();
    return std::optional<std::string>(join_path(program_folder, kPortableDataFolder));
}

Result<std::string> program_folder() {
    int error = 0;
    std::optional<std::string> path = running_executable_path(error);
    if (!path) return fail(os_error_text(error));
#ifdef _WIN32
    const std::size_t cut = path->find_last_of("\\/");
#else
    const std::size_t cut = path->find_last_of('/');
#endif
    if (cut == std::string::npos) return fail("the program's path names no folder");
    return path->substr(0, cut == 0 ? 1 : cut);
}

Result<std::string> data_folder(std::string_view app_identifier) {
    Result<std::string> folder = program_folder();
    if (!folder) return fail(folder.error());
    Result<std::optional<std::string>> portable = portable_data_folder(*folder);
    if (!portable) return fail(portable.error());
    if (*portable) return **portable;
    return app_data_folder(app_identifier);
}

}  // namespace velkaro
