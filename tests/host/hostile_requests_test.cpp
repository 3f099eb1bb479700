// Every command of the table, sent what a hostile or broken page could send:
// each request is refused, and the state file stays byte for byte as it was.
#include <gtest/gtest.h>

#include <cstdlib>

#include "host/bridge/bridge.hpp"
#include "host/bridge/json_out.hpp"
#include "host/app/commands.hpp"
#include "host/shell/headless/simulated_shell.hpp"
#include "host/state/state_json.hpp"
#include "test_folder.hpp"
#include "tests/host/host_under_test.hpp"

namespace velkaro {
namespace {

using testing::read_text;
using testing::TestFolder;

class HostileRequests : public testing::HostUnderTest {
protected:
    void SetUp() override {
        shell.on_exit_now = [](int) {
            ADD_FAILURE() << "a refused request ended the host";
            std::abort();
        };
        ASSERT_NE(bridge.handle(R"({"id":0,"cmd":"get_app_state"})").find(R"("ok":true)"), std::string::npos);
        AppStateData state = *store.load_state();
        ShortcutRecord r;
        r.id = "e1";
        r.name = "entry";
        r.targetPath = folder.file("no-such-program");
        r.showCommand = "normal";
        state.shortcuts.push_back(r);
        ASSERT_TRUE(store.save_state(state));
        before = read_text(folder.file("velkaro.json"));
    }

    // A value of the wrong JSON type for an argument of this type.
    static std::vector<std::string> wrong_values(ArgType type) {
        const std::string deep = std::string(100000, '[') + std::string(100000, ']');
        switch (type) {
            case ArgType::Text: return {"1", "null", "[]", "{}", deep};
            case ArgType::Boolean: return {"\"true\"", "0", "null", deep};
            case ArgType::Int32: return {"1.5", "1e3", "2147483648", "-2147483649", "99999999999999999999999", "\"1\"", deep};
            case ArgType::AppState: return {"[]", "{}", "\"\"", R"({"shortcuts":[],"groups":[]})", deep};
            case ArgType::Json: return {};
        }
        return {};
    }

    std::string before;
};

TEST_F(HostileRequests, EveryCommandRefusesAndTheStateFileStays) {
    std::vector<std::string> requests;
    for (const Command& c : table.commands()) {
        const std::string head = R"({"id":7,"cmd":")" + c.name + R"(","args":{)";
        // Valid values for every argument but the one a row spoils (or,
        // with an empty value, leaves out).
        auto args_with = [&](std::size_t spoiled, const std::string& value) {
            std::string args;
            for (std::size_t i = 0; i < c.args.size(); ++i) {
                if (i == spoiled && value.empty()) continue;
                if (!args.empty()) args += ',';
                const ArgType t = c.args[i].type;
                const std::string good = t == ArgType::Text      ? "\"x\""
                                         : t == ArgType::Boolean ? "true"
                                         : t == ArgType::Int32   ? "0"
                                                                 : "{}";
                args += "\"" + c.args[i].name + "\":" + (i == spoiled ? value : good);
            }
            return head + args + "}}";
        };
        for (std::size_t i = 0; i < c.args.size(); ++i) {
            requests.push_back(args_with(i, ""));  // missing
            for (const std::string& wrong : wrong_values(c.args[i].type)) requests.push_back(args_with(i, wrong));
            if (c.args[i].type == ArgType::Text) {
                requests.push_back(args_with(i, "\"a\xFF\""));          // invalid UTF-8
                requests.push_back(args_with(i, "\"a\xED\xB0\x80\""));  // an encoded surrogate
                requests.push_back(args_with(i, R"("a\udc00")"));        // an unpaired low surrogate
                requests.push_back(args_with(i, R"("a\ud800")"));        // an unpaired high surrogate
            }
        }
        // Whatever the command takes: spoiled text beside its arguments, a
        // second name, an id that can't be echoed, no argument object.
        const std::string valid = args_with(c.args.size(), "");
        const std::string open = valid.substr(0, valid.size() - 2);
        const std::string sep = c.args.empty() ? "" : ",";
        requests.push_back(open + sep + R"("extra":"\udc00"}})");
        requests.push_back(open + sep + "\"extra\":\"\xC0\x80\"}}");
        requests.push_back(open + sep + R"("extra":{"\udfff":1}}})");
        requests.push_back(R"({"id":7,"cmd":"get_system_locale","cmd":")" + c.name + R"(","args":{}})");
        requests.push_back(R"({"id":{"x":1},"cmd":")" + c.name + R"(","args":{}})");
        requests.push_back(R"({"id":7,"cmd":")" + c.name + R"(","args":[]})");
        requests.push_back(R"({"id":7,"cmd":")" + c.name + "\\udc00\",\"args\":{}}");
    }
    for (const std::string& request : requests) {
        const std::string answer = bridge.handle(request);
        SCOPED_TRACE(request.substr(0, 300) + "\n" + answer.substr(0, 300));
        EXPECT_NE(answer.find(R"(,"ok":false,"error":")"), std::string::npos);
        EXPECT_TRUE(validate_utf8(answer));
        ASSERT_EQ(read_text(folder.file("velkaro.json")), before);
    }
    EXPECT_FALSE(shell.exit_code.has_value());
}

}  // namespace
}  // namespace velkaro
