#pragma once
// Where the program keeps its data. As a rule that is the per-user folder of
// app_folder.hpp; with a file named velkaro.portable beside the program it is
// a folder beside the program instead, so that the program and its library
// can live together on a removable drive or where the per-user folders are
// locked down.
#include <optional>
#include <string>
#include <string_view>

#include "host/core/result.hpp"

namespace velkaro {

inline constexpr std::string_view kPortableMarker = "velkaro.portable";
inline constexpr std::string_view kPortableDataFolder = "velkaro-data";

// program_folder/velkaro-data when program_folder holds a file named
// velkaro.portable; nothing when it holds no such file (a folder of that name
// is no marker). A marker that cannot be examined is an error, so that the
// data of a portable copy never lands in a machine's per-user folder.
Result<std::optional<std::string>> portable_data_folder(const std::string& program_folder);

// The folder the running program lies in. Error: the OS error text.
Result<std::string> program_folder();

// The running program's portable data folder when it has one, else the
// per-user folder for app_identifier. Error: the system's detail text.
Result<std::string> data_folder(std::string_view app_identifier);

// The running program's portable data folder, or nothing for a copy that
// keeps its library in the per-user folder.
Result<std::optional<std::string>> running_portable_data_folder();

// The name that one running instance holds: one instance per library. The
// per-user library's is app_identifier itself, which the installer looks
// for; a portable copy's adds a digest of its data folder, so that it never
// hands over to the installed program or to another portable copy. Letters,
// digits, dots and '_' only: a valid D-Bus name and Windows object name.
std::string instance_identifier(std::string_view app_identifier, const std::optional<std::string>& portable_folder);

// The tray's tooltip for the running copy: tooltip itself, or, for a
// portable copy, which may run beside the installed one, words that say so.
std::string tray_tooltip_of_this_copy(std::string tooltip);

}  // namespace velkaro
