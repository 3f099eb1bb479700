/*
 * Tests of the bridge that turns one JSON request text into one JSON answer text, and of the host
 * commands behind it. BridgeTest registers three probe commands in a CommandTable before each test
 * and handles requests through a Bridge over that table. Its runs counter grows only when a probe
 * body is reached, so a refused request can be told apart from a command that ran. CommandsTest
 * uses the host fixture's folder and bridge to check the state file on disk after saves and loads.
 * The Headless tests start a separate host process and talk to it one line at a time over standard
 * input and output.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "headless_process.hpp"
#include "host/bridge/bridge.hpp"
#include "host/bridge/json_out.hpp"
#include "host/app/commands.hpp"
#include "host/shell/headless/simulated_shell.hpp"
#include "host/state/state_json.hpp"
#include "host/state/state_writer.hpp"
#include "i18n/host/catalog.hpp"
#include "test_folder.hpp"
#include "tests/host/host_under_test.hpp"

namespace velkaro {
namespace {

using testing::read_text;
using testing::TestFolder;
using testing::write_text;

// A bridge over a table of probe commands that record what they were given.
class BridgeTest : public ::testing::Test {
protected:
    // Runs before each test body. Commands a test adds to the table afterwards are still found by
    // the bridge, which the later tests rely on.
    void SetUp() override {
        // Arguments are read by their declared position (0 text, 1 flag, 2 number), whatever order
        // the request's members come in. The answer joins all three with '|', so one string shows
        // every conversion: text a"b, flag true and number -2147483648 give
        // "a\"b|true|-2147483648".
        table.add("probe", {{"text", ArgType::Text}, {"flag", ArgType::Boolean}, {"number", ArgType::Int32}},
                  [this](Args& a) -> Result<std::string> {
                      // Counted only once conversion has succeeded and the body runs. A refusal
                      // during argument checking leaves runs unchanged.
                      ++runs;
                      return json_string(a.text(0) + "|" + (a.boolean(1) ? "true" : "false") + "|" +
                                         std::to_string(a.int32(2)));
                  });
        // Echoes the converted state as JSON, so the answer shows which settings conversion
        // defaulted, kept or dropped.
        table.add("state", {{"state", ArgType::AppState}}, [this](Args& a) -> Result<std::string> {
            ++runs;
            return to_json(a.state(0));
        });
        // Has no arguments and always fails. It gives an ok:false answer from a command that did
        // run, and it does not touch runs.
        table.add("fails", {}, [](Args&) -> Result<std::string> { return fail("it went wrong"); });
    }

    // Declared before bridge: members are built in declaration order, so the table exists when
    // bridge{table} is constructed.
    CommandTable table;
    Bridge bridge{table};
    // Number of probe bodies that ran; tests of refusals expect 0.
    int runs = 0;
};

// The unknown member "extra":[1] is ignored, and both ends of the 32-bit range are accepted.
TEST_F(BridgeTest, ConvertsArgumentsAndAnswers) {
    EXPECT_EQ(bridge.handle(R"({"id":7,"cmd":"probe","args":{"text":"a\"b","flag":true,"number":-2147483648,"extra":[1]}})"),
              R"({"id":7,"ok":true,"value":"a\"b|true|-2147483648"})");
    // Members in any order, the arguments before the name, a text id.
    EXPECT_EQ(bridge.handle(R"({"args":{"number":2147483647,"flag":false,"text":""},"cmd":"probe","id":"x"})"),
              R"({"id":"x","ok":true,"value":"|false|2147483647"})");
    // The command's failure text is passed through as the error. runs ends at 2 because fails does
    // not count.
    EXPECT_EQ(bridge.handle(R"({"id":1,"cmd":"fails"})"), R"({"id":1,"ok":false,"error":"it went wrong"})");
    // Two probe calls ran; the fails call above is not counted.
    EXPECT_EQ(runs, 2);
}

// The third field, true, marks "extra" as optional. Left out, it reads as empty text; an explicit
// null is still refused as a wrong type.
TEST_F(BridgeTest, AnOptionalTextMayBeLeftOut) {
    table.add("optional", {{"id", ArgType::Text}, {"extra", ArgType::Text, true}},
              [](Args& a) -> Result<std::string> { return json_string(a.text(0) + "|" + a.text(1)); });
    // Each case pairs a request with its exact answer, so the message prefix "optional: " is
    // checked as well.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"id":1,"cmd":"optional","args":{"id":"a"}})", R"({"id":1,"ok":true,"value":"a|"})"},
        {R"({"id":1,"args":{"id":"a"},"cmd":"optional"})", R"({"id":1,"ok":true,"value":"a|"})"},
        {R"({"id":1,"cmd":"optional","args":{"extra":"x","id":"a"}})", R"({"id":1,"ok":true,"value":"a|x"})"},
        {R"({"id":1,"cmd":"optional","args":{"id":"a","extra":null}})",
         R"({"id":1,"ok":false,"error":"optional: argument \"extra\": expected text, found null"})"},
        {R"({"id":1,"cmd":"optional","args":{"extra":"x"}})",
         R"({"id":1,"ok":false,"error":"optional: missing argument \"id\""})"},
    };
    // The request is streamed into a failure message so the failing case can be found.
    for (const auto& [request, answer] : cases) EXPECT_EQ(bridge.handle(request), answer) << request;
}

// A command registered with add_later gets a Reply it may call after handle returns. Its answer
// then reaches the callback given to handle.
TEST_F(BridgeTest, ACommandThatAnswersLaterAnswersOnceItHas) {
    // Holds the Reply handles so the test can answer them later, in any order.
    std::vector<Reply> replies;
    std::string taken;
    // The text is copied inside the body because, as the inline note says, the arguments point
    // into the request text.
    table.add_later("later", {{"text", ArgType::Text}}, [&](Args& a, Reply reply) {
        taken = a.text(0);  // the arguments point into the request: taken before the command returns
        replies.push_back(std::move(reply));
    });
    std::vector<std::string> answers;
    // Collects every answer that the bridge hands to the callback.
    const auto keep = [&answers](std::string answer) { answers.push_back(std::move(answer)); };

    // The later command keeps its Reply, so no answer for id 1 exists yet.
    bridge.handle(R"({"id":1,"cmd":"later","args":{"text":"a"}})", keep);
    bridge.handle(R"({"id":2,"cmd":"probe","args":{"text":"b","flag":false,"number":0}})", keep);
    // Only probe's answer has arrived: a pending command does not delay the requests after it.
    ASSERT_EQ(answers, std::vector<std::string>{R"({"id":2,"ok":true,"value":"b|false|0"})"})
        << "the later command holds nothing up";
    EXPECT_EQ(taken, "a");
    ASSERT_EQ(replies.size(), 1u);
    // Calling the stored Reply produces the answer, tagged with the id of the request that started
    // it.
    replies[0](json_string("done"));
    EXPECT_EQ(answers.back(), R"({"id":1,"ok":true,"value":"done"})");

    bridge.handle(R"({"id":3,"cmd":"later","args":{"text":"c"}})", keep);
    // A failure text with the invalid byte 0xFF is answered with U+FFFD (EF BF BD) in its place.
    replies[1](fail("gone \xff"));
    EXPECT_EQ(answers.back(), "{\"id\":3,\"ok\":false,\"error\":\"gone \xef\xbf\xbd\"}") << "valid UTF-8 later too";
    // A missing argument is refused before the body runs, so replies stays at 2.
    bridge.handle(R"({"id":4,"cmd":"later","args":{}})", keep);
    EXPECT_EQ(answers.back(), R"({"id":4,"ok":false,"error":"later: missing argument \"text\""})")
        << "refused at once, before it runs";
    EXPECT_EQ(replies.size(), 2u);

    // A shell that can only answer at once gets a refusal, not a hang.
    EXPECT_EQ(bridge.handle(R"({"id":5,"cmd":"later","args":{"text":"d"}})"),
              R"({"id":5,"ok":false,"error":"invalid request: later"})");
    EXPECT_EQ(replies.size(), 2u);
    // A registration of either kind replaces the other.
    table.add("later", {}, [](Args&) -> Result<std::string> { return json_null(); });
    EXPECT_EQ(bridge.handle(R"({"id":6,"cmd":"later","args":{}})"), R"({"id":6,"ok":true,"value":null})");
}

// Each expected error is searched for as a substring, so some cases leave out the command-name
// prefix.
TEST_F(BridgeTest, RefusesWithoutRunningAnything) {
    const std::pair<std::string, std::string> cases[] = {
        {R"({"id":1,"cmd":"nope","args":{}})", R"(unknown command \"nope\")"},
        {R"({"id":1,"cmd":"probe","args":{"flag":true,"number":1}})", R"(probe: missing argument \"text\")"},
        {R"({"id":1,"cmd":"probe","args":{"text":1,"flag":true,"number":1}})", R"(probe: argument \"text\": expected text, found a number)"},
        {R"({"id":1,"cmd":"probe","args":{"text":"","flag":null,"number":1}})", R"(argument \"flag\": expected a boolean, found null)"},
        {R"({"id":1,"cmd":"probe","args":{"text":"","flag":1,"number":1}})", R"(argument \"flag\": expected a boolean, found a number)"},
        {R"({"id":1,"cmd":"probe","args":{"text":"","flag":true,"number":1.5}})", R"(argument \"number\": 1.5 is not an integer)"},
        {R"({"id":1,"cmd":"probe","args":{"text":"","flag":true,"number":2147483648}})", R"(argument \"number\": 2147483648 is outside the 32-bit range)"},
        {R"({"id":1,"cmd":"probe","args":{"text":"","flag":true,"number":"1"}})", R"(argument \"number\": expected a 32-bit integer, found text)"},
        {R"({"id":1,"cmd":"probe","args":{"text":"","text":"","flag":true,"number":1}})", R"(duplicate argument \"text\")"},
        {R"({"id":1,"cmd":"probe","args":[]})", "the arguments must be an object"},
        {R"({"id":1,"cmd":"state","args":{"state":{"shortcuts":[],"groups":[]}}})", R"(state: argument \"state\": the document lacks member \"settings\")"},
        {R"({"id":1,"cmd":"state","args":{"state":[]}})", R"(argument \"state\": expected an object, found a list)"},
        {R"({"id":1,"cmd":"probe","args":{"text":"")", "invalid request: "},
        {R"({"id":1})", "invalid request: no command name"},
        {"", "invalid request: the document is empty"},
    };
    // Every case must give an ok:false answer containing the expected words.
    for (auto& [request, error] : cases) {
        std::string answer = bridge.handle(request);
        EXPECT_NE(answer.find(R"("ok":false,"error":")"), std::string::npos) << request << "\n" << answer;
        EXPECT_NE(answer.find(error), std::string::npos) << request << "\n" << answer;
    }
    // A long unknown name is quoted by its start only, whichever member comes first.
    const std::string name(1u << 20, 'n');
    // A 1 MiB command name is quoted by its first 40 characters followed by U+2026. This holds
    // whether "cmd" comes before or after "args".
    for (const std::string& request : {R"({"id":1,"cmd":")" + name + R"(","args":{}})", R"({"args":{},"id":1,"cmd":")" + name + R"("})"})
        EXPECT_EQ(bridge.handle(request), R"({"id":1,"ok":false,"error":"unknown command \")" + name.substr(0, 40) + "\u2026\\\"\"}");
    // None of the refused requests reached a command body.
    EXPECT_EQ(runs, 0);
}

// The settings object lacks "language" and carries an "unknown" member.
TEST_F(BridgeTest, StateArgumentFollowsTheStateFileRules) {
    const std::string settings =
        R"("settings":{"autoDeleteDesktopShortcut":true,"autoHideWhenDocked":true,"alwaysOnTop":false,)"
        R"("launchAtStartup":false,"hideAfterLaunch":false,"showGroupBar":true,"dockPosition":"none",)"
        R"("isPinned":false,"windowWidth":420,"windowHeight":640,"unknown":{"a":[null]}})";
    std::string answer = bridge.handle(R"({"id":1,"cmd":"state","args":{"state":{"shortcuts":[],"groups":[],)" + settings + "}}}");
    // The missing language is filled in as "system" and placed last.
    EXPECT_NE(answer.find(R"("language":"system"}})"), std::string::npos) << answer;
    // The unknown member is dropped from the converted state.
    EXPECT_EQ(answer.find("unknown"), std::string::npos);
    // Deferred conversion (arguments before the name) gives the same answer.
    EXPECT_EQ(bridge.handle(R"({"args":{"state":{"shortcuts":[],"groups":[],)" + settings + R"(}},"id":1,"cmd":"state"})"), answer);

    // An optional setting this build has no meaning for passes as it came.
    std::string later = settings;
    // Inserts two known optional settings just before ,"unknown". They come back verbatim after
    // "language", in the order they were sent.
    later.insert(later.rfind(",\"unknown\""), R"(,"globalHotKey":"Ctrl+Enter","theme":"sepia")");
    EXPECT_NE(bridge.handle(R"({"id":1,"cmd":"state","args":{"state":{"shortcuts":[],"groups":[],)" + later + "}}}")
                  .find(R"("language":"system","globalHotKey":"Ctrl+Enter","theme":"sepia"}})"),
              std::string::npos);
}

// Requests that would run the wrong thing, store what can't be read back, or
// answer with something the page can't take: refused, nothing run, and the
// answer still one valid UTF-8 JSON text with the request's id where it has one.
TEST_F(BridgeTest, AStateArgumentHoldsItsLongIconTexts) {
    // A 1000-character icon text must survive conversion and come back unchanged in the echoed
    // state.
    AppStateData state;
    ShortcutRecord r;
    r.iconDataUrl = "data:image/png;base64," + std::string(1000, 'A');
    state.shortcuts.push_back(r);
    const std::string json = to_json(state);
    EXPECT_EQ(bridge.handle(R"({"id":1,"cmd":"state","args":{"state":)" + json + "}}"),
              R"({"id":1,"ok":true,"value":)" + json + "}");
}

// The shared settings text lacks "language", so the state cases differ from a valid save only in
// the fault under test.
TEST_F(BridgeTest, RefusesRequestsThatCannotBeAnsweredFaithfully) {
    const std::string settings =
        R"("settings":{"autoDeleteDesktopShortcut":true,"autoHideWhenDocked":true,"alwaysOnTop":false,)"
        R"("launchAtStartup":false,"hideAfterLaunch":false,"showGroupBar":true,"dockPosition":"none",)"
        R"("isPinned":false,"windowWidth":420,"windowHeight":640})";
    // A refusal case: the request, words its error must contain, and the id text the answer must
    // begin with.
    struct Case {
        std::string request;
        std::string error;
        // "null" where the id cannot be echoed. That includes a request refused at a fault that
        // comes before its "id" member, as in the case that puts args first.
        std::string id;
    };
    // A lone low surrogate in an argument is reported as an argument error. A high surrogate not
    // followed by a low one is reported at parse level with a line and column.
    const Case cases[] = {
        // Unpaired surrogates, low or high, wherever a text stands.
        {R"({"id":1,"cmd":"probe","args":{"text":"a\udc00","flag":true,"number":1}})",
         R"(probe: argument \"text\": unpaired surrogate \\udc00)", "1"},
        {R"({"id":1,"cmd":"probe","args":{"text":"a\ud800","flag":true,"number":1}})", "invalid request: unpaired surrogate at line 1, column ", "1"},
        {R"({"id":1,"cmd":"probe","args":{"text":"\ud800\udbff","flag":true,"number":1}})", "invalid request: unpaired surrogate at line 1, column ", "1"},
        {R"({"id":1,"cmd":"probe","args":{"text":"","flag":true,"number":1,"other":"\udc00"}})", R"(unpaired surrogate \\udc00)", "1"},
        {R"({"id":1,"cmd":"probe","args":{"text":"","flag":true,"number":1,"\udc00":1}})", R"(unpaired surrogate \\udc00 in a member name)", "1"},
        {R"({"id":1,"cmd":"probe","args":{"text":"","flag":true,"number":1,"x":{"y":["\udc00"]}}})", R"(unpaired surrogate \\udc00)", "1"},
        {R"({"args":{"text":"\udc00","flag":true,"number":1},"id":1,"cmd":"probe"})", R"(invalid request: unpaired surrogate \\udc00)", "null"},
        {R"({"id":1,"cmd":"state","args":{"state":{"shortcuts":[],"groups":[{"id":"g","name":"\udc00","sortOrder":1,"createdAt":"","updatedAt":""}],)" + settings + "}}}",
         R"(state: argument \"state\": groups[0].name: unpaired surrogate \\udc00)", "1"},
        {R"({"id":1,"cmd":"state","args":{"state":{"shortcuts":[],"groups":[],)" + settings.substr(0, settings.size() - 1) + R"(,"extra":"\udc00"}}}})",
         R"(unpaired surrogate \\udc00)", "1"},
        {R"({"id":"\udc00","cmd":"probe","args":{"text":"","flag":true,"number":1}})", R"(invalid request: unpaired surrogate \\udc00)", "null"},
        {R"({"id":2,"cmd":"pro\udc00be","args":{}})", R"(invalid request: unpaired surrogate \\udc00)", "2"},
        // A request saying one thing twice.
        {R"({"id":3,"cmd":"fails","cmd":"probe","args":{"text":"","flag":true,"number":1}})", R"(invalid request: duplicate member \"cmd\")", "3"},
        {R"({"id":3,"cmd":"probe","args":{"text":"","flag":true,"number":1},"args":{}})", R"(duplicate member \"args\")", "3"},
        {R"({"id":3,"id":4,"cmd":"probe","args":{"text":"","flag":true,"number":1}})", R"(duplicate member \"id\")", "3"},
        {R"({"id":3,"cmd":"probe","args":{"text":"","flag":true,"number":1,"x":1,"x":2}})", R"(duplicate argument \"x\")", "3"},
        // An id the answer can't echo.
        {R"({"id":{"a":1},"cmd":"probe","args":{"text":"","flag":true,"number":1}})", "invalid request: the id must be a number or text", "null"},
        {R"({"id":[1],"cmd":"probe","args":{"text":"","flag":true,"number":1}})", "invalid request: the id must be a number or text", "null"},
        {R"({"cmd":"probe","args":{"text":"","flag":true,"number":1},"id":[]})", "invalid request: the id must be a number or text", "null"},
    };
    // Each answer must start with the expected id and ok:false, hold the error words, and be valid
    // UTF-8.
    for (const Case& c : cases) {
        const std::string answer = bridge.handle(c.request);
        SCOPED_TRACE(c.request + "\n" + answer);
        // rfind with position 0 matches only at the start, so this is a prefix check.
        EXPECT_EQ(answer.rfind(R"({"id":)" + c.id + R"(,"ok":false,"error":")", 0), 0u);
        EXPECT_NE(answer.find(c.error), std::string::npos);
        EXPECT_TRUE(validate_utf8(answer));
    }
    // No refused request ran a probe body.
    EXPECT_EQ(runs, 0);

    // A paired surrogate is a character like any other.
    EXPECT_EQ(bridge.handle(R"({"id":5,"cmd":"probe","args":{"text":"\ud83d\ude00","flag":true,"number":1}})"),
              "{\"id\":5,\"ok\":true,\"value\":\"\xF0\x9F\x98\x80|true|1\"}");
}

// The quick reading a request gets first and the general one it falls back
// on must read every request alike: the same refusal, or the same arguments
// and the same file. quick: whether the quick reader is to take it (a valid
// request of the usual shape), so that the comparison is not one of the
// general reading with itself.
TEST_F(BridgeTest, TheQuickAndTheGeneralReadingAgree) {
    // A single route with an empty name over the fixture's table, the form read_request and
    // read_request_generally both take.
    std::vector<Route> routes{Route{"", &table}};
    const std::string record =
        R"({"id":"a","name":"N\"ame\\ \n\t\b\f\r\u0001\u001F","originalShortcutPath":"C:\\Users\\x\\Desktop\\A.lnk",)"
        R"("targetPath":"C:\/Programme","arguments":"\u00e9","workingDirectory":"\ud83d\ude00 ä",)"
        R"("iconPath":"\u001f","iconIndex":-3,"iconDataUrl":"data:image/png;base64,QUFB","groupId":"g","isFavorite":true,)"
        R"("sortOrder":10,"remark":"","description":"","hotkey":"","showCommand":"normal","createdAt":"t","updatedAt":"t"})";
    // sortOrder sits exactly at the 32-bit maximum, which must still be accepted.
    const std::string group = R"({"id":"g","name":"G","sortOrder":2147483647,"createdAt":"t","updatedAt":"t"})";
    // Negative height, an escaped letter in globalHotKey and the extra settings all have to reach
    // the saved file identically by both readings.
    const std::string settings =
        R"({"autoDeleteDesktopShortcut":true,"autoHideWhenDocked":false,"alwaysOnTop":false,"launchAtStartup":false,)"
        R"("hideAfterLaunch":false,"showGroupBar":true,"dockPosition":"left","isPinned":false,"windowWidth":420,)"
        R"("windowHeight":-640,"language":"de","globalHotKey":"Ctrl+\u0041","theme":"dark"})";
    // The record appears twice, so the readers handle more than one shortcut.
    const std::string state = R"({"shortcuts":[)" + record + "," + record + R"(],"groups":[)" + group + R"(],"settings":)" + settings + "}";
    // Wraps a state text in a save request with id 1.
    auto save = [](const std::string& s) { return R"({"id":1,"cmd":"state","args":{"state":)" + s + "}}"; };
    // Replaces the first occurrence of from. from must be present: if find returns npos,
    // std::string::replace throws std::out_of_range.
    auto with = [&](std::string text, std::string_view from, std::string_view to) {
        return text.replace(text.find(from), from.size(), to);
    };
    // Arguments are given in the reverse of their declared order. extra adds further members after
    // "text".
    auto probe = [](std::string_view id, std::string_view extra) {
        return R"({"id":)" + std::string(id) + R"(,"cmd":"probe","args":{"number":-1,"flag":false,"text":"x")" +
               std::string(extra) + "}}";
    };
    // An integer of 309 nines is past what a double holds; 308 digits are not.
    const std::string too_big(309, '9'), longest(308, '9');
    // Per the cases below, the quick reader takes integers of eighteen digits and leaves
    // nineteen-digit ones to the general reading.
    const std::string nineteen = "1234567890123456789", eighteen = "123456789012345678";
    // quick: whether read_request itself is expected to take the request instead of falling back.
    struct Case {
        std::string request;
        bool quick;
    };
    // Grouped as: accepted by the quick reader, valid but left to the general reading, long
    // numbers, then refusals that must read the same either way.
    const Case cases[] = {
        {save(state), true},
        {" \r\n\t" + with(with(save(state), ":[", " : [ "), "},{", "} ,\n{") + " \n", true},
        {save(with(state, R"("shortcuts":)", R"("later":{"a":[1,-0,true,null,{}],"b":"\u0041"},"shortcuts":)")), true},
        {save(R"({"settings":)" + settings + R"(,"groups":[],"shortcuts":[]})"), true},
        {R"({"cmd":"probe","id":"\u0041\n","args":{"number":-1,"flag":false,"text":"\\x\u00e9"}})", true},
        {save(with(state, R"("theme":"dark")", R"("theme":"dark","allowedSchemes":["steam","com.epicgames.launcher","st\u0061m2"])")), true},
        {save(with(state, R"("theme":"dark")", R"("theme":"dark","allowedSchemes":[])")), true},
        // Valid, left to the general reading.
        {save(with(state, R"("iconIndex":-3)", R"("iconIndex":-3.0)")), false},
        {save(with(state, R"("remark":"")", R"("remark":"a\u0000b")")), false},
        {save(with(state, R"("shortcuts":)", R"("x":1e3,"shortcuts":)")), false},
        {R"({"args":{"state":)" + state + R"(},"id":1,"cmd":"state"})", false},
        {R"({"id":1,"cmd":"get"})", false},
        // Numbers the general parser reads through a double: long integers,
        // in the id, an argument no command takes, a member the state skips.
        {probe(eighteen, ""), true},
        {probe("-" + eighteen, R"(,"extra":)" + eighteen), true},
        {probe("-0", R"(,"extra":-0)"), true},
        {probe(nineteen, ""), false},
        {probe("1", R"(,"extra":-)" + nineteen), false},
        {probe(longest, R"(,"extra":-)" + longest), false},
        {save(with(state, R"("shortcuts":)", R"("later":[)" + longest + R"(],"shortcuts":)")), false},
        {probe("1", R"(,"extra":)" + std::string(300, '0') + "." + std::string(300, '9')), false},
        {probe("1", R"(,"extra":1)" + std::string(307, '0') + ".5"), false},
        {probe("1", R"(,"extra":-0.0e-400)"), false},
        // Refused, with the same words either way.
        {save(with(state, R"("remark":"")", R"("remark":"\udc00")")), false},
        {save(with(state, R"("remark":"")", R"("remark":"\ud800x")")), false},
        {save(with(state, R"("remark":"")", "\"remark\":\"\xC3\x28\"")), false},
        {save(with(state, R"("remark":"")", "\"remark\":\"\x01\"")), false},
        {save(with(state, R"("remark":"")", R"("remark":"\x")")), false},
        {save(with(state, R"("remark":"")", R"("remark":1)")), false},
        {save(with(state, R"("remark":"",)", R"("remark":"","remark":"",)")), false},
        {save(with(state, R"("sortOrder":10)", R"("sortOrder":2147483648)")), false},
        {save(with(state, R"("sortOrder":10)", R"("sortOrder":010)")), false},
        {probe(too_big, ""), false},
        {probe("-" + too_big, ""), false},
        {probe("1", R"(,"extra":)" + too_big), false},
        {probe("1", R"(,"extra":{"deeper":[-)" + too_big + "]}"), false},
        {probe("1", R"(,"extra":1e400)"), false},
        {probe("1", R"(,"extra":)" + too_big + ".5"), false},
        {R"({"id":1,"cmd":"probe","args":{"number":)" + too_big + R"(,"flag":false,"text":"x"}})", false},
        {save(with(state, R"("shortcuts":)", R"("later":{"a":)" + too_big + R"(},"shortcuts":)")), false},
        {save(with(state, R"("sortOrder":10)", R"("sortOrder":)" + too_big)), false},
        {save(with(state, R"("windowWidth":420)", R"("windowWidth":-)" + too_big)), false},
        {save(with(state, R"("isFavorite":true)", R"("isFavorite":tru)")), false},
        {save(with(state, R"("hotkey":"",)", "")), false},
        {save(with(state, R"("theme":"dark")", R"("theme":"dark","allowedSchemes":["st\nam"])")), false},
        {save(with(state, R"("theme":"dark")", R"("theme":"dark","allowedSchemes":["st\"am"])")), false},
        {save(with(state, R"("theme":"dark")", R"("theme":"dark","allowedSchemes":["steam","st\u0065am"])")), false},
        {save(with(state, R"("theme":"dark")", R"("theme":"dark","allowedSchemes":["Steam"])")), false},
        {save(with(state, R"("theme":"dark")", R"("theme":"dark","allowedSchemes":[1e2])")), false},
        {save(with(state, "],\"groups\"", "],,\"groups\"")), false},
        {save(state) + "x", false},
        {save(state) + std::string(1, '\0'), false},
        {save(state).substr(0, 600), false},
        {with(save(state), R"("id":1)", R"("id":{})"), false},
        {with(save(state), R"("id":1)", R"("id":1,"cmd":"fails")"), false},
        {with(save(state), R"("cmd":"state")", R"("cmd":"nope")"), false},
        {"[]", false},
    };
    // Each request is read both ways and the results are compared field by field.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        ParsedRequest quick = read_request(c.request, routes);
        ParsedRequest general = read_request_generally(c.request, routes);
        // texts is set only when the quick reader took the request; this checks that the case
        // meant for the quick path really took it.
        EXPECT_EQ(quick.texts != nullptr, c.quick);
        EXPECT_EQ(quick.refusal, general.refusal);
        EXPECT_EQ(quick.id_json, general.id_json);
        EXPECT_EQ(quick.cmd, general.cmd);
        ASSERT_EQ(quick.args.has_value(), general.args.has_value());
        // The saved file and the converted state are compared only for accepted state requests.
        if (!quick.args || quick.cmd != "state") continue;
        // Joins the streamed pieces into one text, the way a save writes the file.
        auto file = [](const StateArgument& a) {
            std::string text;
            EXPECT_TRUE(write_state_json(a, JsonLayout::Indented, [&](std::string_view piece) {
                text += piece;
                return Status{};
            }));
            return text;
        };
        // Both readings must produce the same file bytes and the same converted state.
        EXPECT_EQ(file(quick.args->state_to_save(0)), file(general.args->state_to_save(0)));
        EXPECT_EQ(to_json(quick.args->state(0)), to_json(general.args->state(0)));
    }
}

// The 3 kept back is the closing "}} of the request. The request is exactly kMaxRequestBytes,
// which is still accepted and runs fails.
TEST_F(BridgeTest, ARequestAboveTheLimitIsRefusedUnread) {
    std::string request = R"({"id":1,"cmd":"fails","args":{"unread":")";
    // Pads with 'a' up to the limit, less the closing quote and two braces added next.
    request.append(kMaxRequestBytes - request.size() - 3, 'a');
    request += "\"}}";
    ASSERT_EQ(request.size(), kMaxRequestBytes);
    EXPECT_EQ(bridge.handle(request), R"({"id":1,"ok":false,"error":"it went wrong"})");
    // One more byte puts the request over the limit by exactly one.
    request.insert(request.size() - 3, "a");
    // The page's pending request gets its refusal by the id it leads with.
    EXPECT_EQ(bridge.handle(request), R"({"id":1,"ok":false,"error":"invalid request: larger than 64 MiB"})");
    // too_large_answer sees only the start of the request. The id is echoed only when it is an
    // integer read before any other member: -42 with spaces around it is echoed; a text id, an id
    // after "cmd", a 20-digit id and 1.5 give null.
    for (const auto& [head, id] : {std::pair{R"( { "id" : -42 , "cmd")", "-42"}, std::pair{R"({"id":"x",)", "null"},
                                   std::pair{R"({"cmd":"x","id":3)", "null"}, std::pair{R"({"id":12345678901234567890,)", "null"},
                                   std::pair{R"({"id":1.5,)", "null"}, std::pair{R"({"id":7})", "7"}})
        EXPECT_EQ(Bridge::too_large_answer(head).substr(0, 7 + std::string(id).size()), R"({"id":)" + std::string(id) + ",") << head;
}

TEST_F(BridgeTest, AnAnswerIsValidUtf8WhateverTheCommandSaid) {
    // The failure text holds a lone 0xC3 lead byte and the encoded surrogate ED B0 80. The answer
    // replaces the first with one U+FFFD and the second with three.
    table.add("raw", {}, [](Args&) -> Result<std::string> { return fail("bad \xC3 byte \xED\xB0\x80 end"); });
    const std::string answer = bridge.handle(R"({"id":1,"cmd":"raw"})");
    EXPECT_TRUE(validate_utf8(answer)) << answer;
    EXPECT_EQ(answer, "{\"id\":1,\"ok\":false,\"error\":\"bad \xEF\xBF\xBD byte \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD end\"}");
}

// TearDown calls normalize_language("en-US") after each test. ErrorTextsFollowTheLanguage below
// switches the bridge to de-DE.
class CommandsTest : public testing::HostUnderTest {
protected:
    void TearDown() override { normalize_language("en-US"); }
};

// Faults early in the request and faults after the whole state, where a save
// that wrote as it read would have written everything: the file stays as it
// was and nothing else is left in its folder.
TEST_F(CommandsTest, SaveRefusedByTheBridgeLeavesTheFileUntouched) {
    // The first get loads the state and leaves velkaro.json in the folder, so there is a "before"
    // text to compare against.
    ASSERT_NE(bridge.handle(R"({"id":1,"cmd":"get_app_state"})").find(R"("ok":true)"), std::string::npos);
    const std::string before = read_text(folder.file("velkaro.json"));
    AppStateData state;
    // 200 records of 3000-character icons make roughly 600,000 bytes of icon text. Faults placed
    // after that much state would find any partial write.
    for (int i = 0; i < 200; ++i) {
        ShortcutRecord r;
        r.id = "id-" + std::to_string(i);
        r.targetPath = "C:\\Program Files\\app.exe";
        r.iconDataUrl = "data:image/png;base64," + std::string(3000, 'Q');
        state.shortcuts.push_back(r);
    }
    const std::string json = to_json(state);
    const std::string save = R"({"id":2,"cmd":"save_app_state","args":{"state":)" + json + "}}";
    // Cuts the JSON at the last ,"settings" and closes the object, so the state lacks its
    // settings.
    const std::string no_settings = json.substr(0, json.rfind(R"(,"settings")")) + "}";
    // The first two cases fail inside the state. The others fail only after the whole state has
    // been read: trailing text, a second "args", a second "state" argument, an invalid byte, or an
    // unpaired surrogate.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"id":2,"cmd":"save_app_state","args":{"state":{"shortcuts":[{"id":"x"}],"groups":[],"settings":{}}}})",
         R"(shortcuts[0] lacks member \"name\")"},
        {R"({"id":2,"cmd":"save_app_state","args":{"state":)" + no_settings + "}}", R"(the document lacks member \"settings\")"},
        {save + " x", "invalid request: "},
        {save.substr(0, save.size() - 1) + R"(,"args":{}})", R"(invalid request: duplicate member \"args\")"},
        {save.substr(0, save.size() - 2) + R"(,"state":1}})", R"(duplicate argument \"state\")"},
        {save.substr(0, save.size() - 1) + ",\"x\":\"\xFF\"}", "invalid request: invalid UTF-8 sequence at offset "},
        {save.substr(0, save.size() - 1) + R"(,"x":"\udc00"})", R"(invalid request: unpaired surrogate \\udc00)"},
    };
    // For every case, the answer must hold the error, the file must be byte-identical to before,
    // and no other file may remain in the folder.
    for (const auto& [request, error] : cases) {
        const std::string answer = bridge.handle(request);
        EXPECT_NE(answer.find(error), std::string::npos) << answer.substr(0, 300);
        EXPECT_EQ(read_text(folder.file("velkaro.json")), before);
        // Lists every entry in the folder; a temporary file left by the save would show up here.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"velkaro.json"});
    }
}

// Long icon texts without escapes go from the request to the file without a
// copy of their own; with or without, in either order of the request's
// members, the file and the next load are exactly those of the state sent.
TEST_F(CommandsTest, SavedIconsReachTheFileExactly) {
    // Icons: a long plain one, one with a quote, backslash and newline needing escapes, a short
    // one, an empty one, and the plain one again.
    AppStateData state;
    const std::string plain = "data:image/png;base64," + std::string(4000, 'Q') + "==";
    const std::string escaped = "data:image/png;base64," + std::string(300, '/') + "\"\\\n" + std::string(300, 'z');
    for (const std::string& icon : {plain, escaped, std::string("data:,short"), std::string(), plain}) {
        ShortcutRecord r;
        r.id = "id-" + std::to_string(state.shortcuts.size());
        r.iconDataUrl = icon;
        state.shortcuts.push_back(r);
    }
    const std::string json = to_json(state);
    // Written once: after the first load the file is the page's own version,
    // and a save over another one would be answered with that one instead.
    write_text(folder.file("velkaro.json"), "{}");
    // The same state is sent with "cmd" first and then with "args" first.
    for (const std::string& request : {R"({"id":1,"cmd":"save_app_state","args":{"state":)" + json + "}}",
                                       R"({"args":{"state":)" + json + R"(},"id":1,"cmd":"save_app_state"})"}) {
        ASSERT_EQ(bridge.handle(request), R"({"id":1,"ok":true,"value":null})");
        // The file must equal write_state_document of the sent state byte for byte, and the next
        // get must answer with the same JSON.
        EXPECT_EQ(read_text(folder.file("velkaro.json")), write_state_document(state));
        EXPECT_EQ(bridge.handle(R"({"id":2,"cmd":"get_app_state"})"), R"({"id":2,"ok":true,"value":)" + json + "}");
    }
}

// "{" is not a readable state file, so the get fails.
TEST_F(CommandsTest, ErrorTextsFollowTheLanguage) {
    write_text(folder.file("velkaro.json"), "{");
    EXPECT_EQ(bridge.handle(R"({"id":1,"cmd":"set_language","args":{"locale":"de-DE"}})"),
              R"({"id":1,"ok":true,"value":"de-DE"})");
    std::string answer = bridge.handle(R"({"id":2,"cmd":"get_app_state"})");
    // After switching to de-DE, the error comes in German, and the unreadable file is left as it
    // was.
    EXPECT_NE(answer.find("Die Einstellungsdatei ist ungültig: "), std::string::npos) << answer;
    EXPECT_EQ(read_text(folder.file("velkaro.json")), "{");
}

// LC_ALL overrides the other locale variables, so it alone decides the answer here.
TEST_F(CommandsTest, SystemLocaleComesFromTheEnvironment) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows takes the language from its settings, not the environment";
#else
    ::setenv("LC_ALL", "de_DE.UTF-8@euro", 1);
    EXPECT_EQ(bridge.handle(R"({"id":1,"cmd":"get_system_locale"})"), R"({"id":1,"ok":true,"value":"de-DE"})");
    ::setenv("LC_ALL", "C", 1);
    // The "C" locale gives an empty answer.
    EXPECT_EQ(bridge.handle(R"({"id":1,"cmd":"get_system_locale"})"), R"({"id":1,"ok":true,"value":""})");
    ::unsetenv("LC_ALL");
#endif
}

// The separate host process works in its own folder and answers one request per line.
TEST(Headless, AnswersOverStandardInputAndOutput) {
    TestFolder folder;
    testing::HeadlessProcess host(folder.path());
    std::string first = host.request(R"({"id":1,"cmd":"get_app_state","args":{}})");
    // A fresh folder gives an empty shortcut list and a first group with id "group-common".
    ASSERT_EQ(first.rfind(R"({"id":1,"ok":true,"value":{"shortcuts":[],"groups":[{"id":"group-common")", 0), 0u) << first;

    // The file it wrote is the answered state in the exact layout.
    auto stored = parse_state_document(read_text(folder.file("velkaro.json")));
    ASSERT_TRUE(stored);
    EXPECT_EQ(read_text(folder.file("velkaro.json")), write_state_document(*stored));
    EXPECT_EQ(first, R"({"id":1,"ok":true,"value":)" + to_json(*stored) + "}");

    // A state edited by hand in another layout loads.
    write_text(folder.file("velkaro.json"), "{\n\t\"settings\" : " + to_json(*stored).substr(to_json(*stored).find("{\"autoDelete")) .substr(0) );
    // A hand-written file with spaces, a CRLF, "language" first and members out of order.
    std::string hand = "{ \"groups\" : [ ] ,\r\n \"shortcuts\" : [ ] , \"settings\" : { \"language\" : \"fr-FR\", "
                       "\"autoDeleteDesktopShortcut\" : false, \"autoHideWhenDocked\" : true, \"alwaysOnTop\" : false, "
                       "\"launchAtStartup\" : false, \"hideAfterLaunch\" : false, \"showGroupBar\" : true, "
                       "\"dockPosition\" : \"left\", \"isPinned\" : false, \"windowWidth\" : 1, \"windowHeight\" : 2 } }\n";
    write_text(folder.file("velkaro.json"), hand);
    std::string second = host.request(R"({"id":2,"cmd":"get_app_state"})");
    // The answer lists the settings in the writer's order, with "language" after "windowHeight".
    EXPECT_NE(second.find(R"("dockPosition":"left","isPinned":false,"windowWidth":1,"windowHeight":2,"language":"fr-FR")"),
              std::string::npos) << second;

    // An unknown command is answered with its name quoted.
    EXPECT_EQ(host.request(R"({"id":3,"cmd":"no_such"})"), R"({"id":3,"ok":false,"error":"unknown command \"no_such\""})");
    // A line that is not JSON is still answered, with id null.
    EXPECT_EQ(host.request("not json").rfind(R"({"id":null,"ok":false,"error":"invalid request: )", 0), 0u);
    // finish is expected to return 0.
    EXPECT_EQ(host.finish(), 0);
}

TEST(Headless, HostileLinesAreAnsweredAndTheHostGoesOn) {
    TestFolder folder;
    // A save that a killed host left behind goes at the next start.
    write_text(folder.file("velkaro.json.tmp-999999999-0"), "half a state");
    testing::HeadlessProcess host(folder.path());
    // The first request must succeed before the folder is checked, so that the host is known to be
    // running.
    ASSERT_EQ(host.request(R"({"id":1,"cmd":"sim.calls"})").rfind(R"({"id":1,"ok":true)", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(folder.file("velkaro.json.tmp-999999999-0")));

    // The test controls parse as the bridge does: nesting costs no stack.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    EXPECT_EQ(host.request(R"({"id":2,"cmd":"sim.set_window","args":{"x":)" + deep + "}}"),
              R"({"id":2,"ok":true,"value":null})");
    EXPECT_EQ(host.request(R"({"id":3,"cmd":"sim.set_monitors","args":{"monitors":)" + deep + "}}"),
              R"({"id":3,"ok":false,"error":"a monitor must be an object"})");

    // A line above the limit is answered without being held, and the next
    // one is read from its own start.
    std::string big = R"({"id":4,"cmd":"sim.calls","args":{"x":")";
    big.append(kMaxRequestBytes, 'a');
    big += "\"}}";
    // The oversized line is refused with id 4, and it does not corrupt the next request.
    EXPECT_EQ(host.request(big), R"({"id":4,"ok":false,"error":"invalid request: larger than 64 MiB"})");
    // The next line is answered normally, so the reader resumed at the start of that line.
    EXPECT_EQ(host.request(R"({"id":5,"cmd":"sim.exit_code"})"), R"({"id":5,"ok":true,"value":null})");
    EXPECT_EQ(host.finish(), 0);
}

}  // namespace
}  // namespace velkaro
