#pragma once
// What the user launches: the times of each entry's recent launches, kept in
// a small file of its own beside the state file, so that a launch never
// rewrites the library (with its icons, megabytes). The page ranks its
// search with it; nothing else depends on it, so a file that can't be read
// or written costs the ranking its history and nothing more.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/result.hpp"

namespace velkaro {

class StateStore;

inline constexpr const char* kUsageFileName = "usage.json";
// Bounds that keep the file small whatever the library: the most entries
// remembered (the longest unused go first), launches kept per entry (older
// ones weigh little after weeks), the longest id remembered, and the
// largest file read (the bounds above write well under it).
inline constexpr std::size_t kMaxUsageEntries = 2000;
inline constexpr std::size_t kMaxLaunchesPerEntry = 16;
inline constexpr std::size_t kMaxUsageIdBytes = 256;
inline constexpr std::size_t kMaxUsageFileBytes = 2u << 20;

struct EntryUsage {
    std::string id;
    // Seconds since 1970 (UTC), oldest first.
    std::vector<std::int64_t> times;
    bool operator==(const EntryUsage&) const = default;
};

// The entries in the order of their last launch, the latest last.
struct Usage {
    std::vector<EntryUsage> entries;
    bool operator==(const Usage&) const = default;
};

// The file's text: {"launches":[{"id":"...","times":[1765700000,...]},...]}.
std::string usage_json(const Usage& usage);
// The file's text read back; anything else is refused with a reason (for
// the diagnostics, not for the user).
Result<Usage> parse_usage(std::string_view text);
// One launch of the entry at the time now, within the bounds.
void add_launch(Usage& usage, std::string_view id, std::int64_t now);
// Leaves out the entries whose ids are not in ids; true when any went.
bool keep_only(Usage& usage, const std::vector<std::string>& ids);

// The usage file of a store's folder.
class UsageFile {
public:
    explicit UsageFile(const StateStore& store) : store_(store) {}
    // The usage as stored; nothing when there is no file or it can't be
    // read, which is then said on the diagnostics stream (stderr): the next
    // launch writes a sound file over it.
    Usage load() const;
    // Adds a launch now and writes the file atomically.
    Status record_launch(std::string_view id) const;
    Status record_launch(std::string_view id, std::int64_t now) const;
    // Forgets the usage of every entry not in ids (removed, cleared, or a
    // library imported in place of this one); writes only when that changed
    // anything.
    Status forget_all_but(const std::vector<std::string>& ids) const;

private:
    Status save(const Usage& usage) const;
    const StateStore& store_;
};

}  // namespace velkaro
