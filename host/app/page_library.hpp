#pragma once
// The library as the page knows it. The host remembers which version of the
// state file the page last loaded or saved, and writes only over that
// version: a file that another machine's sync client, a restored backup or
// another program replaced meanwhile is never written over unseen. The page
// gets the version now on disk instead, merges, and saves again.
#include <cstdint>
#include <optional>
#include <string>

#include "host/core/result.hpp"
#include "host/state/state_file.hpp"
#include "host/system/files.hpp"

namespace velkaro {

struct LibraryVersion {
    // Nothing when the file changed while it was read: then only the hash
    // tells.
    std::optional<FileStamp> stamp;
    std::uint64_t hash = 0;
};

struct PageSave {
    enum class Outcome {
        Saved,
        // Saved, after the file on disk (changed outside, unreadable) was
        // kept aside under kept_as.
        SavedKeepingAside,
        // Not saved: the file changed outside; theirs is what it holds now,
        // and now the version the page has seen.
        ChangedOutside,
    };
    Outcome outcome = Outcome::Saved;
    std::string kept_as;
    AppStateData theirs;
};

class PageLibrary {
public:
    explicit PageLibrary(StateStore& store) : store_(store) {}

    // load_state, remembering the version read.
    Result<AppStateData> load();
    // A save over the version last loaded or saved (any version before the
    // first load: a host that never showed the library to a page).
    Result<PageSave> save(const StateArgument& state);
    // The file was written by other means on the page's behalf (a recovery):
    // its version now is the page's.
    void adopt_current();
    // Whether the file now differs from the version the page has seen (a
    // file that vanished counts as unchanged: there is nothing to merge).
    bool changed_outside();

    const std::optional<LibraryVersion>& seen() const { return seen_; }

private:
    // The version at path now, with the text read; nothing when there is no
    // file.
    struct Current {
        LibraryVersion version;
        std::string text;
    };
    Result<std::optional<Current>> read_current(const std::string& path);

    StateStore& store_;
    std::optional<LibraryVersion> seen_;
};

}  // namespace velkaro
