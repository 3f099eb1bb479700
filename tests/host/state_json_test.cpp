/*
 * Tests the JSON form of the state. write_state_document and write_state_json write it in a fixed
 * member order, indented or compact, and can hand it out as pieces to a sink; parse_state_document
 * reads it back strictly and names the path of each fault. Writer output is compared byte for byte
 * with a fixed layout and with rapidjson's own rewrite, and each round trip must give an equal
 * state. The global hot key, the theme and the allowed schemes are written only when they differ
 * from their defaults. validate_utf8 and rfc3339_utc are tested last.
 */
#include <gtest/gtest.h>

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "host/state/state_json.hpp"
#include "host/state/state_writer.hpp"
#include "host/state/timestamp.hpp"

namespace velkaro {
namespace {

// A record with every member set, including an index below zero and an empty remark, so the layout
// test shows each kind of value.
ShortcutRecord sample_entry() {
    ShortcutRecord r;
    r.id = "0f8c2b8e-6c1a-4b7e-9d2a-1f3e5a7c9b0d";
    r.name = "App";
    r.originalShortcutPath = "C:\\Users\\u\\Desktop\\App.lnk";
    r.targetPath = "C:\\Program Files\\App\\app.exe";
    r.arguments = "--fast";
    r.workingDirectory = "C:\\Program Files\\App";
    r.iconPath = "C:\\Program Files\\App\\app.exe";
    r.iconIndex = -3;
    r.iconDataUrl = "data:image/png;base64,AAAA";
    r.groupId = "group-ungrouped";
    r.isFavorite = true;
    r.sortOrder = 10;
    r.remark = "";
    r.description = "desc";
    r.hotkey = "1601";
    r.showCommand = "normal";
    r.createdAt = "2024-05-01T08:30:00.123Z";
    r.updatedAt = "2024-05-01T08:30:00.123Z";
    return r;
}

// One entry and one group whose stamps carry nine fraction digits, the form rfc3339_utc gives for
// 123456700 ns.
AppStateData sample_state() {
    AppStateData s;
    s.shortcuts.push_back(sample_entry());
    s.groups.push_back(GroupRecord{"group-common", "Favorites", 10, "2024-05-01T08:30:00.123456700+00:00",
                                   "2024-05-01T08:30:00.123456700+00:00"});
    return s;
}

// A valid document with one entry, one group and the settings, as a template
// in which each case replaces one piece.
std::string document(std::string shortcut_members, std::string settings_members = "") {
    if (settings_members.empty())
        settings_members =
            R"("autoDeleteDesktopShortcut":true,"autoHideWhenDocked":true,"alwaysOnTop":false,)"
            R"("launchAtStartup":false,"hideAfterLaunch":false,"showGroupBar":true,"dockPosition":"none",)"
            R"("isPinned":false,"windowWidth":420,"windowHeight":640,"language":"system")";
    return R"({"shortcuts":[{)" + shortcut_members + R"(}],"groups":[{"id":"g","name":"G","sortOrder":1,)"
           R"("createdAt":"a","updatedAt":"b"}],"settings":{)" + settings_members + "}}";
}

// Every member the reader knows for an entry; the cases remove or change one of them at a time.
const std::string kEntry =
    R"("id":"1","name":"A","originalShortcutPath":"p","targetPath":"t","arguments":"","workingDirectory":"",)"
    R"("iconPath":"","iconIndex":0,"iconDataUrl":"","groupId":"g","isFavorite":false,"sortOrder":10,)"
    R"("remark":"","description":"","hotkey":"","showCommand":"normal","createdAt":"c","updatedAt":"u")";

// Replaces only the first occurrence, and records a test failure when the pattern is absent.
std::string replace(std::string text, const std::string& from, const std::string& to) {
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

// Two-space indentation, ": " between name and value, members in a fixed order, and no newline
// after the last brace.
TEST(StateWriter, WritesTheExactLayout) {
    AppStateData state = sample_state();
    state.groups.push_back(GroupRecord{"group-ungrouped", "Ungrouped", 20, "x", "y"});
    const std::string expected = R"({
  "shortcuts": [
    {
      "id": "0f8c2b8e-6c1a-4b7e-9d2a-1f3e5a7c9b0d",
      "name": "App",
      "originalShortcutPath": "C:\\Users\\u\\Desktop\\App.lnk",
      "targetPath": "C:\\Program Files\\App\\app.exe",
      "arguments": "--fast",
      "workingDirectory": "C:\\Program Files\\App",
      "iconPath": "C:\\Program Files\\App\\app.exe",
      "iconIndex": -3,
      "iconDataUrl": "data:image/png;base64,AAAA",
      "groupId": "group-ungrouped",
      "isFavorite": true,
      "sortOrder": 10,
      "remark": "",
      "description": "desc",
      "hotkey": "1601",
      "showCommand": "normal",
      "createdAt": "2024-05-01T08:30:00.123Z",
      "updatedAt": "2024-05-01T08:30:00.123Z"
    }
  ],
  "groups": [
    {
      "id": "group-common",
      "name": "Favorites",
      "sortOrder": 10,
      "createdAt": "2024-05-01T08:30:00.123456700+00:00",
      "updatedAt": "2024-05-01T08:30:00.123456700+00:00"
    },
    {
      "id": "group-ungrouped",
      "name": "Ungrouped",
      "sortOrder": 20,
      "createdAt": "x",
      "updatedAt": "y"
    }
  ],
  "settings": {
    "autoDeleteDesktopShortcut": true,
    "autoHideWhenDocked": true,
    "alwaysOnTop": false,
    "launchAtStartup": false,
    "hideAfterLaunch": false,
    "showGroupBar": true,
    "dockPosition": "none",
    "isPinned": false,
    "windowWidth": 420,
    "windowHeight": 640,
    "language": "system"
  }
})";
    EXPECT_EQ(write_state_document(state), expected);
}

TEST(StateWriter, EmptyListsAndEscapes) {
    AppStateData state;
    // Holds a control byte, tab, newline, quote, backslash, slash, DEL, non-ASCII text and a NUL.
    // The NUL is appended as a one-character string so that it stays in the text.
    state.settings.language = std::string("Ünï 中文 \x01\t\n\"\\/ \x7f") + std::string(1, '\0') + "end";
    const std::string text = write_state_document(state);
    // Empty lists are written as [] after the member name, on its line.
    EXPECT_NE(text.find("\"shortcuts\": [],\n  \"groups\": [],"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("language": "Ünï 中文 \u0001\t\n\"\\/ )" "\x7f" R"(\u0000end")"), std::string::npos) << text;
    EXPECT_NE(text.back(), '\n');
    // What is written reads back to the same state, NUL included.
    auto back = parse_state_document(text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, state);
}

// A library holding every kind of byte a text can: each control character,
// quotes, backslashes, slashes, DEL, NUL, non-ASCII, empty texts, the
// integer range's edges, icons long enough to span several written pieces.
AppStateData varied_state(int entries) {
    // controls holds all 32 bytes from 0x00 to 0x1F.
    std::string controls;
    for (int c = 0; c < 0x20; ++c) controls.push_back(static_cast<char>(c));
    AppStateData s;
    for (int i = 0; i < entries; ++i) {
        ShortcutRecord r = sample_entry();
        r.id = "id-" + std::to_string(i);
        r.name = i % 2 ? "Ünïcödé 中文 \xF0\x9F\x98\x80" : controls + "\"\\/\x7f end";
        r.arguments = i % 3 ? std::string("--say \"hi\"") : std::string();
        // The int minimum is spelt -2147483647 - 1 because the literal 2147483648 does not fit an
        // int.
        r.iconIndex = i % 2 ? -2147483647 - 1 : 2147483647;
        // At least 3000 copies of one character, chosen by i % 9, long enough to span several
        // written pieces. Every fifth icon also gets a backslash, a slash and a newline at
        // position 40, which the writer must escape.
        r.iconDataUrl = "data:image/png;base64," + std::string(3000 + i, "AZaz09+/="[i % 9]);
        if (i % 5 == 0) r.iconDataUrl.insert(40, "\\/\n");
        r.isFavorite = i % 2;
        r.sortOrder = -i;
        r.remark = std::string(1, '\0') + "after NUL";
        s.shortcuts.push_back(std::move(r));
    }
    s.groups.push_back(GroupRecord{"g\t1", "Gr\"oup", -1, "", "x"});
    s.groups.push_back(GroupRecord{"g2", "", 0, "a", "b"});
    s.settings.dockPosition = "left";
    s.settings.language = "";
    return s;
}

// The same text rewritten by a general-purpose JSON writer.
std::string rewritten(const std::string& text, JsonLayout layout) {
    // rapidjson parses the text and writes it again: pretty with a two-space indent for Indented,
    // with no whitespace for Compact. A parse error is recorded, but the rewrite still runs.
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    EXPECT_FALSE(doc.HasParseError());
    rapidjson::StringBuffer buffer;
    if (layout == JsonLayout::Indented) {
        rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buffer);
        w.SetIndent(' ', 2);
        doc.Accept(w);
    } else {
        rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
        doc.Accept(w);
    }
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Equal text means the writer's escapes, number forms and spacing match rapidjson's for the same
// document, in both layouts and for an empty state as well.
TEST(StateWriter, LayoutsAreThoseOfAGeneralJsonWriter) {
    for (const AppStateData& state : {varied_state(6), AppStateData{}}) {
        for (JsonLayout layout : {JsonLayout::Indented, JsonLayout::Compact}) {
            const std::string text = write_state_json(state, layout);
            EXPECT_EQ(text, rewritten(text, layout));
            auto back = parse_state_document(text);
            ASSERT_TRUE(back) << back.error();
            EXPECT_EQ(*back, state);
        }
    }
}

TEST(StateWriter, PiecesMakeTheWholeTextAndStopAtTheFirstFailure) {
    // 300 varied entries make the output large enough to arrive in several pieces; the sink
    // appends each one and counts them.
    const AppStateData state = varied_state(300);
    const std::string whole = write_state_document(state);
    std::string joined;
    int pieces = 0;
    ASSERT_TRUE(write_state_json(state, {}, JsonLayout::Indented, [&](std::string_view piece) -> Status {
        joined += piece;
        ++pieces;
        return {};
    }));
    EXPECT_EQ(joined, whole);
    EXPECT_GT(pieces, 2);

    int calls = 0;
    // The sink fails on its second call. write_state_json returns that error and makes no further
    // calls, so calls stays at 2.
    Status written = write_state_json(state, {}, JsonLayout::Indented, [&](std::string_view) -> Status {
        return ++calls == 2 ? Status(fail("disk full")) : Status();
    });
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "disk full");
    EXPECT_EQ(calls, 2);
}

// A written document reads back equal. A hand-made one then adds unknown members at the top,
// inside an entry and inside settings, with other whitespace.
TEST(StateReader, ReadsAnyLayoutAndMemberOrder) {
    AppStateData state = sample_state();
    auto back = parse_state_document(write_state_document(state));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, state);

    // Reordered members, other white space, unknown members at every level.
    std::string text = document(R"("extra":{"deep":[1,{"x":null}]},)" + kEntry, "");
    text = replace(text, R"({"shortcuts")", " \n\t{ \"unknown\" : [ ] , \"shortcuts\"");
    text = replace(text, R"("language":"system")", R"("language":"system","more":1.5)");
    auto read = parse_state_document(text);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->shortcuts.at(0).name, "A");
    EXPECT_EQ(read->groups.at(0).id, "g");
}

