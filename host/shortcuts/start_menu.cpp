/*
 * Walks the Start menu folders depth first and gathers one entry per app they list. One Walk
 * serves every root in turn, so its counts, stop record and seen keys are shared across roots, and
 * an app found under an earlier root wins. folder sorts each folder by name, recurses into
 * subfolders and passes shortcut files to take, which reads and deduplicates them; listing then
 * moves the results out.
 */
#include "host/shortcuts/start_menu.hpp"

#include <algorithm>
#include <unordered_set>

#include "host/shortcuts/path_rules.hpp"
#include "host/system/files.hpp"

namespace velkaro {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The same app in two menus: target paths are compared as the page compares
// them for duplicates, without regard to case; arguments exactly.
std::string app_key(const ShortcutInfo& info) {
    std::string key;
    key.reserve(info.targetPath.size() + info.arguments.size() + 1);
    // "C:/Apps/X.exe" with "-v" gives "c:\apps\x.exe", a NUL, then "-v"; the NUL keeps target and
    // arguments apart.
    for (char c : info.targetPath) key.push_back(c == '/' ? '\\' : ascii_lower(c));
    key.push_back('\0');
    key.append(info.arguments);
    return key;
}

class Walk {
public:
    Walk(const ShortcutReading& read, const StartMenuLimits& limits) : read_(read), limits_(limits) {}

    void folder(const std::string& path, const std::string& id_prefix, std::size_t depth) {
        auto items = list_folder(path);
        if (!items) return;
        std::sort(items->begin(), items->end(),
                  [](const FolderItem& a, const FolderItem& b) { return a.name < b.name; });
        for (const FolderItem& item : *items) {
            // Checked before counting, so once the bound is hit, each later loop (parents, later
            // roots) returns at its first name.
            if (names_ >= limits_.max_names) {
                stop(false);
                return;
            }
            ++names_;
            const std::string full = join_path(path, item.name);
            if (item.kind == EntryKind::Directory) {
                // Roots have depth 0, so folders up to max_depth below a root are entered; a
                // deeper one is skipped and makes the count inexact.
                if (depth < limits_.max_depth)
                    folder(full, id_prefix + item.name + "-", depth + 1);
                else
                    stop(false);
            } else if (item.kind == EntryKind::File && (has_lnk_extension(item.name) || has_url_extension(item.name) ||
                                                        has_desktop_entry_extension(item.name))) {
                // The first file of a desktop-file ID takes it, whatever its reading says.
                if (has_desktop_entry_extension(item.name) && !seen_.insert("\x01" + id_prefix + item.name).second)
                    continue;
                // Beyond this bound files are only counted, never read.
                if (read_count_ >= limits_.max_shortcuts) {
                    stop(true);
                    ++stopped_->left_out;
                    continue;
                }
                ++read_count_;
                take(full, item.name);
            }
        }
    }

    StartMenuListing listing() && { return {std::move(apps_), stopped_}; }

private:
    void stop(bool exact) {
        // The first stop starts exact; any inexact cause clears that for good.
        if (!stopped_) stopped_ = StartMenuStop{};
        if (!exact) stopped_->exact = false;
    }

    void take(const std::string& path, const std::string& name) {
        auto info = read_(path);
        if (!info) return;
        // A reading that fails still used up one of max_shortcuts.
        if (!has_desktop_entry_extension(name) && !seen_.insert(app_key(*info)).second) return;
        apps_.push_back({std::move(info->name), path, std::move(info->targetPath), std::move(info->arguments),
                         std::move(info->iconPath), info->iconIndex});
    }

    const ShortcutReading& read_;
    const StartMenuLimits& limits_;
    std::size_t names_ = 0;
    std::size_t read_count_ = 0;
    std::optional<StartMenuStop> stopped_;
    std::unordered_set<std::string> seen_;
    std::vector<StartMenuApp> apps_;
};

}  // namespace

StartMenuListing collect_start_menu_apps(const std::vector<std::string>& roots, const ShortcutReading& read,
                                         const StartMenuLimits& limits) {
    Walk walk(read, limits);
    for (const std::string& root : roots) walk.folder(root, "", 0);
    return std::move(walk).listing();
}

}  // namespace velkaro
