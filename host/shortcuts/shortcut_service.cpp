#include "host/shortcuts/shortcut_service.hpp"

#include "host/shortcuts/download_mark.hpp"
#include "host/shortcuts/icon_source.hpp"
#include "host/shortcuts/path_rules.hpp"
#include "host/shortcuts/shortcut_platform.hpp"
#include "host/shortcuts/url_shortcut.hpp"
#include "host/state/state_file.hpp"
#include "host/system/files.hpp"
#include "host/system/os_error.hpp"
#include "host/system/remove_file.hpp"
#include "host/system/utf.hpp"
#include "i18n/host/catalog.hpp"

namespace velkaro {
namespace {

// An entry that can't be examined counts as missing.
bool entry_present(const std::string& path) {
    auto kind = entry_kind(path);
    return kind && *kind != EntryKind::Missing;
}

bool blank(std::string_view s) { return trim_white_space(s).empty(); }

// File and process calls take NUL-terminated texts: a path cut at a NUL
// names another file than the one checked (victim\0.lnk passes the .lnk
// test and removes victim), and an argument cut there says something else.
bool holds_nul(std::initializer_list<std::string_view> texts) {
    for (std::string_view t : texts)
        if (t.find('\0') != std::string_view::npos) return true;
    return false;
}

bool is_shortcut_file(std::string_view path) { return has_lnk_extension(path) || has_url_extension(path); }

// What can be read into an entry: besides the shortcut files, a desktop
// application entry where the desktop has them. Only the shortcut files are
// ever deleted.
bool is_readable_shortcut(std::string_view path) { return is_shortcut_file(path) || has_desktop_entry_extension(path); }

// A stored target that is an address rather than a path: it has a scheme
// (a drive letter is none). One holding a NUL is neither; it is refused.
bool is_address(std::string_view target) { return !holds_nul({target}) && url_scheme(target).has_value(); }

// The refusal of an address that may not be opened. It names the scheme, or
// the address when it has none, never at any length.
std::string refused_address(const std::string& url) {
    return localize_with("err.url_scheme", utf::excerpt(url_scheme(url).value_or(url)));
}

// The refusal of a text that cannot be a URL, quoted in part.
std::string invalid_address(const std::string& url) { return localize_with("err.url_invalid", utf::excerpt(url)); }

// The reading of an Internet shortcut without its icon.
Result<ShortcutInfo> read_url_shortcut_info(const std::string& path) {
    auto bytes = read_whole_file(path, kMaxUrlFileBytes);
    if (!bytes) return fail(localize_with("err.read_shortcut", bytes.error()));
    auto shortcut = read_url_shortcut({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()},
                                      system_code_page_to_utf8);
    if (!shortcut) return fail(localize_with("err.read_shortcut", shortcut.error()));
    if (!url_launch_allowed(shortcut->url, url_scheme_registered)) return fail(refused_address(shortcut->url));
    if (!url_for_handler(shortcut->url)) return fail(invalid_address(shortcut->url));
    return shortcut_info_from_url(path, *shortcut);
}

// The reading of either kind of shortcut file without its icon, which costs
// more than the rest together.
Result<ShortcutInfo> read_shortcut_info(const std::string& path) {
    if (holds_nul({path})) return fail(localize("err.path_nul"));
    if (!is_readable_shortcut(path)) return fail(localize("err.lnk_only"));
    if (!entry_present(path)) return fail(localize("msg.shortcut_gone"));
    if (has_url_extension(path)) return read_url_shortcut_info(path);
    if (has_desktop_entry_extension(path)) {
        auto entry = read_desktop_entry(path);
        if (!entry) return fail(entry.error());
        return *entry;
    }
    auto fields = read_shortcut_fields(path);
    if (!fields) return fail(localize_with("err.read_shortcut", fields.error()));
    return shortcut_info_from_fields(path, *fields);
}

}  // namespace

Result<ShortcutInfo> parse_shortcut(const std::string& path) {
    auto info = read_shortcut_info(path);
    if (!info) return fail(info.error());
    // An Internet shortcut's icon is only the named icon file: its address is
    // never taken for a path; nor is a desktop entry, which is no image.
    const std::string target =
        has_url_extension(path) || has_desktop_entry_extension(path) ? std::string() : info->targetPath;
    info->iconDataUrl = extract_icon_data_url(info->iconPath, target, info->iconIndex).value_or("");
    info->downloadedFrom = download_origin(path);
    return info;
}

StartMenuListing list_start_menu_apps(const std::function<bool()>& stopped) {
    return collect_start_menu_apps(start_menu_folders(), [&stopped](const std::string& path) -> std::optional<ShortcutInfo> {
        if (stopped && stopped()) return std::nullopt;
        auto info = read_shortcut_info(path);
        if (!info) return std::nullopt;
        return std::move(*info);
    });
}

Result<std::string> desktop_entry_command_line(const std::string& path) {
    if (holds_nul({path})) return fail(localize("err.path_nul"));
    if (!has_desktop_entry_extension(path)) return fail(localize("err.lnk_only"));
    auto command = desktop_entry_command(path);
    if (!command) return fail(command.error());
    return *command;
}

Result<std::string> extract_icon_data_url(const std::string& icon_path, const std::string& target_path,
                                          std::int32_t icon_index) {
    if (holds_nul({icon_path, target_path})) return fail(localize("err.path_nul"));
    for (const auto& candidate : icon_candidates(icon_path, target_path, icon_index)) {
        if (auto url = candidate_icon_data_url(candidate)) return *url;
    }
    return fail(localize("err.icon"));
}

Result<DeleteResult> delete_shortcut_file(const std::string& path, const std::string& expected_path) {
    if (holds_nul({path, expected_path})) return fail(localize("err.path_nul"));
    if (!is_shortcut_file(path) || !is_shortcut_file(expected_path)) return fail(localize("err.lnk_only"));
    if (!same_shortcut_path(path, expected_path)) return fail(localize("err.delete_path_mismatch"));
    auto kind = entry_kind(path);
    if (!kind || *kind == EntryKind::Missing) return DeleteResult{false, localize("msg.shortcut_gone")};
    if (*kind == EntryKind::Directory) return fail(localize("err.is_dir"));
    auto removed = remove_file(path);
    if (removed) return DeleteResult{true, localize("msg.shortcut_deleted")};
    if (removed.error().access_denied) return DeleteResult{false, localize("msg.delete_denied")};
    return DeleteResult{false, localize_with("msg.delete_failed", os_error_text(removed.error().code))};
}

namespace {

// The entry's target, and its working folder when it exists (else the
// warning that it was left out).
struct LaunchPlan {
    ShortcutRecord record;
    std::optional<std::string> folder;
    std::string warning;
};

Result<LaunchPlan> plan_launch(ShortcutRecord record) {
    if (holds_nul({record.targetPath, record.arguments, record.workingDirectory}))
        return fail(localize("err.path_nul"));
    if (!entry_present(record.targetPath)) return fail(localize("err.target_missing"));
    LaunchPlan plan{std::move(record), std::nullopt, {}};
    const std::string& w = plan.record.workingDirectory;
    if (!blank(w)) {
        if (entry_present(w))
            plan.folder = w;
        else
            plan.warning = localize("warn.workdir_missing");
    }
    return plan;
}

Result<LaunchPlan> plan_launch(const StateStore& store, std::string_view shortcut_id) {
    auto record = store.find_shortcut(shortcut_id);
    if (!record) return fail(record.error());
    return plan_launch(std::move(*record));
}

// An address goes to its scheme's handler only as a URL, and only when the
// scheme may be opened: at once, or once the user allowed it.
Result<LaunchResult> launch_address(const StateStore& store, const std::string& url, std::string_view allowed_once) {
    const std::string scheme = url_scheme(url).value_or("");
    auto state = store.load_state();
    if (!state) return fail(state.error());
    const SchemeConsent consent =
        scheme_consent(scheme, state->settings.allowedSchemes, allowed_once, url_scheme_registered);
    if (consent == SchemeConsent::Refused) return fail(refused_address(url));
    // Checked before the user is asked: what cannot be opened is not offered.
    const auto encoded = url_for_handler(url);
    if (!encoded) return fail(invalid_address(url));
    if (consent == SchemeConsent::NoHandler) return fail(localize_with("err.url_no_handler", scheme));
    if (consent == SchemeConsent::Ask) {
        LaunchResult ask;
        ask.consentScheme = scheme;
        ask.handler = url_scheme_handler_name(scheme);
        return ask;
    }
    auto opened = open_url(*encoded);
    if (!opened) return fail(opened.error());
    return LaunchResult{true, ""};
}

}  // namespace

Result<LaunchResult> launch_shortcut(const StateStore& store, std::string_view shortcut_id,
                                     std::string_view allowed_once) {
    auto record = store.find_shortcut(shortcut_id);
    if (!record) return fail(record.error());
    if (is_address(record->targetPath)) return launch_address(store, record->targetPath, allowed_once);
    auto plan = plan_launch(std::move(*record));
    if (!plan) return fail(plan.error());
    auto started = launch_target(plan->record.targetPath, plan->record.arguments, plan->folder);
    if (!started) return fail(started.error());
    return LaunchResult{true, plan->warning};
}

Result<LaunchResult> launch_shortcut_as_administrator(const StateStore& store, std::string_view shortcut_id) {
    auto plan = plan_launch(store, shortcut_id);
    if (!plan) return fail(plan.error());
    auto started = launch_target_elevated(plan->record.targetPath, plan->record.arguments, plan->folder);
    if (!started) return fail(started.error());
    // Declined at the prompt: nothing started and nothing to warn about.
    if (!*started) return LaunchResult{false, ""};
    return LaunchResult{true, plan->warning};
}

Status open_target_folder(const StateStore& store, std::string_view shortcut_id) {
    auto record = store.find_shortcut(shortcut_id);
    if (!record) return fail(record.error());
    // An address lies in no folder: its place is the Internet shortcut it
    // came from, as the system's own file location shows for one.
    const std::string& place = is_address(record->targetPath) ? record->originalShortcutPath : record->targetPath;
    if (holds_nul({place})) return fail(localize("err.path_nul"));
    return open_location(place);
}

Status set_launch_at_startup(bool enabled) { return apply_launch_at_startup(enabled); }

AppStateData first_state_as_installed() {
    AppStateData state = default_state();
    // Not knowing shows the default; the user's next choice applies either way.
    state.settings.launchAtStartup = launch_at_startup_registered().value_or(false);
    return state;
}

}  // namespace velkaro