// iconDataUrl may be absent from an entry and language from settings; they read as empty text and
// "system".
TEST(StateReader, OptionalMembersTakeDefaults) {
    std::string text = document(replace(kEntry, R"("iconDataUrl":"",)", ""));
    text = replace(text, R"(,"language":"system")", "");
    auto read = parse_state_document(text);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->shortcuts.at(0).iconDataUrl, "");
    EXPECT_EQ(read->settings.language, "system");
}

TEST(StateReader, RefusesWhatTheRulesForbid) {
    const std::string valid = document(kEntry);
    struct Case {
        const char* what;
        std::string text;
        std::string error;
    };
    // Paths name the list index and the member. Duplicates are found even among unknown members.
    // Integers are judged by their text, so 10.0 and 1e3 are refused though whole, and so is
    // anything outside -2147483648 to 2147483647. A byte-order mark, trailing text or NUL, an
    // empty or non-object document, and a raw NUL in a string are refused. A lone high surrogate
    // is reported by position, a lone low one by its escape.
    const Case cases[] = {
        {"missing remark", document(replace(kEntry, R"("remark":"",)", "")), "shortcuts[0] lacks member \"remark\""},
        {"missing groups", replace(valid, R"("groups":[{"id":"g","name":"G","sortOrder":1,"createdAt":"a","updatedAt":"b"}],)", ""),
         "the document lacks member \"groups\""},
        {"missing group name", replace(valid, R"("name":"G",)", ""), "groups[0] lacks member \"name\""},
        {"missing setting", replace(valid, R"("isPinned":false,)", ""), "settings lacks member \"isPinned\""},
        {"duplicate member", replace(valid, R"("name":"A",)", R"("name":"A","name":"B",)"),
         "duplicate member \"name\" at line 1, column "},
        {"duplicate unknown member", replace(valid, R"("name":"A",)", R"("x":1,"name":"A","x":2,)"),
         "duplicate member \"x\""},
        {"null", replace(valid, R"("remark":"")", R"("remark":null)"), "shortcuts[0].remark: expected text, found null"},
        {"wrong type", replace(valid, R"("alwaysOnTop":false)", R"("alwaysOnTop":0)"),
         "settings.alwaysOnTop: expected a boolean, found a number"},
        {"string for integer", replace(valid, R"("sortOrder":10)", R"("sortOrder":"10")"),
         "shortcuts[0].sortOrder: expected a 32-bit integer, found text"},
        {"fraction", replace(valid, R"("sortOrder":10)", R"("sortOrder":1.5)"), "shortcuts[0].sortOrder: 1.5 is not an integer"},
        {"integral fraction", replace(valid, R"("sortOrder":10)", R"("sortOrder":10.0)"), "10.0 is not an integer"},
        {"exponent", replace(valid, R"("sortOrder":10)", R"("sortOrder":1e3)"), "1e3 is not an integer"},
        {"above range", replace(valid, R"("windowWidth":420)", R"("windowWidth":2147483648)"),
         "settings.windowWidth: 2147483648 is outside the 32-bit range"},
        {"below range", replace(valid, R"("sortOrder":10)", R"("sortOrder":-2147483649)"),
         "-2147483649 is outside the 32-bit range"},
        {"huge", replace(valid, R"("sortOrder":10)", R"("sortOrder":99999999999999999999999)"), "outside the 32-bit range"},
        {"list for object", replace(valid, R"("settings":{)", R"("settings":[],"x":{)"), "settings: expected an object, found a list"},
        {"object in list", replace(valid, R"("shortcuts":[{)", R"("shortcuts":[1,{)"), "shortcuts[0]: expected an object, found a number"},
        {"second entry", replace(valid, R"(}],"groups")", "}," "{" + replace(kEntry, R"("hotkey":"",)", "") + R"(}],"groups")"),
         "shortcuts[1] lacks member \"hotkey\""},
        {"byte-order mark", "\xEF\xBB\xBF" + valid, "byte-order mark"},
        {"trailing text", valid + " x", "at line 1"},
        {"trailing NUL", valid + std::string(1, '\0'), "text after the document"},
        {"not an object", "[]", "the document must be an object"},
        {"empty", "", "the document is empty"},
        {"truncated", valid.substr(0, valid.size() / 2), "at line 1, column"},
        {"raw NUL in string", replace(valid, R"("remark":"")", std::string("\"remark\":\"a") + '\0' + "b\""), "at line 1"},
        // A surrogate escape without its pair decodes to bytes that are no
        // UTF-8: stored, the file would never load again.
        {"lone low surrogate", replace(valid, R"("remark":"")", R"("remark":"a\udc00b")"),
         R"(shortcuts[0].remark: unpaired surrogate \udc00)"},
        {"low before high", replace(valid, R"("name":"G")", R"("name":"\udfff\ud800\udc00")"), R"(groups[0].name: unpaired surrogate \udfff)"},
        {"lone high surrogate", replace(valid, R"("remark":"")", R"("remark":"\ud800x")"), "unpaired surrogate at line 1, column "},
        {"in a setting", replace(valid, R"("dockPosition":"none")", R"("dockPosition":"\udc00")"),
         R"(settings.dockPosition: unpaired surrogate \udc00)"},
        {"in an unknown member", replace(valid, R"("name":"A",)", R"("name":"A","x":{"y":["\udc00"]},)"),
         R"(unpaired surrogate \udc00)"},
        {"in a member name", replace(valid, R"("name":"A",)", R"("name":"A","\udc00":1,)"),
         R"(unpaired surrogate \udc00 in a member name at line 1, column )"},
        {"hot key of the wrong type", replace(valid, R"("language":"system")", R"("language":"system","globalHotKey":false)"),
         "settings.globalHotKey: expected text, found a boolean"},
        {"hot key null", replace(valid, R"("language":"system")", R"("language":"system","globalHotKey":null)"),
         "settings.globalHotKey: expected text, found null"},
        {"hot key twice", replace(valid, R"("language":"system")", R"("globalHotKey":"","language":"system","globalHotKey":"")"),
         "duplicate member \"globalHotKey\""},
        {"theme of the wrong type", replace(valid, R"("language":"system")", R"("language":"system","theme":1)"),
         "settings.theme: expected text, found a number"},
        {"theme null", replace(valid, R"("language":"system")", R"("language":"system","theme":null)"),
         "settings.theme: expected text, found null"},
        {"theme twice", replace(valid, R"("language":"system")", R"("theme":"dark","language":"system","theme":"dark")"),
         "duplicate member \"theme\""},
    };
    // The expected text is matched as a substring, so a case may leave out the position or path it
    // does not test.
    for (const Case& c : cases) {
        auto result = parse_state_document(c.text);
        ASSERT_FALSE(result) << c.what;
        EXPECT_NE(result.error().find(c.error), std::string::npos) << c.what << ": " << result.error();
    }
}

