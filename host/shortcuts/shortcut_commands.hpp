#pragma once
// The shortcut services' entries in the command table.
#include <concepts>
#include <functional>
#include <string>

#include "host/bridge/command_table.hpp"

namespace velkaro {

class StateStore;

// What the commands need from the host. Made from the store itself or from
// any host context that carries one as its member `store`.
struct ShortcutContext {
    const StateStore& store;  // where launch_shortcut and open_target_folder find entries

    ShortcutContext(const StateStore& s) : store(s) {}
    template <class Host>
        requires requires(const Host& h) {
            { h.store } -> std::convertible_to<const StateStore&>;
        }
    ShortcutContext(const Host& host) : store(host.store) {}
};

// parse_shortcut, extract_icon_data, delete_shortcut_file, launch_shortcut,
// open_target_folder, in this order. The context must outlive the table.
void register_shortcut_commands(CommandTable& table, const ShortcutContext& context);
// The answer of list_start_menu_apps, for a shell that reads the menu on a
// thread of its own (see list_start_menu_apps for stopped).
Result<std::string> start_menu_apps_answer(const std::function<bool()>& stopped = {});
// set_launch_at_startup.
void register_startup_command(CommandTable& table, const ShortcutContext& context);

}  // namespace velkaro
