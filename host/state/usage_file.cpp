/*
 * Reads and writes the usage file and keeps it within its bounds. record_launch and forget_all_but
 * each load the whole file, change the Usage in memory with add_launch or keep_only, and save it
 * whole by atomic replacement. load falls back to an empty Usage on any failure, so a broken file
 * is overwritten at the next save. add_launch keeps the entries ordered by last launch by moving
 * the launched entry to the end.
 */
#include "host/state/usage_file.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unordered_set>

#include <rapidjson/document.h>

#include "host/bridge/json_writer.hpp"
#include "host/state/state_file.hpp"
#include "host/state/state_json.hpp"
#include "host/system/files.hpp"

namespace velkaro {

std::string usage_json(const Usage& usage) {
    using json_detail::key;
    using json_detail::text;
    return write_json([&](JsonWriter& w) {
        w.StartObject();
        key(w, "launches");
        w.StartArray();
        for (const EntryUsage& e : usage.entries) {
            w.StartObject();
            key(w, "id"); text(w, e.id);
            key(w, "times");
            w.StartArray();
            for (std::int64_t t : e.times) w.Int64(t);
            w.EndArray();
            w.EndObject();
        }
        w.EndArray();
        w.EndObject();
    });
}

Result<Usage> parse_usage(std::string_view text) {
    // Size and UTF-8 are checked before rapidjson is given the text.
    if (text.size() > kMaxUsageFileBytes) return fail(std::string("too large"));
    if (Status utf8 = validate_utf8(text); !utf8) return fail(utf8.error());
    rapidjson::Document doc;
    // Nesting is fixed at three levels: the parser's own depth is never reached
    // by a file of this size that passes the shape checks below.
    doc.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(text.data(), text.size());
    if (doc.HasParseError()) return fail(std::string("not JSON"));
    if (!doc.IsObject() || !doc.HasMember("launches") || !doc["launches"].IsArray())
        return fail(std::string("no list of launches"));
    Usage usage;
    std::unordered_set<std::string> seen;
    for (const auto& item : doc["launches"].GetArray()) {
        if (!item.IsObject() || !item.HasMember("id") || !item["id"].IsString() || !item.HasMember("times") ||
            !item["times"].IsArray())
            return fail(std::string("an entry without an id or times"));
        std::string id(item["id"].GetString(), item["id"].GetStringLength());
        if (id.empty() || id.size() > kMaxUsageIdBytes || id.find('\0') != std::string::npos)
            return fail(std::string("an id out of bounds"));
        // A second entry with the same id refuses the whole file rather than merging the two.
        if (!seen.insert(id).second) return fail(std::string("an id twice"));
        EntryUsage entry{std::move(id), {}};
        for (const auto& t : item["times"].GetArray()) {
            // IsInt64 is false for fractions and for numbers beyond the 64-bit range, so both are
            // refused.
            if (!t.IsInt64()) return fail(std::string("a time that is no whole number"));
            entry.times.push_back(t.GetInt64());
        }
        if (entry.times.empty() || entry.times.size() > kMaxLaunchesPerEntry)
            return fail(std::string("a list of times out of bounds"));
        usage.entries.push_back(std::move(entry));
    }
    // The entry count is checked only once the whole list has been read.
    if (usage.entries.size() > kMaxUsageEntries) return fail(std::string("too many entries"));
    return usage;
}

void add_launch(Usage& usage, std::string_view id, std::int64_t now) {
    // An id that could not be stored is dropped without a word.
    if (id.empty() || id.size() > kMaxUsageIdBytes) return;
    // The entry is taken out and put back at the end. For example, launching a in [a, b, c] gives
    // [b, c, a].
    auto at = std::find_if(usage.entries.begin(), usage.entries.end(), [&](const EntryUsage& e) { return e.id == id; });
    EntryUsage entry{std::string(id), {}};
    if (at != usage.entries.end()) {
        entry = std::move(*at);
        usage.entries.erase(at);
    }
    entry.times.push_back(now);
    // Keeps only the newest kMaxLaunchesPerEntry times. A 17th launch drops the oldest one.
    if (entry.times.size() > kMaxLaunchesPerEntry)
        entry.times.erase(entry.times.begin(), entry.times.end() - kMaxLaunchesPerEntry);
    usage.entries.push_back(std::move(entry));
    // The front holds the entries launched longest ago, so these are the ones dropped.
    if (usage.entries.size() > kMaxUsageEntries)
        usage.entries.erase(usage.entries.begin(), usage.entries.end() - kMaxUsageEntries);
}

bool keep_only(Usage& usage, const std::vector<std::string>& ids) {
    // The set holds views into ids, which outlives it.
    const std::unordered_set<std::string_view> kept(ids.begin(), ids.end());
    const auto gone = std::remove_if(usage.entries.begin(), usage.entries.end(),
                                     [&](const EntryUsage& e) { return !kept.contains(e.id); });
    // remove_if returns the end when it removed nothing, and then nothing changed.
    const bool changed = gone != usage.entries.end();
    usage.entries.erase(gone, usage.entries.end());
    return changed;
}

Usage UsageFile::load() const {
    Result<std::string> path = store_.beside_state_file(kUsageFileName);
    if (!path) return {};
    Result<EntryKind> kind = entry_kind(*path);
    // A missing file, like an unknown path, gives an empty usage without any message.
    if (!kind || *kind == EntryKind::Missing) return {};
    Result<std::string> text = read_whole_file(*path, kMaxUsageFileBytes);
    // A read error follows the same path as a parse error, so both are reported and ignored.
    Result<Usage> usage = text ? parse_usage(*text) : Result<Usage>(fail(text.error()));
    if (!usage) {
        std::fprintf(stderr, "velkaro: the usage file %s is ignored (%s); the next launch starts it afresh\n",
                     path->c_str(), usage.error().c_str());
        return {};
    }
    return std::move(*usage);
}

Status UsageFile::save(const Usage& usage) const {
    Result<std::string> path = store_.beside_state_file(kUsageFileName);
    if (!path) return fail(path.error());
    return replace_file_atomically(*path, usage_json(usage) + "\n");
}

Status UsageFile::record_launch(std::string_view id) const {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // duration_cast cuts the time down to whole seconds.
    return record_launch(id, std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

Status UsageFile::record_launch(std::string_view id, std::int64_t now) const {
    Usage usage = load();
    add_launch(usage, id, now);
    return save(usage);
}

Status UsageFile::forget_all_but(const std::vector<std::string>& ids) const {
    Usage usage = load();
    // Returns success without writing when no entry was removed.
    if (!keep_only(usage, ids)) return {};
    return save(usage);
}

}  // namespace velkaro