// The default combination is Ctrl+Alt+Shift+V. Only another value, the empty one included, adds a
// globalHotKey member, placed after language.
TEST(StateFileHotKey, WrittenOnlyWhenItIsNotTheDefault) {
    // Today's form: no member, the default combination, and the same bytes back.
    const std::string today = write_state_document(sample_state());
    EXPECT_EQ(today.find("globalHotKey"), std::string::npos);
    auto read = parse_state_document(today);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->settings.globalHotKey, "Ctrl+Alt+Shift+V");
    EXPECT_EQ(write_state_document(*read), today);

    // The default spelt out in a file loads and is not written again.
    auto spelt = parse_state_document(replace(today, "\"language\": \"system\"",
                                              "\"language\": \"system\",\n    \"globalHotKey\": \"Ctrl+Alt+Shift+V\""));
    ASSERT_TRUE(spelt) << spelt.error();
    EXPECT_EQ(write_state_document(*spelt), today);

    // Another combination, and off (the empty text), go last in the settings.
    for (const char* value : {"Win+Space", ""}) {
        AppStateData state = sample_state();
        state.settings.globalHotKey = value;
        const std::string text = write_state_document(state);
        // The search text pins the member to the last place in settings: after language, and
        // straight before the closing braces.
        EXPECT_NE(text.find("\"language\": \"system\",\n    \"globalHotKey\": \"" + std::string(value) + "\"\n  }\n}"),
                  std::string::npos)
            << text;
        auto back = parse_state_document(text);
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(*back, state);
    }
}

