/*
 * Chooses where data lives. The executable's path is cut to its folder, and that folder is checked
 * for the portable marker file; only when there is none does the per-user folder apply. The same
 * check picks the tray tooltip and, through instance_identifier, the single-instance name, so a
 * portable copy and an installed one stay apart.
 */
#include "host/system/data_folder.hpp"

#include <cstdint>

#include "host/system/app_folder.hpp"
#include "host/system/environment.hpp"
#include "host/system/files.hpp"
#include "host/system/os_error.hpp"
#include "i18n/host/catalog.hpp"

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
    // A path like /velkaro has its slash at 0; keeping that one character gives / rather than an
    // empty folder.
    return path->substr(0, cut == 0 ? 1 : cut);
}

Result<std::optional<std::string>> running_portable_data_folder() {
    Result<std::string> folder = program_folder();
    if (!folder) return fail(folder.error());
    return portable_data_folder(*folder);
}

Result<std::string> data_folder(std::string_view app_identifier) {
    Result<std::optional<std::string>> portable = running_portable_data_folder();
    if (!portable) return fail(portable.error());
    if (*portable) return **portable;
    return app_data_folder(app_identifier);
}

std::string tray_tooltip_of_this_copy(std::string tooltip) {
    Result<std::optional<std::string>> portable = running_portable_data_folder();
    // A failed check counts as not portable here, so the plain tooltip is shown.
    return portable && *portable ? localize("tray.tooltip_portable") : tooltip;
}

std::string instance_identifier(std::string_view app_identifier, const std::optional<std::string>& portable_folder) {
    if (!portable_folder) return std::string(app_identifier);
    // FNV-1a over the folder's path; on Windows, where names ignore case,
    // over the path in one case, so that two spellings of one folder are
    // one library.
    std::uint64_t digest = 0xcbf29ce484222325ull;
    for (char c : *portable_folder) {
#ifdef _WIN32
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c == '/') c = '\\';
#endif
        digest = (digest ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name = std::string(app_identifier) + ".portable_";
    // Shifts from 60 down to 0 take the digest's sixteen nibbles, highest first, as lower-case hex
    // digits.
    for (int shift = 60; shift >= 0; shift -= 4) name.push_back(kHex[(digest >> shift) & 0xF]);
    return name;
}

}  // namespace velkaro
