#include "host/app/state_recovery.hpp"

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
        Result<EntryKind> kind = entry_kind(name);
        if (!kind) return fail(kind.error());
        if (*kind == EntryKind::Missing) return name;
    }
    return fail("no free name beside " + state_path);
}

void register_recovery_commands(CommandTable& table, HostContext& context) {
    table.add("replace_unreadable_state", {{"state", ArgType::AppState}}, [&context](Args& a) -> Result<std::string> {
        Result<std::string> path = context.store.state_file_path();
        if (!path) return fail(path.error());
        // A file that reads (or none, which load_state makes anew) is never
        // replaced here: the page loads it instead.
        if (context.store.load_state()) return json_null();

        Result<std::string> kept = unreadable_state_name(*path, rfc3339_utc_now());
        if (!kept) return fail(localize_with("err.save_config", kept.error()));
        if (Status moved = rename_without_replacing(*path, *kept); !moved)
            return fail(localize_with("err.save_config", moved.error()));
        if (Status saved = context.store.save_state(a.state_to_save(0)); !saved) {
            // Back where it was, so that the next start shows the same state.
            (void)rename_without_replacing(*kept, *path);
            return fail(saved.error());
        }
        return write_json([&](JsonWriter& w) {
            w.StartObject();
            w.Key("keptAs");
            w.String(kept->c_str(), static_cast<rapidjson::SizeType>(kept->size()));
            w.EndObject();
        });
    });
}

}  // namespace velkaro
