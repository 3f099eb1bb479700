/*
 * Builds the JSON text of command answers and shell events. Except for the two literals, every
 * function writes through write_json, which drives a rapidjson writer into a buffer and returns
 * its text, so rapidjson escapes the strings. Members appear in the order written. Optional
 * members are left out when absent rather than written as null. The whole state is delegated to
 * write_state_json in its compact layout.
 */
#include "host/bridge/json_out.hpp"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "host/bridge/json_writer.hpp"
#include "host/state/state_writer.hpp"

namespace velkaro {
namespace {

using Writer = JsonWriter;

}  // namespace

// Fixed literals need no writer.
std::string json_null() { return "null"; }
std::string json_bool(bool value) { return value ? "true" : "false"; }

std::string json_string(std::string_view text) {
    // The length is passed explicitly, so a NUL byte inside text is written escaped instead of
    // ending the string.
    return write_json([&](Writer& w) { w.String(text.data(), static_cast<unsigned>(text.size())); });
}

std::string to_json(const AppStateData& state) { return write_state_json(state, JsonLayout::Compact); }

std::string to_json(const ShortcutInfo& info) {
    using json_detail::key;
    using json_detail::text;
    return write_json([&](Writer& w) {
        w.StartObject();
        key(w, "name"); text(w, info.name);
        key(w, "originalShortcutPath"); text(w, info.originalShortcutPath);
        key(w, "targetPath"); text(w, info.targetPath);
        key(w, "arguments"); text(w, info.arguments);
        key(w, "workingDirectory"); text(w, info.workingDirectory);
        key(w, "iconPath"); text(w, info.iconPath);
        // iconIndex is the only member of this record written as a JSON number.
        key(w, "iconIndex"); w.Int(info.iconIndex);
        key(w, "iconDataUrl"); text(w, info.iconDataUrl);
        key(w, "description"); text(w, info.description);
        key(w, "hotkey"); text(w, info.hotkey);
        key(w, "showCommand"); text(w, info.showCommand);
        // The member is written only when the optional holds a value, so a held empty text still
        // appears as "".
        if (info.downloadedFrom) {
            key(w, "downloadedFrom"); text(w, *info.downloadedFrom);
        }
        w.EndObject();
    });
}

std::string to_json(const DeleteResult& result) {
    using json_detail::key;
    return write_json([&](Writer& w) {
        w.StartObject();
        key(w, "deleted"); w.Bool(result.deleted);
        key(w, "message"); json_detail::text(w, result.message);
        w.EndObject();
    });
}

std::string to_json(const LaunchResult& result) {
    using json_detail::key;
    return write_json([&](Writer& w) {
        w.StartObject();
        key(w, "launched"); w.Bool(result.launched);
        key(w, "warning"); json_detail::text(w, result.warning);
        // consentScheme and handler are written together or not at all, keyed only on
        // consentScheme. For example, an empty scheme gives just launched and warning, whatever
        // handler holds.
        if (!result.consentScheme.empty()) {
            key(w, "consentScheme"); json_detail::text(w, result.consentScheme);
            key(w, "handler"); json_detail::text(w, result.handler);
        }
        w.EndObject();
    });
}

std::string to_json(const DockResult& result) {
    using json_detail::key;
    return write_json([&](Writer& w) {
        w.StartObject();
        key(w, "docked"); w.Bool(result.docked);
        key(w, "position"); json_detail::text(w, result.position);
        w.EndObject();
    });
}

// For example, kind "drop" with paths {"a"} gives {"event":"drag","kind":"drop","paths":["a"]},
// and no paths give "paths":[].
std::string drag_event_json(std::string_view kind, const std::vector<std::string>& paths) {
    return write_json([&](Writer& w) {
        w.StartObject();
        w.Key("event");
        w.String("drag");
        w.Key("kind");
        w.String(kind.data(), static_cast<unsigned>(kind.size()));
        w.Key("paths");
        w.StartArray();
        for (const std::string& p : paths) w.String(p.data(), static_cast<unsigned>(p.size()));
        w.EndArray();
        w.EndObject();
    });
}

}  // namespace velkaro
