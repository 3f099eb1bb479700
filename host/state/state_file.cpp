/*
 * Locates, loads, saves and cleans up the state file for StateStore. Paths come from
 * resolve_folder_, whose folder is created on each request. load_state saves first_state_ when the
 * file is missing, else reads bounded text and parses it. Every save streams write_state_json into
 * a sink through replace_file_atomically or create_file_atomically, with failures wrapped in a
 * localized message.
 */
#include "host/state/state_file.hpp"

#include "host/state/state_json.hpp"
#include "host/state/state_writer.hpp"
#include "host/state/timestamp.hpp"
#include "host/state/usage_file.hpp"
#include "host/system/files.hpp"
#include "i18n/host/catalog.hpp"

namespace velkaro {

// Both groups get the same timestamp and sort orders 10 and 20; names come from the catalog at
// call time.
AppStateData default_state() {
    const std::string now = rfc3339_utc_now();
    AppStateData state;
    state.groups.push_back(GroupRecord{"group-common", localize("group.common"), 10, now, now});
    state.groups.push_back(GroupRecord{"group-ungrouped", localize("group.ungrouped"), 20, now, now});
    return state;
}

Result<std::string> StateStore::state_file_path() const { return beside_state_file(kStateFileName); }

// The folder is created on every call, so a folder removed while running is recreated before the
// join.
Result<std::string> StateStore::beside_state_file(std::string_view name) const {
    Result<std::string> folder = resolve_folder_();
    if (!folder) return fail(localize_with("err.app_data", folder.error()));
    if (Status made = create_directories(*folder); !made) return fail(localize_with("err.app_data", made.error()));
    return join_path(*folder, name);
}

Result<AppStateData> StateStore::load_state() const {
    Result<std::string> path = state_file_path();
    if (!path) return fail(path.error());

    Result<EntryKind> kind = entry_kind(*path);
    if (!kind) return fail(localize_with("err.read_config", kind.error()));
    // A missing file is written before it is returned, and a failed save fails the load; any other
    // kind is read as a file.
    if (*kind == EntryKind::Missing) {
        AppStateData state = first_state_();
        if (Status saved = save_state(state); !saved) return fail(saved.error());
        return state;
    }

    Result<std::string> text = read_text(*path);
    if (!text) return fail(localize_with("err.read_config", text.error()));
    return parse_text(*text);
}

Result<AppStateData> StateStore::parse_text(const std::string& text) const {
    // UTF-8 is checked before parsing so that encoding damage and format errors get different
    // messages.
    if (Status utf8 = validate_utf8(text); !utf8) return fail(localize_with("err.read_config", utf8.error()));
    Result<AppStateData> state = parse_state_document(text);
    if (!state) return fail(localize_with("err.config_format", state.error()));
    return state;
}

Result<std::string> StateStore::read_text(const std::string& path) const {
    return read_whole_file(path, kMaxStateFileBytes);
}

namespace {

using AtomicSave = Status (*)(const std::string&, const std::function<Status(const ByteSink&)>&);

// The path comes in as a Result so that a path failure passes its already localized error on
// unchanged.
Status save_with(AtomicSave save, const Result<std::string>& path, const std::function<Status(const ByteSink&)>& fill) {
    if (!path) return fail(path.error());
    if (Status written = save(*path, fill); !written) return fail(localize_with("err.save_config", written.error()));
    return {};
}

}  // namespace

Status StateStore::save_state(const AppStateData& state, std::span<const std::string_view> icon_texts) const {
    return save_with(replace_file_atomically, state_file_path(), [&](const ByteSink& sink) {
        return write_state_json(state, icon_texts, JsonLayout::Indented, sink);
    });
}

Status StateStore::save_state(const StateArgument& state) const {
    return save_with(replace_file_atomically, state_file_path(),
                     [&](const ByteSink& sink) { return write_state_json(state, JsonLayout::Indented, sink); });
}

Status StateStore::save_state(const StateArgument& state, const BeforeRename& before_rename,
                              const ByteSink& tap) const {
    Result<std::string> path = state_file_path();
    if (!path) return fail(path.error());
    const auto fill = [&](const ByteSink& sink) {
        return write_state_json(state, JsonLayout::Indented, [&](std::string_view piece) -> Status {
            // tap sees every piece before the file's sink receives it; only the sink's status
            // decides the result.
            tap(piece);
            return sink(piece);
        });
    };
    if (Status written = replace_file_atomically(*path, fill, before_rename); !written)
        return fail(localize_with("err.save_config", written.error()));
    return {};
}

Status StateStore::save_new_state(const StateArgument& state) const {
    return save_with(create_file_atomically, state_file_path(),
                     [&](const ByteSink& sink) { return write_state_json(state, JsonLayout::Indented, sink); });
}

Result<std::size_t> StateStore::remove_stale_temporaries() const {
    Result<std::string> path = state_file_path();
    if (!path) return fail(path.error());
    Result<std::size_t> removed = velkaro::remove_stale_temporaries(*path);
    // A failure on the state file stops here; a failure to resolve the usage path only counts as
    // none removed.
    if (!removed) return removed;
    // The usage file beside it is saved the same way.
    Result<std::string> usage = beside_state_file(kUsageFileName);
    Result<std::size_t> more = usage ? velkaro::remove_stale_temporaries(*usage) : Result<std::size_t>(0);
    return *removed + more.value_or(0);
}

// Loads the whole state on each call and returns the first record whose id matches.
Result<ShortcutRecord> StateStore::find_shortcut(std::string_view id) const {
    Result<AppStateData> state = load_state();
    if (!state) return fail(state.error());
    for (ShortcutRecord& r : state->shortcuts)
        if (r.id == id) return std::move(r);
    return fail(localize("err.record_missing"));
}

}  // namespace velkaro
