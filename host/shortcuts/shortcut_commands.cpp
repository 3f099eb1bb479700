/*
 * Registers the shortcut commands in a command table. Each handler reads its arguments by
 * position, in the order they are declared, and calls the shortcut service. It turns a failure
 * into fail(...) and a success into JSON text. The handlers that look up entries share the store
 * pointer taken from the context, so that store must stay alive as long as the table holds them.
 * Both launch commands pass their outcome through counted, which records a usage entry for the
 * shortcut id before answering.
 */
#include "host/shortcuts/shortcut_commands.hpp"

#include "host/bridge/json_out.hpp"
#include "host/bridge/json_writer.hpp"
#include "host/shortcuts/shortcut_service.hpp"
#include "host/state/usage_file.hpp"

namespace velkaro {
namespace {

// Writes the listing as {"apps": [...], "stopped": ...}, each app as an object of its six fields
// under camel-case keys.
std::string to_json(const StartMenuListing& listing) {
    using json_detail::key;
    using json_detail::text;
    return write_json([&](JsonWriter& w) {
        w.StartObject();
        key(w, "apps");
        w.StartArray();
        for (const StartMenuApp& app : listing.apps) {
            w.StartObject();
            key(w, "name"); text(w, app.name);
            key(w, "path"); text(w, app.path);
            key(w, "targetPath"); text(w, app.targetPath);
            key(w, "arguments"); text(w, app.arguments);
            key(w, "iconPath"); text(w, app.iconPath);
            key(w, "iconIndex"); w.Int(app.iconIndex);
            w.EndObject();
        }
        w.EndArray();
        // "stopped" is null when the listing holds no stop record; otherwise it is an object with
        // the count of left-out entries and whether that count is exact.
        key(w, "stopped");
        if (listing.stopped) {
            w.StartObject();
            key(w, "leftOut"); w.Uint64(listing.stopped->left_out);
            key(w, "exact"); w.Bool(listing.stopped->exact);
            w.EndObject();
        } else {
            w.Null();
        }
        w.EndObject();
    });
}

// Every launch that went through is counted for the search's ranking, by
// whichever route it came. Counting never fails a launch that happened.
Result<std::string> counted(const StateStore& store, std::string_view id, const Result<LaunchResult>& result) {
    if (!result) return fail(result.error());
    // Only a success whose launched flag is set is recorded, and the record's own result is
    // discarded. A success with launched false is still answered, just not counted.
    if (result->launched) (void)UsageFile(store).record_launch(id);
    return to_json(*result);
}

}  // namespace

Result<std::string> start_menu_apps_answer(const std::function<bool()>& stopped) {
    return to_json(list_start_menu_apps(stopped));
}

void register_shortcut_commands(CommandTable& table, const ShortcutContext& context) {
    // Captured as a pointer to the store itself, so the handlers depend on the store's lifetime
    // rather than on the context object's.
    const StateStore* store = &context.store;
    table.add("parse_shortcut", {{"path", ArgType::Text}}, [](Args& a) -> Result<std::string> {
        auto info = parse_shortcut(a.text(0));
        if (!info) return fail(info.error());
        return to_json(*info);
    });
    // Called with an empty stop test, the header's default.
    table.add("list_start_menu_apps", {}, [](Args&) { return start_menu_apps_answer(); });
    table.add("desktop_entry_command", {{"path", ArgType::Text}}, [](Args& a) -> Result<std::string> {
        auto command = desktop_entry_command_line(a.text(0));
        if (!command) return fail(command.error());
        return json_string(*command);
    });
    table.add("extract_icon_data",
              {{"iconPath", ArgType::Text}, {"targetPath", ArgType::Text}, {"iconIndex", ArgType::Int32}},
              [](Args& a) -> Result<std::string> {
                  auto url = extract_icon_data_url(a.text(0), a.text(1), a.int32(2));
                  if (!url) return fail(url.error());
                  return json_string(*url);
              });
    table.add("delete_shortcut_file", {{"path", ArgType::Text}, {"expectedPath", ArgType::Text}},
              [](Args& a) -> Result<std::string> {
                  auto result = delete_shortcut_file(a.text(0), a.text(1));
                  if (!result) return fail(result.error());
                  return to_json(*result);
              });
    // allowScheme: the scheme the user just allowed for this launch; empty or
    // absent, none.
    table.add("launch_shortcut", {{"shortcutId", ArgType::Text}, {"allowScheme", ArgType::Text, true}},
              [store](Args& a) -> Result<std::string> {
                  // The shortcut id serves twice: as the entry to launch and as the key under
                  // which the launch is counted.
                  return counted(*store, a.text(0), launch_shortcut(*store, a.text(0), a.text(1)));
              });
    table.add("open_target_folder", {{"shortcutId", ArgType::Text}}, [store](Args& a) -> Result<std::string> {
        auto done = open_target_folder(*store, a.text(0));
        if (!done) return fail(done.error());
        return json_null();
    });
    table.add("launch_shortcut_as_admin", {{"shortcutId", ArgType::Text}}, [store](Args& a) -> Result<std::string> {
        return counted(*store, a.text(0), launch_shortcut_as_administrator(*store, a.text(0)));
    });
}

// The context goes unused because the startup setting needs no store.
void register_startup_command(CommandTable& table, const ShortcutContext&) {
    table.add("set_launch_at_startup", {{"enabled", ArgType::Boolean}}, [](Args& a) -> Result<std::string> {
        auto done = set_launch_at_startup(a.boolean(0));
        if (!done) return fail(done.error());
        return json_null();
    });
}

}  // namespace velkaro
