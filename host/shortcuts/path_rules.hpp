#pragma once
// Rules on the text of shortcut paths. The file system is never asked.
#include <string>
#include <string_view>

namespace velkaro {

// True when the last component's extension is "lnk" under ASCII case
// folding. Both / and \ separate; trailing separators and trailing "."
// components are ignored; ".lnk" and ".." have no extension.
bool has_lnk_extension(std::string_view path);
// The same test for another extension, given in lower case without the dot.
bool has_extension(std::string_view path, std::string_view lower_extension);
// An Internet shortcut's extension, "url", by the same rules.
bool has_url_extension(std::string_view path);
// A desktop application entry's extension, "desktop", by the same rules.
bool has_desktop_entry_extension(std::string_view path);

// Whether the text of a path reaches beyond this machine's own drives: two
// leading separators in any mix (\\host\share, //host/share, and with them the
// \\?\ and \\.\ forms, which reach shares and devices too), the \??\ prefix
// that passes a path on to the system as it stands, and an address with a
// scheme (file://host/...). On POSIX //host is /host; it counts all the same,
// since a stored path may have been written on Windows.
bool is_network_path_text(std::string_view path);

// The same path written in two ways: component by component, / and \ alike,
// repeated and trailing separators and inner "." ignored, drive letters
// without regard to case, everything else exactly (".." is not resolved, an
// extended-length prefix is a different path).
bool same_shortcut_path(std::string_view a, std::string_view b);

// The last component of the path without its last extension: Mail.lnk gives
// Mail, My App.beta.lnk gives My App.beta.
std::string shortcut_display_name(std::string_view path);

}  // namespace velkaro
