#include "host/app/page_library.hpp"

#include <utility>

#include "host/app/state_recovery.hpp"
#include "host/state/content_hash.hpp"
#include "host/state/timestamp.hpp"
#include "i18n/host/catalog.hpp"

namespace velkaro {
namespace {

// A save gives up after the file changed under it this many times in a row.
constexpr int kSaveAttempts = 3;

}  // namespace

Result<std::optional<PageLibrary::Current>> PageLibrary::read_current(const std::string& path) {
    Result<std::optional<FileStamp>> before = file_stamp(path);
    if (!before) return fail(localize_with("err.read_config", before.error()));
    if (!*before) return std::optional<Current>();
    Result<std::string> text = store_.read_text(path);
    if (!text) {
        // Gone while it was opened: nothing there, as far as a save is concerned.
        if (Result<std::optional<FileStamp>> again = file_stamp(path); again && !*again) return std::optional<Current>();
        return fail(localize_with("err.read_config", text.error()));
    }
    Current current;
    current.version.hash = ContentHash::of(*text);
    // The stamp counts only when the same file stood there before and after
    // the reading; otherwise the text may be of another version than it.
    if (Result<std::optional<FileStamp>> after = file_stamp(path); after && *after && **after == **before)
        current.version.stamp = **before;
    current.text = std::move(*text);
    return std::optional<Current>(std::move(current));
}

Result<AppStateData> PageLibrary::load() {
    Result<std::string> path = store_.state_file_path();
    if (!path) return fail(path.error());
    Result<std::optional<Current>> current = read_current(*path);
    if (!current) return fail(current.error());
    if (!*current) {
        // A first start: load_state writes the default state.
        Result<AppStateData> made = store_.load_state();
        if (made) adopt_current();
        return made;
    }
    Result<AppStateData> state = store_.parse_text((*current)->text);
    if (state) seen_ = (*current)->version;
    return state;
}

void PageLibrary::adopt_current() {
    Result<std::string> path = store_.state_file_path();
    if (!path) return;
    if (Result<std::optional<Current>> current = read_current(*path); current && *current) seen_ = (*current)->version;
}

bool PageLibrary::changed_outside() {
    if (!seen_) return false;
    Result<std::string> path = store_.state_file_path();
    if (!path) return false;
    Result<std::optional<FileStamp>> stamp = file_stamp(*path);
    if (!stamp || !*stamp) return false;
    if (seen_->stamp && **stamp == *seen_->stamp) return false;
    Result<std::optional<Current>> current = read_current(*path);
    if (!current || !*current) return false;
    if ((*current)->version.hash != seen_->hash) return true;
    // The same bytes touched, or put back by a sync client: the new stamp
    // spares the next look a reading.
    if ((*current)->version.stamp) seen_->stamp = (*current)->version.stamp;
    return false;
}

Result<PageSave> PageLibrary::save(const StateArgument& state) {
    Result<std::string> path = store_.state_file_path();
    if (!path) return fail(path.error());

    for (int attempt = 0; attempt < kSaveAttempts; ++attempt) {
        PageSave result;
        // What must still stand at the name when the new file takes it.
        std::optional<FileStamp> expected;
        if (seen_) {
            Result<std::optional<FileStamp>> stamp = file_stamp(*path);
            if (!stamp) return fail(localize_with("err.save_config", stamp.error()));
            if (*stamp && seen_->stamp && **stamp == *seen_->stamp) {
                expected = **stamp;
            } else if (*stamp) {
                Result<std::optional<Current>> current = read_current(*path);
                if (!current) return fail(current.error());
                if (!*current || !(*current)->version.stamp) continue;  // changing as we look
                const Current& now = **current;
                if (now.version.hash != seen_->hash) {
                    if (Result<AppStateData> theirs = store_.parse_text(now.text)) {
                        seen_ = now.version;
                        result.outcome = PageSave::Outcome::ChangedOutside;
                        result.theirs = std::move(*theirs);
                        return result;
                    }
                    // Cut short while it was synced, or broken: what it holds
                    // is kept beside it as read, before anything replaces it.
                    Result<std::string> kept = unreadable_state_name(*path, rfc3339_utc_now());
                    if (!kept) return fail(localize_with("err.save_config", kept.error()));
                    if (Status copied = create_file_atomically(*kept, [&](const ByteSink& sink) { return sink(now.text); });
                        !copied)
                        return fail(localize_with("err.save_config", copied.error()));
                    result.outcome = PageSave::Outcome::SavedKeepingAside;
                    result.kept_as = *kept;
                }
                expected = now.version.stamp;
            }
            // No file at all: nothing to lose; none may appear meanwhile.
        }

        ContentHash hash;
        std::optional<FileStamp> written;
        bool raced = false;
        const auto check = [&](const std::string& temporary) -> Status {
            if (seen_) {
                Result<std::optional<FileStamp>> now = file_stamp(*path);
                if (!now || *now != expected) {
                    raced = true;
                    return fail(localize("err.library_changing"));
                }
            }
            if (Result<std::optional<FileStamp>> stamp = file_stamp(temporary); stamp && *stamp) written = **stamp;
            return {};
        };
        Status saved = store_.save_state(state, check, [&](std::string_view piece) -> Status {
            hash.add(piece);
            return {};
        });
        if (!saved) {
            if (raced) continue;
            return fail(saved.error());
        }
        seen_ = LibraryVersion{written, hash.value()};
        return result;
    }
    return fail(localize_with("err.save_config", localize("err.library_changing")));
}

}  // namespace velkaro
