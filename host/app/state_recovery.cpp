#include "host/app/state_recovery.hpp"

#include <optional>

#include "host/bridge/json_out.hpp"
#include "host/bridge/json_writer.hpp"
#include "host/state/timestamp.hpp"
#include "host/system/files.hpp"
#include "i18n/host/catalog.hpp"

namespace velkaro {
namespace {

// "2026-12-13T23:04:52.5+00:00" -> "20261213-230452": digits only, no
// separators a file name can't carry on Windows.
std::string file_name_stamp(const std::string& rfc3339) {
    std::string out;
    for (std::size_t i = 0; i < rfc3339.size() && i < 19; ++i) {
        const char c = rfc3339[i];
        if (c >= '0' && c <= '9') out.push_back(c);
        else if (c == 'T') out.push_back('-');
    }
    return out;
}

constexpr int kMaxNameTries = 1000;

}  // namespace

Result<std::string> unreadable_state_name(const std::string& state_path, const std::string& utc_stamp) {
    const std::string base = state_path + ".unreadable-" + file_name_stamp(utc_stamp);
    for (int n = 1; n <= kMaxNameTries; ++n) {
        std::string name = n == 1 ? base : base + "-" + std::to_string(n);
        Result<bool> taken = name_taken(name);
        if (!taken) return fail(taken.error());
        if (!*taken) return name;
    }
    return fail("no free name beside " + state_path);
}

namespace {

// The recovery as one step against the file it examined. Another host may
// save into the same folder at any moment; a save it was told succeeded is
// never the file moved aside or the file replaced. Answers the name the
// unreadable file is kept under, or nothing when the file reads after all
// (then the page loads it, and nothing is replaced).
Result<std::optional<std::string>> replace_unreadable(const StateStore& store, const StateArgument& state) {
    Result<std::string> path = store.state_file_path();
    if (!path) return fail(path.error());
    // Its identity first: a save after this puts another file at the name.
    Result<FileIdentity> examined = file_identity(*path);
    // A file that reads (or none, which load_state makes anew) is never
    // replaced here.
    if (store.load_state()) return std::optional<std::string>();
    if (!examined) return fail(localize_with("err.save_config", examined.error()));

    Result<std::string> kept = unreadable_state_name(*path, rfc3339_utc_now());
    if (!kept) return fail(localize_with("err.save_config", kept.error()));
    if (Status moved = rename_without_replacing(*path, *kept); !moved)
        return fail(localize_with("err.save_config", moved.error()));
    if (Result<FileIdentity> moved = file_identity(*kept); !moved || *moved != *examined) {
        // A save came between the reading and the move: it goes back, unless
        // a later one took its place already.
        (void)rename_without_replacing(*kept, *path);
        return std::optional<std::string>();
    }
    if (Status saved = store.save_new_state(state); !saved) {
        // A save that came after the move stays, and the page loads it; the
        // unreadable file stays kept.
        if (Result<bool> taken = name_taken(*path); taken && *taken) return std::optional<std::string>();
        // Back where it was, so that the next start shows the same state.
        (void)rename_without_replacing(*kept, *path);
        return fail(saved.error());
    }
    return std::optional<std::string>(*kept);
}

}  // namespace

void register_recovery_commands(CommandTable& table, HostContext& context) {
    table.add("replace_unreadable_state", {{"state", ArgType::AppState}}, [&context](Args& a) -> Result<std::string> {
        Result<std::optional<std::string>> kept = replace_unreadable(context.store, a.state_to_save(0));
        if (!kept) return fail(kept.error());
        // What the page sent, or a save that came first and that it loads
        // next: either way the version it goes on from.
        context.page.adopt_current();
        if (!*kept) return json_null();
        return write_json([&](JsonWriter& w) {
            w.StartObject();
            w.Key("keptAs");
            w.String((*kept)->c_str(), static_cast<rapidjson::SizeType>((*kept)->size()));
            w.EndObject();
        });
    });
}

}  // namespace velkaro
