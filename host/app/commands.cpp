#include "host/app/commands.hpp"

#include "host/bridge/json_out.hpp"
#include "host/bridge/json_writer.hpp"
#include "host/app/language.hpp"
#include "host/app/state_recovery.hpp"
#include "host/state/usage_file.hpp"

// The service libraries a platform has are linked in by the build, which
// says so through these definitions.
#ifdef VELKARO_WITH_SHORTCUTS
#include "host/shortcuts/shortcut_commands.hpp"
#endif
#ifdef VELKARO_WITH_WINDOW
#include "host/window/global_hot_key.hpp"
#include "host/window/window_commands.hpp"
#endif

namespace velkaro {

void register_host_commands(CommandTable& table, HostContext& context) {
    table.add("get_app_state", {}, [&context](Args&) -> Result<std::string> {
        Result<AppStateData> state = context.page.load();
        if (!state) return fail(state.error());
        return to_json(*state);
    });
    // null once saved; {"keptAs": path} once saved after the unreadable file
    // found on disk was kept aside; {"changedOutside": state} when the file
    // changed since the page last loaded or saved it: nothing is written, and
    // the page merges that state and saves again.
    table.add("save_app_state", {{"state", ArgType::AppState}}, [&context](Args& a) -> Result<std::string> {
        const StateArgument& state = a.state_to_save(0);
        Result<PageSave> saved = context.page.save(state);
        if (!saved) return fail(saved.error());
        if (saved->outcome != PageSave::Outcome::ChangedOutside) {
            // Removed entries (one, a cleared library, one imported in place
            // of this) take their launches along. The library is saved either way.
            (void)UsageFile(context.store).forget_all_but(state.shortcut_ids());
        }
        switch (saved->outcome) {
        case PageSave::Outcome::Saved:
            return json_null();
        case PageSave::Outcome::SavedKeepingAside:
            return write_json([&](JsonWriter& w) {
                w.StartObject();
                w.Key("keptAs");
                w.String(saved->kept_as.c_str(), static_cast<rapidjson::SizeType>(saved->kept_as.size()));
                w.EndObject();
            });
        case PageSave::Outcome::ChangedOutside:
            break;
        }
        return "{\"changedOutside\":" + to_json(saved->theirs) + "}";
    });
    // The launches recorded for the search's ranking; none when there are none
    // or the file can't be read.
    table.add("get_usage", {}, [&context](Args&) -> Result<std::string> {
        return usage_json(UsageFile(context.store).load());
    });
#ifdef VELKARO_WITH_SHORTCUTS
    register_shortcut_commands(table, context);  // parse, icon, delete, launch, open location
#endif
#ifdef VELKARO_WITH_WINDOW
    register_window_commands(table, context);  // minimize, hide, show, exit, always on top
#endif
#ifdef VELKARO_WITH_SHORTCUTS
    register_startup_command(table, context);  // set_launch_at_startup
#endif
#ifdef VELKARO_WITH_WINDOW
    register_dock_commands(table, context);  // snap, hide docked, show docked, watch the band
    if (context.hot_keys != nullptr) register_hot_key_command(table, context, *context.hot_keys);
#endif
    register_language_commands(table, context);
    register_recovery_commands(table, context);  // replace_unreadable_state
}

}  // namespace velkaro