TEST(StateFileHotKey, ACombinationThisBuildCannotParseLoadsAndIsKept) {
    // A key a later version offers, a stray space, a name we never heard of:
    // the library loads, and the text goes back to the file as it was.
    const std::string today = write_state_document(sample_state());
    // Texts this build cannot parse as a combination, one with a trailing space among them, are
    // stored as they stand rather than reset to the default, so writing gives the same text back.
    for (const char* value : {"Ctrl+Enter", "Ctrl+Alt+V ", "Hyper+X", "+"}) {
        const std::string text =
            replace(today, "\"language\": \"system\"", "\"language\": \"system\",\n    \"globalHotKey\": \"" + std::string(value) + "\"");
        auto read = parse_state_document(text);
        ASSERT_TRUE(read) << value << ": " << read.error();
        EXPECT_EQ(read->settings.globalHotKey, value);
        EXPECT_EQ(write_state_document(*read), text);
    }
}

// theme defaults to "system", and it is left out of the written file whenever it has that value,
// whether it was read or set.
TEST(StateFileTheme, WrittenOnlyWhenItIsNotTheDefaultAndKeptWhenUnknown) {
    // A library that never chose a theme keeps its bytes.
    const std::string today = write_state_document(sample_state());
    EXPECT_EQ(today.find("\"theme\""), std::string::npos);
    auto read = parse_state_document(today);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->settings.theme, "system");
    EXPECT_EQ(write_state_document(*read), today);
    auto spelt = parse_state_document(replace(today, "\"language\": \"system\"",
                                              "\"language\": \"system\",\n    \"theme\": \"system\""));
    ASSERT_TRUE(spelt) << spelt.error();
    EXPECT_EQ(write_state_document(*spelt), today);

    // The known values, and one a later version may add, go after the hot
    // key and come back as they were, in both layouts.
    for (const char* value : {"light", "dark", "sepia", ""}) {
        AppStateData state = sample_state();
        state.settings.globalHotKey = "Win+Space";
        // Any text is taken as a theme, the empty one included. With a hot key set, theme follows
        // globalHotKey as the last setting.
        state.settings.theme = value;
        const std::string text = write_state_document(state);
        EXPECT_NE(text.find("\"globalHotKey\": \"Win+Space\",\n    \"theme\": \"" + std::string(value) + "\"\n  }\n}"),
                  std::string::npos)
            << text;
        // The compact text must read back to the same state as the indented one.
        for (const std::string& layout : {text, write_state_json(state, JsonLayout::Compact)}) {
            auto back = parse_state_document(layout);
            ASSERT_TRUE(back) << value << ": " << back.error();
            EXPECT_EQ(*back, state);
        }
    }
}

