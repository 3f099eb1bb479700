#pragma once
// The XDG autostart entry that starts the Linux host when the user logs in.
#include <string>
#include <string_view>

namespace velkaro {

// The Exec value that runs exactly this program with no arguments: quoted,
// with the desktop-entry escapes for quotes, backslashes, '$', '`' and '%'.
std::string desktop_exec_value(std::string_view program);

// The whole entry file.
std::string autostart_desktop_entry(std::string_view program);

// File name of the entry inside the autostart folder.
std::string autostart_file_name();

}  // namespace velkaro
