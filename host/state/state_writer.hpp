#pragma once
// Writes the state's JSON events in declaration order to any rapidjson
// writer: the pretty one makes the state file, the compact one the answers.
#include <cstddef>
#include <string>
#include <string_view>

#include "host/state/records.hpp"

namespace velkaro::json_detail {

template <class Writer>
void text(Writer& w, const std::string& s) {
    w.String(s.data(), static_cast<unsigned>(s.size()));
}

template <class Writer>
void key(Writer& w, std::string_view k) {
    w.Key(k.data(), static_cast<unsigned>(k.size()));
}

}  // namespace velkaro::json_detail

namespace velkaro {

// About the size of the state's JSON text, so that the writer's buffer is
// allocated once instead of growing (and copying) itself many times over.
inline std::size_t estimated_json_size(const AppStateData& state) {
    std::size_t size = 1024;
    for (const ShortcutRecord& r : state.shortcuts) {
        size += 640 + r.id.size() + r.name.size() + r.originalShortcutPath.size() + r.targetPath.size() +
                r.arguments.size() + r.workingDirectory.size() + r.iconPath.size() + r.iconDataUrl.size() +
                r.groupId.size() + r.remark.size() + r.description.size() + r.hotkey.size() + r.showCommand.size() +
                r.createdAt.size() + r.updatedAt.size();
    }
    for (const GroupRecord& g : state.groups) size += 160 + g.id.size() + g.name.size() + g.createdAt.size() + g.updatedAt.size();
    return size + state.settings.dockPosition.size() + state.settings.language.size();
}

template <class Writer>
void write_state(Writer& w, const AppStateData& state) {
    using json_detail::key;
    using json_detail::text;
    w.StartObject();
    key(w, "shortcuts");
    w.StartArray();
    for (const ShortcutRecord& r : state.shortcuts) {
        w.StartObject();
        key(w, "id"); text(w, r.id);
        key(w, "name"); text(w, r.name);
        key(w, "originalShortcutPath"); text(w, r.originalShortcutPath);
        key(w, "targetPath"); text(w, r.targetPath);
        key(w, "arguments"); text(w, r.arguments);
        key(w, "workingDirectory"); text(w, r.workingDirectory);
        key(w, "iconPath"); text(w, r.iconPath);
        key(w, "iconIndex"); w.Int(r.iconIndex);
        key(w, "iconDataUrl"); text(w, r.iconDataUrl);
        key(w, "groupId"); text(w, r.groupId);
        key(w, "isFavorite"); w.Bool(r.isFavorite);
        key(w, "sortOrder"); w.Int(r.sortOrder);
        key(w, "remark"); text(w, r.remark);
        key(w, "description"); text(w, r.description);
        key(w, "hotkey"); text(w, r.hotkey);
        key(w, "showCommand"); text(w, r.showCommand);
        key(w, "createdAt"); text(w, r.createdAt);
        key(w, "updatedAt"); text(w, r.updatedAt);
        w.EndObject();
    }
    w.EndArray();
    key(w, "groups");
    w.StartArray();
    for (const GroupRecord& g : state.groups) {
        w.StartObject();
        key(w, "id"); text(w, g.id);
        key(w, "name"); text(w, g.name);
        key(w, "sortOrder"); w.Int(g.sortOrder);
        key(w, "createdAt"); text(w, g.createdAt);
        key(w, "updatedAt"); text(w, g.updatedAt);
        w.EndObject();
    }
    w.EndArray();
    const Settings& s = state.settings;
    key(w, "settings");
    w.StartObject();
    key(w, "autoDeleteDesktopShortcut"); w.Bool(s.autoDeleteDesktopShortcut);
    key(w, "autoHideWhenDocked"); w.Bool(s.autoHideWhenDocked);
    key(w, "alwaysOnTop"); w.Bool(s.alwaysOnTop);
    key(w, "launchAtStartup"); w.Bool(s.launchAtStartup);
    key(w, "hideAfterLaunch"); w.Bool(s.hideAfterLaunch);
    key(w, "showGroupBar"); w.Bool(s.showGroupBar);
    key(w, "dockPosition"); text(w, s.dockPosition);
    key(w, "isPinned"); w.Bool(s.isPinned);
    key(w, "windowWidth"); w.Int(s.windowWidth);
    key(w, "windowHeight"); w.Int(s.windowHeight);
    key(w, "language"); text(w, s.language);
    w.EndObject();
    w.EndObject();
}

}  // namespace velkaro