// An empty list, even one spelt out in the file, is not written, so the bytes stay those of a file
// without it.
TEST(StateFileAllowedSchemes, WrittenOnlyWhenNotEmptyAndReadBackAsTheyWere) {
    // A library where nothing was allowed keeps its bytes.
    const std::string today = write_state_document(sample_state());
    EXPECT_EQ(today.find("allowedSchemes"), std::string::npos);
    auto spelt = parse_state_document(replace(today, "\"language\": \"system\"",
                                              "\"language\": \"system\",\n    \"allowedSchemes\": []"));
    ASSERT_TRUE(spelt) << spelt.error();
    EXPECT_TRUE(spelt->settings.allowedSchemes.empty());
    EXPECT_EQ(write_state_document(*spelt), today);

    // The schemes go last, in the order allowed, in the layout the page's
    // export writes too; the file reads back to the same bytes.
    AppStateData state = sample_state();
    state.settings.theme = "dark";
    // Order is kept as given, not sorted; "a+b-c.9" shows that '+', '-', '.' and digits are
    // accepted after the first letter.
    state.settings.allowedSchemes = {"steam", "com.epicgames.launcher", "battlenet", "a+b-c.9"};
    const std::string text = write_state_document(state);
    EXPECT_NE(text.find("\"theme\": \"dark\",\n    \"allowedSchemes\": [\n      \"steam\",\n      "
                        "\"com.epicgames.launcher\",\n      \"battlenet\",\n      \"a+b-c.9\"\n    ]\n  }\n}"),
              std::string::npos)
        << text;
    for (const std::string& layout : {text, write_state_json(state, JsonLayout::Compact)}) {
        auto back = parse_state_document(layout);
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(*back, state);
        EXPECT_EQ(write_state_document(*back), text);
    }
}

