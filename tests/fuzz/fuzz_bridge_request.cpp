// The bridge's request and argument reading over commands of every argument
// type: whatever arrives, the answer is one valid UTF-8 JSON object with an
// id and an outcome, and the quick reading of a request agrees with the
// general one: the same refusal, or the same arguments and the same file.
// Each '#' of an input also stands for a run of nines, in two more readings
// of it: 308 nines, the longest integer the general reader takes (it reads
// one past 64 bits through a double), and 309, which it refuses. Mutations
// seldom grow a number past a few dozen digits on their own.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include <rapidjson/document.h>

#include "host/bridge/bridge.hpp"
#include "host/bridge/json_out.hpp"
#include "host/state/state_json.hpp"
#include "host/state/state_writer.hpp"

namespace {

const velkaro::CommandTable& table() {
    using velkaro::ArgType;
    static velkaro::CommandTable table = [] {
        velkaro::CommandTable t;
        t.add("texts", {{"path", ArgType::Text}, {"expectedPath", ArgType::Text}},
              [](velkaro::Args& a) { return velkaro::Result<std::string>(velkaro::json_string(a.text(0) + a.text(1))); });
        t.add("numbers", {{"enabled", ArgType::Boolean}, {"iconIndex", ArgType::Int32}},
              [](velkaro::Args& a) { return velkaro::Result<std::string>(std::to_string(a.int32(1) + a.boolean(0))); });
        t.add("save_app_state", {{"state", ArgType::AppState}},
              [](velkaro::Args& a) { return velkaro::Result<std::string>(velkaro::to_json(a.state(0))); });
        t.add("sim.set_window", {{"x", ArgType::Json}, {"y", ArgType::Json}},
              [](velkaro::Args& a) { return velkaro::Result<std::string>(velkaro::json_string(a.json(0) + a.json(1))); });
        t.add("fails", {}, [](velkaro::Args&) { return velkaro::Result<std::string>(velkaro::fail("no")); });
        return t;
    }();
    return table;
}

velkaro::Bridge& bridge() {
    static velkaro::Bridge b(table());
    return b;
}

std::string file_text(const velkaro::StateArgument& state) {
    std::string text;
    if (!velkaro::write_state_json(state, velkaro::JsonLayout::Indented, [&](std::string_view piece) {
            text += piece;
            return velkaro::Status{};
        }))
        std::abort();
    return text;
}

void same_reading(const std::string& request) {
    const std::vector<velkaro::Route> routes{velkaro::Route{"", &table()}};
    velkaro::ParsedRequest quick = velkaro::read_request(request, routes);
    velkaro::ParsedRequest general = velkaro::read_request_generally(request, routes);
    if (quick.refusal != general.refusal || quick.id_json != general.id_json || quick.cmd != general.cmd ||
        quick.args.has_value() != general.args.has_value())
        std::abort();
    if (!quick.args || quick.cmd != "save_app_state") return;
    if (file_text(quick.args->state_to_save(0)) != file_text(general.args->state_to_save(0))) std::abort();
    if (velkaro::to_json(quick.args->state(0)) != velkaro::to_json(general.args->state(0))) std::abort();
}

// The request with each '#' replaced by run nines; nothing when it has no
// '#' or would grow past what a run should take.
std::optional<std::string> with_long_numbers(const std::string& request, std::size_t run) {
    const std::size_t marks = static_cast<std::size_t>(std::count(request.begin(), request.end(), '#'));
    if (marks == 0 || marks > 64) return std::nullopt;
    std::string expanded;
    expanded.reserve(request.size() + marks * run);
    for (char c : request) {
        if (c == '#') expanded.append(run, '9');
        else expanded.push_back(c);
    }
    return expanded;
}

void check(const std::string& request) {
    const std::string answer = bridge().handle(request);
    if (!velkaro::validate_utf8(answer)) std::abort();
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(answer.c_str(), answer.size());
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("id") || !doc.HasMember("ok")) std::abort();
    same_reading(request);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string request(reinterpret_cast<const char*>(data), size);
    check(request);
    for (std::size_t run : {308u, 309u})
        if (std::optional<std::string> expanded = with_long_numbers(request, run)) check(*expanded);
    return 0;
}
