// The bridge's request and argument reading over commands of every argument
// type: whatever arrives, the answer is one valid UTF-8 JSON object with an
// id and an outcome.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <rapidjson/document.h>

#include "host/bridge/bridge.hpp"
#include "host/bridge/json_out.hpp"
#include "host/state/state_json.hpp"

namespace {

velkaro::Bridge& bridge() {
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
    static velkaro::Bridge b(table);
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string request(reinterpret_cast<const char*>(data), size);
    const std::string answer = bridge().handle(request);
    if (!velkaro::validate_utf8(answer)) std::abort();
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(answer.c_str(), answer.size());
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("id") || !doc.HasMember("ok")) std::abort();
    return 0;
}