TEST(StateFileAllowedSchemes, RefusesWhatNoLaunchWouldMatch) {
    const std::string valid = document(kEntry);
    // Adds an allowedSchemes member after language in the template document.
    auto with = [&](const std::string& list) {
        return replace(valid, R"("language":"system")", R"("language":"system","allowedSchemes":)" + list);
    };
    std::string many = "[";
    // Builds a list of 101 names, s0 to s100, one over the limit.
    for (int i = 0; i <= 100; ++i) many += (i ? ",\"s" : "\"s") + std::to_string(i) + "\"";
    const std::string not_scheme = "not a URL scheme in lower case";
    const std::pair<std::string, std::string> cases[] = {
        {with(R"(["Steam"])"), "settings.allowedSchemes[0]: " + not_scheme},
        {with(R"(["steam","steam:"])"), "settings.allowedSchemes[1]: " + not_scheme},
        {with(R"(["steam",""])"), "settings.allowedSchemes[1]: " + not_scheme},
        {with(R"(["s"])"), "settings.allowedSchemes[0]: " + not_scheme},
        {with(R"(["1steam"])"), "settings.allowedSchemes[0]: " + not_scheme},
        {with(R"(["st am"])"), "settings.allowedSchemes[0]: " + not_scheme},
        {with(R"(["st\nam"])"), "settings.allowedSchemes[0]: " + not_scheme},
        {with("[\"" + std::string(65, 'a') + "\"]"), "settings.allowedSchemes[0]: " + not_scheme},
        {with(R"(["steam","battlenet","steam"])"), R"(settings.allowedSchemes[2]: "steam" is listed twice)"},
        {with(R"(["st\u0065am","steam"])"), R"(settings.allowedSchemes[1]: "steam" is listed twice)"},
        {with(many), "settings.allowedSchemes: more than 100 schemes"},
        {with(R"("steam")"), "settings.allowedSchemes: expected a list, found text"},
        {with("null"), "settings.allowedSchemes: expected a list, found null"},
        {with(R"([1])"), "settings.allowedSchemes[0]: expected text, found a number"},
        {with(R"(["steam",null])"), "settings.allowedSchemes[1]: expected text, found null"},
        {with(R"([["steam"]])"), "settings.allowedSchemes[0]: expected text, found a list"},
        {with(R"([{}])"), "settings.allowedSchemes[0]: expected text, found an object"},
        {with(R"(["\udc00"])"), R"(settings.allowedSchemes[0]: unpaired surrogate \udc00)"},
        {replace(with(R"([])"), R"("language")", R"("allowedSchemes":[],"language")"), R"(duplicate member "allowedSchemes")"},
    };
    for (const auto& [text, error] : cases) {
        auto result = parse_state_document(text);
        ASSERT_FALSE(result) << text;
        EXPECT_NE(result.error().find(error), std::string::npos) << result.error();
    }
    // A hundred is the most, and an escape that spells a scheme is that scheme.
    std::string hundred = many.substr(0, many.rfind(','));
    // Cutting at the last comma drops s100 and leaves exactly 100 names, the most the reader
    // accepts.
    auto read = parse_state_document(with(hundred + "]"));
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->settings.allowedSchemes.size(), 100u);
    auto escaped = parse_state_document(with(R"(["st\u0065am"])"));
    ASSERT_TRUE(escaped) << escaped.error();
    EXPECT_EQ(escaped->settings.allowedSchemes, std::vector<std::string>{"steam"});
}

