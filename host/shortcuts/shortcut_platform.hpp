#pragma once
// The operating-system pieces of the shortcut services. Each platform file
// (_posix.cpp, _win.cpp) implements these; every rule around them lives in
// the portable shortcut_service.cpp so that both hosts share it.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/result.hpp"
#include "host/shortcuts/icon_source.hpp"
#include "host/shortcuts/link_fields.hpp"
#include "host/state/records.hpp"

namespace velkaro {

// The link's fields, or the detail for err.read_shortcut (the COM error text
// on Windows, the reader's reason or the OS error text elsewhere).
std::expected<LinkFields, std::string> read_shortcut_fields(const std::string& path);

// The folders of the Start menu, the user's before all users'. On Windows
// the two Programs folders; elsewhere, where no such menu holds shortcuts,
// the folders named in VELKARO_START_MENU (separated by ':'), else none.
std::vector<std::string> start_menu_folders();

// Desktop application entries (.desktop files): where the desktop has them
// they are shortcuts too, read here and launched through the desktop's own
// launcher. The reading holds the entry's name, the entry itself as the
// target, its comment and the image file of its icon (empty when none is
// found). An entry hidden from menus is refused, and so is one the desktop
// would not trust: outside the menu's application folders only a file of
// the user's own that is marked executable is taken. Error: the localized
// text; on Windows, which has no such entries, always one.
std::expected<ShortcutInfo, std::string> read_desktop_entry(const std::string& path);

// The command line of a trusted desktop entry, as its Exec key says it (the
// empty text for one started over D-Bus without one). Error: the localized
// text, as for read_desktop_entry.
std::expected<std::string, std::string> desktop_entry_command(const std::string& path);

// Text in the system's code page (for files that are not UTF-8) as UTF-8.
std::string system_code_page_to_utf8(std::string_view bytes);

// Whether the desktop has a handler registered for this URL scheme (lower
// case, without the colon).
bool url_scheme_registered(const std::string& scheme);

// The name of the program that opens addresses of this scheme, as the
// desktop shows it; empty when it names none.
std::string url_scheme_handler_name(const std::string& scheme);

// Opens the address with the desktop's default handler for it; answers once
// the system accepted the start. Error: the localized text.
Status open_url(const std::string& url);

// The attempts for one icon candidate: the data URL, or an internal reason.
std::expected<std::string, std::string> candidate_icon_data_url(const IconCandidate& candidate);

// Starts the target with its arguments and, when given, its working folder;
// answers once the system accepted the start. Error: the localized text.
Status launch_target(const std::string& target, const std::string& arguments,
                     const std::optional<std::string>& working_directory);

// Starts the target like launch_target, as administrator: the system asks
// the user first. True once the system accepted the start, false when the
// user declined (not an error: the user chose so). Error: the localized text;
// always err.launch_failed where the platform has no such start.
Result<bool> launch_target_elevated(const std::string& target, const std::string& arguments,
                                    const std::optional<std::string>& working_directory);

#ifdef _WIN32
// What the shell's answer to an elevated start means: started (true),
// declined by the user (ERROR_CANCELLED: false), or failed.
Result<bool> elevated_start_outcome(bool started, unsigned long error);
#endif

// Shows the target in the desktop's file manager. Error: the localized text.
Status open_location(const std::string& target);

// Start with the operating system on or off. Error: the localized text.
Status apply_launch_at_startup(bool enabled);

// Whether the system starts this very program with the user's session now,
// as an installer may have arranged before the first start.
Result<bool> launch_at_startup_registered();

}  // namespace velkaro
