#pragma once
// The shortcut services' host operations.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/result.hpp"
#include "host/shortcuts/start_menu.hpp"
#include "host/state/records.hpp"

namespace velkaro {

class StateStore;

Result<ShortcutInfo> parse_shortcut(const std::string& path);
// The shortcuts of the Start menu's folders (start_menu_folders), read
// without their icons, which the page asks for as it shows them, and whether
// the walk stopped before the end. Once stopped() says so, no further file is
// read (for a reading on a thread of its own that the program no longer
// waits for).
StartMenuListing list_start_menu_apps(const std::function<bool()>& stopped = {});
// The command line a desktop entry runs (its Exec value as written), for the
// page to show; fails with the reading's refusal (an untrusted file says so).
Result<std::string> desktop_entry_command_line(const std::string& path);
// Fails with the text of err.icon when no candidate gives an icon.
Result<std::string> extract_icon_data_url(const std::string& icon_path, const std::string& target_path,
                                          std::int32_t icon_index);
Result<DeleteResult> delete_shortcut_file(const std::string& path, const std::string& expected_path);
// An address whose scheme needs the user's consent (scheme_consent) starts
// nothing and answers its scheme and handler, unless the settings or
// allowed_once (the scheme the user allowed for this launch, or empty)
// allow it.
Result<LaunchResult> launch_shortcut(const StateStore& store, std::string_view shortcut_id,
                                     std::string_view allowed_once = {});
// The same launch as administrator; launched is false when the user declined
// the system's prompt.
Result<LaunchResult> launch_shortcut_as_administrator(const StateStore& store, std::string_view shortcut_id);
Status open_target_folder(const StateStore& store, std::string_view shortcut_id);
Status set_launch_at_startup(bool enabled);
// What a first start stores on this system: the defaults, with the start with
// the system shown as it is arranged already (an installer may have done so).
AppStateData first_state_as_installed();

}  // namespace velkaro