TEST(StateReader, APairedSurrogateIsACharacter) {
    // An escaped high surrogate followed by an escaped low one decodes to one four-byte UTF-8
    // character.
    auto read = parse_state_document(replace(document(kEntry), R"("remark":"")", R"("remark":"\ud83d\ude00")"));
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->shortcuts[0].remark, "\xF0\x9F\x98\x80");
}

TEST(StateReader, AcceptsTheRangeEdges) {
    const std::string valid = document(kEntry);
    // Both ends of the 32-bit range are accepted, and "-0" counts as an integer despite its sign.
    for (const char* value : {"-2147483648", "2147483647", "0", "-0"}) {
        auto read = parse_state_document(replace(valid, R"("iconIndex":0)", std::string(R"("iconIndex":)") + value));
        ASSERT_TRUE(read) << value << ": " << read.error();
    }
}

TEST(StateReader, ReportsLineAndColumnOfADuplicate) {
    std::string text = write_state_document(sample_state());
    // Line 15 of the written layout is the entry's "sortOrder"; add "name" again after it.
    text = replace(text, "\"sortOrder\": 10,\n      \"remark\"", "\"sortOrder\": 10,\n      \"name\": \"B\",\n      \"remark\"");
    auto read = parse_state_document(text);
    ASSERT_FALSE(read);
    // Columns count from 1: six spaces of indentation put the opening quote of the duplicate name
    // in column 7.
    EXPECT_EQ(read.error(), "duplicate member \"name\" at line 16, column 7");
}

