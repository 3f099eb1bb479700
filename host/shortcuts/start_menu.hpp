#pragma once
// The apps of the Start menu: every shortcut under its folders, for the page
// to offer for adding without a file being dragged. Only read: nothing under
// the folders is ever changed.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/state/records.hpp"

namespace velkaro {

struct StartMenuApp {
    std::string name;
    std::string path;
    std::string targetPath;
    std::string arguments;
    std::string iconPath;
    std::int32_t iconIndex = 0;

    bool operator==(const StartMenuApp&) const = default;
};

// How far a walk goes, so that a folder made to be endless (deep, or with
// millions of names) costs a bounded time. What lies beyond is left out, and
// the listing says so.
struct StartMenuLimits {
    std::size_t max_depth = 8;          // folders below a root
    std::size_t max_names = 20000;      // names looked at in all
    std::size_t max_shortcuts = 2000;   // shortcut files read
};

// Why a listing is not the whole menu: once max_shortcuts files were read,
// the walk goes on only to count the shortcut files it leaves unread
// (exact); when it also ran into the bound of names or of depth, that count
// is only the least number left out.
struct StartMenuStop {
    std::size_t left_out = 0;
    bool exact = true;

    bool operator==(const StartMenuStop&) const = default;
};

struct StartMenuListing {
    std::vector<StartMenuApp> apps;
    std::optional<StartMenuStop> stopped;  // none: every entry was looked at
};

// The reading of one shortcut file without its icon; nothing when it can't
// be read or may not be launched.
using ShortcutReading = std::function<std::optional<ShortcutInfo>(const std::string& path)>;

// The shortcuts (.lnk and .url, and desktop entries where the reader takes
// them) under the roots, nested folders included, in
// the order of the roots and, within one, by name. Folders that can't be
// listed and files that can't be read are left out; an app whose target and
// arguments came already (the same app in the user's and all users' menu) is
// listed once. A desktop entry is known by its desktop-file ID (its path
// below the root, '/' turned into '-'): the first file of an ID decides,
// also when it is not shown, so a user's copy that hides itself hides the
// system's entry too, as menu editors intend.
StartMenuListing collect_start_menu_apps(const std::vector<std::string>& roots, const ShortcutReading& read,
                                                  const StartMenuLimits& limits = {});

}  // namespace velkaro
