#pragma once
// The stored state and the records that travel over the bridge. Members are
// declared in the order in which they are written.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/state/hot_key.hpp"

namespace velkaro {

inline constexpr std::string_view kDefaultTheme = "system";

struct ShortcutRecord {
    std::string id;
    std::string name;
    std::string originalShortcutPath;
    std::string targetPath;
    std::string arguments;
    std::string workingDirectory;
    std::string iconPath;
    std::int32_t iconIndex = 0;
    std::string iconDataUrl;
    std::string groupId;
    bool isFavorite = false;
    std::int32_t sortOrder = 0;
    std::string remark;
    std::string description;
    std::string hotkey;
    std::string showCommand;
    std::string createdAt;
    std::string updatedAt;

    bool operator==(const ShortcutRecord&) const = default;
};

struct GroupRecord {
    std::string id;
    std::string name;
    std::int32_t sortOrder = 0;
    std::string createdAt;
    std::string updatedAt;

    bool operator==(const GroupRecord&) const = default;
};

struct Settings {
    bool autoDeleteDesktopShortcut = true;
    bool autoHideWhenDocked = true;
    bool alwaysOnTop = false;
    bool launchAtStartup = false;
    bool hideAfterLaunch = false;
    bool showGroupBar = true;
    std::string dockPosition = "none";
    bool isPinned = false;
    std::int32_t windowWidth = 420;
    std::int32_t windowHeight = 640;
    std::string language = "system";
    // The global hot key, optional in the file and written only when it is
    // not the default: a library that never changed it keeps the file it had.
    // A member of the settings rather than a file of its own, so that the
    // preferences keep one atomic save and one recovery path with the rest.
    std::string globalHotKey = std::string(kDefaultGlobalHotKey);
    // "system", "light" or "dark"; optional and written only when not the
    // default, like the hot key. A value a later version added is kept as it
    // stands and written back; the page shows the system's theme for it.
    std::string theme = std::string(kDefaultTheme);
    // The URL schemes whose addresses open without asking first, as the user
    // allowed them ("Always allow steam: links"), in lower case, each once
    // (allowed_schemes.hpp); optional and written only when not empty.
    std::vector<std::string> allowedSchemes;

    bool operator==(const Settings&) const = default;
};

struct AppStateData {
    std::vector<ShortcutRecord> shortcuts;
    std::vector<GroupRecord> groups;
    Settings settings;

    bool operator==(const AppStateData&) const = default;
};

// The same state with every text where a request holds it (or decoded
// beside it), valid while the request is handled: a save writes it without
// making a record of its own. Members as in the records above; bit i of
// written is set when the text of member i stands as the file writes it,
// escapes and all, rather than decoded.
struct ShortcutView {
    std::string_view id;
    std::string_view name;
    std::string_view originalShortcutPath;
    std::string_view targetPath;
    std::string_view arguments;
    std::string_view workingDirectory;
    std::string_view iconPath;
    std::int32_t iconIndex = 0;
    std::string_view iconDataUrl;
    std::string_view groupId;
    bool isFavorite = false;
    std::int32_t sortOrder = 0;
    std::string_view remark;
    std::string_view description;
    std::string_view hotkey;
    std::string_view showCommand;
    std::string_view createdAt;
    std::string_view updatedAt;
    std::uint32_t written = 0;
};

struct GroupView {
    std::string_view id;
    std::string_view name;
    std::int32_t sortOrder = 0;
    std::string_view createdAt;
    std::string_view updatedAt;
    std::uint32_t written = 0;
};

struct SettingsView {
    bool autoDeleteDesktopShortcut = true;
    bool autoHideWhenDocked = true;
    bool alwaysOnTop = false;
    bool launchAtStartup = false;
    bool hideAfterLaunch = false;
    bool showGroupBar = true;
    std::string_view dockPosition = "none";
    bool isPinned = false;
    std::int32_t windowWidth = 420;
    std::int32_t windowHeight = 640;
    std::string_view language = "system";
    std::string_view globalHotKey = kDefaultGlobalHotKey;
    std::string_view theme = kDefaultTheme;
    // Checked to be schemes, which no escape can stand for: each stands as
    // written, and written has no bit for them.
    std::vector<std::string_view> allowedSchemes;
    std::uint32_t written = 0;
};

struct StateView {
    std::vector<ShortcutView> shortcuts;
    std::vector<GroupView> groups;
    SettingsView settings;
};

// A state read from a request to save it, in one of two forms. Read by the
// quick reader (the usual case): view, every text in the request. Read by
// the general one: state, whose icon texts, most of its bytes, are not
// copied when they hold no escape: iconTexts[i], when not empty, is the text
// of shortcuts[i].iconDataUrl (then empty) where it stands in the request.
// Either is valid while the request is handled.
struct StateArgument {
    AppStateData state;
    std::vector<std::string_view> iconTexts;
    std::optional<StateView> view;

    // The state with every text in its record, for anything else than
    // writing it.
    AppStateData& whole();
    // The entries' ids, decoded, in either form.
    std::vector<std::string> shortcut_ids() const;
};

// What a .lnk file yields: eleven of the members of ShortcutRecord.
struct ShortcutInfo {
    std::string name;
    std::string originalShortcutPath;
    std::string targetPath;
    std::string arguments;
    std::string workingDirectory;
    std::string iconPath;
    std::int32_t iconIndex = 0;
    std::string iconDataUrl;
    std::string description;
    std::string hotkey;
    std::string showCommand = "normal";
    // Where the file was downloaded from, when it carries the mark browsers
    // leave (empty: marked, origin unknown). Only the page's question uses
    // it; no entry stores it.
    std::optional<std::string> downloadedFrom;

    bool operator==(const ShortcutInfo&) const = default;
};

struct DeleteResult {
    bool deleted = false;
    std::string message;
};

struct LaunchResult {
    bool launched = false;
    std::string warning;
    // Set when nothing was started because the address's scheme (lower case)
    // opens only once the user allowed it; handler names the program that
    // would open it (empty when the system names none). Written only then.
    std::string consentScheme;
    std::string handler;
};

struct DockResult {
    bool docked = false;
    std::string position = "none";
};

}  // namespace velkaro