TEST(StateReader, SurvivesHostileInput) {
    // Deep nesting inside an ignored member is skipped without recursion.
    std::string deep = std::string(100000, '[') + std::string(100000, ']');
    auto read = parse_state_document(document(R"("x":)" + deep + "," + kEntry));
    EXPECT_TRUE(read) << read.error();
    // So is deep nesting where a record is expected: refused, not crashed.
    EXPECT_FALSE(parse_state_document(R"({"shortcuts":)" + deep + "}"));
    // A 50 MB text.
    std::string big(50u << 20, 'a');
    // The 50 MiB remark (50 << 20 bytes) must read back at its full length.
    read = parse_state_document(document(replace(kEntry, R"("remark":"")", "\"remark\":\"" + big + "\"")));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->shortcuts.at(0).remark.size(), big.size());
    // Every truncation of a valid document is refused cleanly.
    const std::string valid = document(kEntry);
    // Every prefix, from the empty text up to one byte short of the whole, must be refused.
    for (std::size_t n = 0; n < valid.size(); ++n) EXPECT_FALSE(parse_state_document(valid.substr(0, n))) << n;
}

TEST(Utf8, ValidationFindsTheFirstBadSequence) {
    EXPECT_TRUE(validate_utf8("plain, Ünï, 中文, 😀"));
    // Each bad text names where its first bad sequence starts. The faults are a byte that can
    // start nothing, a lead byte with no continuation, an overlong form of NUL, an encoded
    // surrogate, a value above U+10FFFF, and a three-byte sequence cut short.
    const std::pair<std::string, const char*> bad[] = {
        {"ab\xff", "offset 2"}, {"\xc3", "offset 0"}, {"x\xc0\x80", "offset 1"}, {"\xed\xa0\x80", "offset 0"},
        {"\xf4\x90\x80\x80", "offset 0"}, {"\xe4\xb8", "offset 0"},
    };
    for (auto& [text, where] : bad) {
        auto r = validate_utf8(text);
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().find(where), std::string::npos) << r.error();
    }
}

TEST(Timestamp, ShortestExactFraction) {
    using namespace std::chrono;
    const sys_days day = 2024y / May / 1;
    const auto base = day + 8h + 30min;
    // The fraction has 0, 3, 6 or 9 digits, the fewest that hold the value exactly, so 100 ms
    // stays .100 instead of becoming .1, and the offset is written +00:00. Each offset is cast to
    // system_clock's tick; 123456700 ns is a multiple of 100 ns, so it survives on a clock that
    // coarse.
    const std::pair<system_clock::duration, const char*> cases[] = {
        {duration_cast<system_clock::duration>(0ns), "2024-05-01T08:30:00+00:00"},
        {duration_cast<system_clock::duration>(123ms), "2024-05-01T08:30:00.123+00:00"},
        {duration_cast<system_clock::duration>(123456us), "2024-05-01T08:30:00.123456+00:00"},
        {duration_cast<system_clock::duration>(123456700ns), "2024-05-01T08:30:00.123456700+00:00"},
        {duration_cast<system_clock::duration>(100ms), "2024-05-01T08:30:00.100+00:00"},
    };
    for (auto [offset, text] : cases) EXPECT_EQ(rfc3339_utc(base + offset), text);
}

}  // namespace
}  // namespace velkaro
