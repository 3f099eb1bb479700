// velkaro.exe with its page layer running, through the stand-in runtime:
// each test starts the staged program, plays the page's part over the relay
// and reads what the program asked of its web view.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/bridge/json_writer.hpp"
#include "host/shell/unresponsive_page.hpp"
#include "host/system/utf16_win.hpp"
#include "host/system/win_handles.hpp"
#include "relay_harness.hpp"
// After the sockets header the harness brings.
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>
#include "tests/win/file_name_box.hpp"

namespace velkaro::test {
namespace {

// The program's own page address: the origin and URI that the program accepts, used as the web
// message source and navigation target throughout, while other origins check that the program
// refuses them.
constexpr char kOwnPage[] = "https://velkaro.invalid/index.html";

// Serialises fn's members inside one pair of braces through write_json, so the text always ends in
// "}". open_request relies on that last character.
std::string object(const std::function<void(JsonWriter&)>& fn) {
    return write_json([&](JsonWriter& w) {
        w.StartObject();
        fn(w);
        w.EndObject();
    });
}

// A request without its closing brace (RelayHarness::request adds the id).
std::string open_request(const std::function<void(JsonWriter&)>& fn) {
    std::string text = object(fn);
    // Drops that final "}" so more members can follow. For example, download appends
    // ",\"id\":7001}", and RelayHarness::request adds its own id before closing the object.
    text.pop_back();
    return text;
}

std::string web_message(const std::string& source, const std::string& json,
                        const std::vector<std::string>* files = nullptr) {
    return object([&](JsonWriter& w) {
        w.Key("t");
        w.String("webMessage");
        w.Key("source");
        w.String(source);
        w.Key("json");
        w.String(json);
        if (files) {
            w.Key("files");
            w.StartArray();
            for (const std::string& f : *files) w.String(f);
            w.EndArray();
        }
    });
}

// For example, bridge_request(2, "get_system_locale") gives
// {"id":2,"cmd":"get_system_locale","args":{}}. cmd is pasted in as it is, so it must hold no
// quote or backslash.
std::string bridge_request(int id, const char* cmd) {
    return "{\"id\":" + std::to_string(id) + ",\"cmd\":\"" + cmd + "\",\"args\":{}}";
}

// The id of a bridge answer the program posted, or -1.
std::int64_t answer_id(const Message& posted) {
    // Parses the posted message's "json" member. Non-JSON, a non-object, or a missing or
    // non-integer id all give -1, so events and pings count as no answer.
    rapidjson::Document doc;
    const std::string json = posted.text("json");
    doc.Parse(json.c_str(), json.size());
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("id") || !doc["id"].IsInt64()) return -1;
    return doc["id"].GetInt64();
}

// The token of the page's ping the program posted, or none for anything else.
std::optional<std::uint64_t> ping_token(const Message& posted) {
    // Only postMessage lines carry the page's json. Any other type, or any event other than "ping"
    // with an unsigned 64-bit token, gives nullopt.
    if (!posted.is("postMessage")) return std::nullopt;
    rapidjson::Document doc;
    const std::string json = posted.text("json");
    doc.Parse(json.c_str(), json.size());
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("event") || !doc["event"].IsString() ||
        std::string(doc["event"].GetString()) != "ping" || !doc.HasMember("token") || !doc["token"].IsUint64()) {
        return std::nullopt;
    }
    return doc["token"].GetUint64();
}

// The visible dialogs (message boxes, file dialogs) of the process now.
int dialogs_open(DWORD pid) {
    // EnumWindows visits top-level windows only. The lambda captures nothing so it converts to the
    // callback pointer, and Count travels through LPARAM instead.
    struct Count {
        DWORD pid;
        int n = 0;
    } count{pid};
    ::EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* c = reinterpret_cast<Count*>(data);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            // Sixteen characters hold "#32770". Longer class names are cut short and then never
            // match.
            wchar_t name[16] = {};
            ::GetClassNameW(window, name, 16);
            // Only visible windows of the given process with the dialog class are counted. A
            // hidden dialog counts as closed.
            if (owner == c->pid && std::wstring(name) == L"#32770" && ::IsWindowVisible(window)) ++c->n;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count.n;
}

// A top-level window of the process whose class is class_name, waiting for
// it a while; null when none came.
HWND window_of(DWORD pid, const wchar_t* class_name, DWORD timeout_ms = 10000) {
    // Polls every 50 ms until the deadline. Each round starts with a fresh Search, so no stale
    // handle carries over.
    struct Search {
        DWORD pid;
        const wchar_t* class_name;
        HWND found = nullptr;
    };
    // The deadline is on the 64-bit tick count, so it does not wrap during a test.
    const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
    for (;;) {
        Search search{pid, class_name};
        ::EnumWindows(
            [](HWND window, LPARAM data) -> BOOL {
                auto* s = reinterpret_cast<Search*>(data);
                DWORD owner = 0;
                ::GetWindowThreadProcessId(window, &owner);
                wchar_t name[64] = {};
                ::GetClassNameW(window, name, 64);
                // Matches only a visible window of the given process whose class name equals
                // class_name exactly. Names longer than 63 characters are cut by the 64-character
                // buffer and never match.
                if (owner == s->pid && std::wstring(name) == s->class_name && ::IsWindowVisible(window)) {
                    s->found = window;
                    // FALSE stops the enumeration at the first match. EnumWindows then reports
                    // failure, but only search.found is read.
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        // found is checked before the deadline, so a window that appears in the last round is
        // still returned. A timeout of 0 means exactly one round.
        if (search.found || ::GetTickCount64() >= deadline) return search.found;
        ::Sleep(50);
    }
}

// Gathers the text of every descendant of window (EnumChildWindows recurses), one line each, so
// tests can find() a phrase in a message box. A child's text longer than 511 characters is cut.
std::string text_of_window(HWND window) {
    std::string all;
    ::EnumChildWindows(
        window,
        [](HWND child, LPARAM data) -> BOOL {
            wchar_t text[512] = {};
            ::GetWindowTextW(child, text, 512);
            *reinterpret_cast<std::string*>(data) += wide_to_utf8(text) + "\n";
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&all));
    return all;
}

// The paths of a drag event the program posted to the page, or none when
// the message is something else.
std::optional<std::vector<std::string>> drag_paths(const Message& posted, const char* kind) {
    // Accepts only event "drag" whose kind equals kind ("over" or "drop" in the tests) and whose
    // paths member is an array.
    rapidjson::Document doc;
    const std::string json = posted.text("json");
    doc.Parse(json.c_str(), json.size());
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("event") || !doc["event"].IsString() ||
        std::string(doc["event"].GetString()) != "drag" || !doc.HasMember("kind") || !doc["kind"].IsString() ||
        std::string(doc["kind"].GetString()) != kind || !doc.HasMember("paths") || !doc["paths"].IsArray()) {
        return std::nullopt;
    }
    std::vector<std::string> paths;
    // Paths are kept in array order, so comparing them with the list that was sent also checks the
    // order.
    for (const auto& p : doc["paths"].GetArray()) paths.emplace_back(p.GetString());
    return paths;
}

// Each test owns one RelayHarness that starts the staged program and keeps every line the program
// sent. The helpers wrap the exchanges the tests repeat.
class StandinRelay : public ::testing::Test {
protected:
    void launch(const std::wstring& program, std::vector<std::pair<std::wstring, std::wstring>> env = {}) {
        std::string error;
        ASSERT_TRUE(harness_.start({program, std::move(env)}, error)) << error;
    }
    // Waits up to timeout ms for a line matching pred. On timeout it records a failure listing
    // every line seen and returns a Message with an empty line and an empty document, which
    // callers test with line.empty() to leave their waiting loops.
    Message expect(const std::function<bool(const Message&)>& pred, const char* what, DWORD timeout = 20000) {
        std::optional<Message> m = harness_.wait_for(pred, timeout);
        EXPECT_TRUE(m.has_value()) << "no " << what << " among:\n" << harness_.seen_text();
        return m.value_or(Message{"", std::make_shared<rapidjson::Document>()});
    }
    // The message's type doubles as the description printed when it never comes.
    Message expect_type(const char* type) {
        return expect([type](const Message& m) { return m.is(type); }, type);
    }
    // The page loads: navigation allowed, then the program's page served.
    void load_page() {
        // The program's reply to navigationStarting for its own page. userInitiated is false, as
        // for the navigation the program starts itself.
        std::optional<Message> started = harness_.request(open_request([](JsonWriter& w) {
            w.Key("t");
            w.String("navigationStarting");
            w.Key("uri");
            w.String(kOwnPage);
            w.Key("userInitiated");
            w.Bool(false);
        }));
        ASSERT_TRUE(started) << harness_.seen_text();
        // No cancel means the program let its own page load. load_page must follow each new
        // navigate before the page can speak.
        EXPECT_FALSE(started->flag("cancel"));
    }
    // Asks the bridge something harmless and returns the next answer's id
    // (a ping is no answer).
    std::int64_t next_answer_after(int probe_id) {
        // A request from the program's own origin with a harmless command. Its answer proves the
        // bridge is alive.
        harness_.send(web_message(kOwnPage, bridge_request(probe_id, "get_system_locale")));
        // Pings are skipped because report_unresponsive may leave one behind. The first other
        // posted message decides, so next_answer_after(2) returns 2 only if no earlier request's
        // answer is still waiting. The first test relies on this: request 1 from another origin,
        // then probe 2 answered next, shows request 1 was dropped.
        Message posted = expect([](const Message& m) { return m.is("postMessage") && !ping_token(m); }, "answer");
        return answer_id(posted);
    }
    // The page's own generated file: the runtime asks the program (reply id: id).
    void download(int id) {
        harness_.send(open_request([](JsonWriter& w) {
            w.Key("t");
            w.String("downloadStarting");
            w.Key("uri");
            w.String("blob:https://velkaro.invalid/1");
            w.Key("resultFilePath");
            w.String("C:\\users\\u\\Downloads\\velkaro-export-2026.json");
        }) + ",\"id\":" + std::to_string(id) + "}");
    }
    Message download_reply(int id) {
        // The reply whose id matches. Its cancel, handled and resultFilePath decide the download.
        return expect([id](const Message& m) { return m.is("reply") && m.number("id") == id; }, "the download's reply");
    }
    // The ids of the answers posted among the messages seen since index from.
    std::vector<std::int64_t> answers_since(std::size_t from) const {
        // Re-parses every seen line from index from onward. Posted messages without an id, such as
        // events and pings, are left out, so the vector lists only answers in the order they were
        // posted.
        std::vector<std::int64_t> ids;
        for (std::size_t i = from; i < harness_.seen().size(); ++i) {
            Message m = parse_message(harness_.seen()[i]);
            if (m.is("postMessage") && answer_id(m) >= 0) ids.push_back(answer_id(m));
        }
        return ids;
    }
    // True when any line seen since index from has the type "reload".
    bool seen_reload_since(std::size_t from) const {
        for (std::size_t i = from; i < harness_.seen().size(); ++i) {
            if (parse_message(harness_.seen()[i]).is("reload")) return true;
        }
        return false;
    }
    // The runtime reports the renderer unresponsive; the page echoes the
    // ping that comes with it when echo is set. The ping's token, if one came.
    std::optional<std::uint64_t> report_unresponsive(bool echo) {
        // Kind 2 is the unresponsive-renderer report, as this helper's name says. The tests use 0
        // and 1 for the ended browser and page processes.
        process_failed(2);
        // Asked from inside the runtime's event, which then ends.
        std::optional<std::uint64_t> token;
        expect(
            [&token](const Message& m) {
                if (std::optional<std::uint64_t> asked = ping_token(m)) token = asked;
                return m.is("event") && m.text("name") == "ProcessFailedHandled";
            },
            "the report handled");
        // Echoes only when a ping came, sending the pong command with the same token. An echo with
        // another token is tested below as proving nothing.
        if (echo && token) {
            harness_.send(web_message(kOwnPage, "{\"cmd\":\"pong\",\"args\":{\"token\":" + std::to_string(*token) + "}}"));
        }
        return token;
    }
    // The settings the program put on its view before it navigated, and
    // the runtime's events meanwhile as "event:NAME".
    std::map<std::string, bool> settings_until_navigate() {
        // Settings, events and controller calls share one map. The "event:" and "call:" prefixes
        // keep their names apart, and a setting made twice keeps its last value.
        std::map<std::string, bool> settings;
        expect(
            [&settings](const Message& m) {
                if (m.is("setting")) settings[m.text("name")] = m.flag("value");
                if (m.is("event")) settings["event:" + m.text("name")] = true;
                if (m.is("controllerCall")) settings["call:" + m.text("name")] = true;
                return m.is("navigate");
            },
            "navigate");
        return settings;
    }
    std::int64_t reply_state(const char* type) {
        // Sends an event of the given type for the program's own page with kind 1, user-initiated.
        // The reply's "state" is returned, or -1 when no reply came, which tests read as a runtime
        // held by the program.
        std::optional<Message> reply = harness_.request(open_request([type](JsonWriter& w) {
            w.Key("t");
            w.String(type);
            w.Key("uri");
            w.String(kOwnPage);
            w.Key("kind");
            w.Int(1);
            w.Key("userInitiated");
            w.Bool(true);
        }));
        return reply ? reply->number("state") : -1;
    }
    // kind 0 stands for the browser process ending, 1 for the page process ending, and 2 for the
    // unresponsive report, as the tests' traces say.
    void process_failed(int kind) {
        harness_.send("{\"t\":\"processFailed\",\"kind\":" + std::to_string(kind) + "}");
    }
    // Defined below and run by two tests with VELKARO_WV2_STANDIN_VIEW18 at "0" and at "1".
    void older_runtime_takes_drops_through_the_window(const wchar_t* view18);
    void exit_through_the_bridge() {
        // Request id 900 asks the bridge to end the program. A clean end must give exit code 0.
        harness_.send(web_message(kOwnPage, bridge_request(900, "exit_app")));
        // Empty when the program did not end within the harness's wait.
        std::optional<DWORD> code = harness_.wait_exit();
        ASSERT_TRUE(code.has_value()) << "the program did not end";
        EXPECT_EQ(*code, 0u);
    }

    // One harness per test: its process, its connection and its record of seen lines.
    RelayHarness harness_;
};

TEST_F(StandinRelay, LoaderBesideTheProgramServesThePageAndKeepsItHome) {
    // Started from the staged folder, so hello reports the loader as its entry and the controller,
    // filter and navigate lines follow in that order.
    launch(stage_folder() + L"\\velkaro.exe");
    Message hello = expect_type("hello");
    EXPECT_EQ(hello.text("entry"), "loader");
    EXPECT_FALSE(hello.text("userDataFolder").empty());
    expect_type("controller");
    Message filter = expect_type("filter");
    // The program registers for resource requests under its whole origin, so it serves the page
    // itself.
    EXPECT_EQ(filter.text("uri"), "https://velkaro.invalid/*");
    Message navigate = expect_type("navigate");
    EXPECT_EQ(navigate.text("uri"), kOwnPage);
    load_page();

    {
        SCOPED_TRACE("the bundle comes from the program with its rules in the headers");
        std::optional<Message> served = harness_.request(open_request([](JsonWriter& w) {
            w.Key("t");
            w.String("webResourceRequested");
            w.Key("uri");
            w.String(kOwnPage);
            w.Key("method");
            w.String("GET");
        }));
        ASSERT_TRUE(served) << harness_.seen_text();
        // The reply's response object carries status, all headers as one text, and body.
        const rapidjson::Value& response = (*served->doc)["response"];
        ASSERT_TRUE(response.IsObject()) << served->line;
        EXPECT_EQ(response["status"].GetInt(), 200);
        const std::string headers = response["headers"].GetString();
        // The headers are searched as text, so their order and any other headers do not matter.
        EXPECT_NE(headers.find("Content-Security-Policy: default-src 'none'"), std::string::npos) << headers;
        EXPECT_NE(headers.find("Content-Type: text/html"), std::string::npos) << headers;
        // Over 100 characters: the served page is more than an empty shell.
        EXPECT_GT(response["body"].GetStringLength(), 100u);
    }
    {
        SCOPED_TRACE("nothing else under our origin");
        std::optional<Message> missing = harness_.request(open_request([](JsonWriter& w) {
            w.Key("t");
            w.String("webResourceRequested");
            w.Key("uri");
            w.String("https://velkaro.invalid/other.js");
            w.Key("method");
            w.String("GET");
        }));
        ASSERT_TRUE(missing);
        EXPECT_EQ((*missing->doc)["response"]["status"].GetInt(), 404);
    }
    {
        SCOPED_TRACE("navigation elsewhere is cancelled, a new window opens nothing");
        // A foreign host, the same host over http and a local file are all cancelled, so only the
        // exact https origin is kept.
        const char* elsewhere[] = {"https://example.com/", "http://velkaro.invalid/index.html", "file:///C:/x.html"};
        for (const char* uri : elsewhere) {
            std::optional<Message> reply = harness_.request(open_request([uri](JsonWriter& w) {
                w.Key("t");
                w.String("navigationStarting");
                w.Key("uri");
                w.String(uri);
                w.Key("userInitiated");
                w.Bool(true);
            }));
            ASSERT_TRUE(reply);
            EXPECT_TRUE(reply->flag("cancel")) << uri;
        }
        // Frames follow the same rule: only the program's own page passes, and about:blank is
        // cancelled as well.
        for (const auto& [uri, cancel] : {std::pair<const char*, bool>{"https://example.com/frame", true},
                                          std::pair<const char*, bool>{"about:blank", true},
                                          std::pair<const char*, bool>{kOwnPage, false}}) {
            std::optional<Message> frame = harness_.request(open_request([uri = uri](JsonWriter& w) {
                w.Key("t");
                w.String("frameNavigationStarting");
                w.Key("uri");
                w.String(uri);
            }));
            ASSERT_TRUE(frame);
            EXPECT_EQ(frame->flag("cancel"), cancel) << "a frame going to " << uri;
        }
        std::optional<Message> popup = harness_.request(open_request([](JsonWriter& w) {
            w.Key("t");
            w.String("newWindowRequested");
            w.Key("uri");
            w.String("https://example.com/");
            w.Key("userInitiated");
            w.Bool(true);
        }));
        ASSERT_TRUE(popup);
        // handled true with no newWindow means the popup request is swallowed and no window opens.
        EXPECT_TRUE(popup->flag("handled"));
        EXPECT_FALSE(popup->flag("newWindow"));
    }
    {
        SCOPED_TRACE("a request from another origin gets no answer; ours does");
        // Request 1 comes from a foreign origin. Probe 2 being the next answer shows that request
        // 1 was never answered.
        harness_.send(web_message("https://evil.example/", bridge_request(1, "get_system_locale")));
        EXPECT_EQ(next_answer_after(2), 2);
    }
    exit_through_the_bridge();
}

TEST_F(StandinRelay, RuntimeThatCannotStartEndsTheProgramWithItsReason) {
    // Nobody listens there: the stand-in's environment fails as a runtime
    // whose browser process cannot start.
    std::string error;
    ASSERT_TRUE(harness_.start({stage_folder() + L"\\velkaro.exe", {{L"VELKARO_WV2_STANDIN", L"127.0.0.1:1"}}}, error,
                               false))
        << error;
    // The error box may take a while, so the wait here is up to 30 s.
    HWND box = window_of(harness_.pid(), L"#32770", 30000);
    ASSERT_NE(box, nullptr);
    EXPECT_NE(text_of_window(box).find("failed to run Velkaro: the web view's environment"), std::string::npos)
        << text_of_window(box);
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    std::optional<DWORD> code = harness_.wait_exit();
    ASSERT_TRUE(code.has_value());
    // Exit code 1 marks the start that failed.
    EXPECT_EQ(*code, 1u);
}

TEST_F(StandinRelay, AFailedFirstStartShowsItsReasonOutsideTheRuntimesCallback) {
    // The environment fails; the runtime goes on delivering (here: a reply)
    // while the program's message box is open.
    launch(stage_folder() + L"\\velkaro.exe", {{L"VELKARO_WV2_STANDIN_ENVIRONMENTS", L"0"}});
    HWND box = window_of(harness_.pid(), L"#32770", 30000);
    ASSERT_NE(box, nullptr) << harness_.seen_text();
    EXPECT_NE(text_of_window(box).find("failed to run Velkaro: the web view's environment"), std::string::npos)
        << text_of_window(box);
    // A reply arriving (anything but -1) while the box is open shows that the box runs outside the
    // runtime's callback.
    EXPECT_NE(reply_state("permissionRequested"), -1) << "the runtime was held while the box was open";
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    std::optional<DWORD> code = harness_.wait_exit();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 1u);
}

// The per-user place of the installed runtime's record; a test that sets it
// removes it again.
class InstalledRuntimeRecord {
public:
    // The per-user key under HKEY_CURRENT_USER where the record's EBWebView value is written.
    static constexpr wchar_t kKey[] =
        L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
    // Deletes only the value and leaves the key. It runs even when name was never called.
    ~InstalledRuntimeRecord() { ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"EBWebView"); }
    // Points the record at folder. The size counts the terminating null, as REG_SZ data needs. The
    // ASSERT only returns from this helper.
    void name(const std::wstring& folder) {
        win::RegKey key;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(), nullptr),
                  ERROR_SUCCESS);
        ::RegSetValueExW(key.get(), L"EBWebView", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                         static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
    }
};

TEST_F(StandinRelay, ANewBrowserProcessComesFromTheRuntimeInstalledNow) {
    InstalledRuntimeRecord record;
    // The record points at the staged runtime before the program starts, so the program's first
    // lookup finds it.
    record.name(stage_folder() + L"\\webview2-runtime");
    // The copy in runtime-route starts without the loader, reaching the runtime through the
    // record.
    launch(stage_folder() + L"\\runtime-route\\velkaro.exe");
    Message first = expect_type("hello");
    EXPECT_NE(first.text("module").find("\\webview2-runtime\\"), std::string::npos) << first.line;
    expect_type("navigate");
    load_page();
    EXPECT_EQ(next_answer_after(50), 50);

    // An update put the runtime elsewhere; then the browser process ended.
    record.name(stage_folder() + L"\\webview2-runtime-update");
    process_failed(0);
    Message second = expect_type("hello");
    // The new environment's module comes from the update folder, so the runtime is looked up anew
    // on each restart.
    EXPECT_NE(second.text("module").find("\\webview2-runtime-update\\"), std::string::npos) << second.line;
    expect_type("navigate");
    load_page();
    EXPECT_EQ(next_answer_after(51), 51);
    exit_through_the_bridge();
}

TEST_F(StandinRelay, InstalledRuntimeFoundThroughTheEdgeUpdateKey) {
    InstalledRuntimeRecord record;
    record.name(stage_folder() + L"\\webview2-runtime");
    launch(stage_folder() + L"\\runtime-route\\velkaro.exe");
    Message hello = expect_type("hello");
    // Entry "runtime", unlike "loader" in the first test, shows the runtime was found through the
    // record.
    EXPECT_EQ(hello.text("entry"), "runtime");
    expect_type("controller");
    Message navigate = expect_type("navigate");
    EXPECT_EQ(navigate.text("uri"), kOwnPage);
    load_page();
    EXPECT_EQ(next_answer_after(3), 3);
    exit_through_the_bridge();
}

TEST_F(StandinRelay, PageSettingsPermissionsAndDropsOverThePage) {
    launch(stage_folder() + L"\\velkaro.exe");
    expect_type("hello");
    // Collects everything the program set before its first navigate.
    const std::map<std::string, bool> settings = settings_until_navigate();
    const std::pair<const char*, bool> expected[] = {
        {"IsWebMessageEnabled", true},
        {"AreDevToolsEnabled", false},
        {"AreBrowserAcceleratorKeysEnabled", false},
        {"IsPasswordAutosaveEnabled", false},
        {"IsGeneralAutofillEnabled", false},
        {"AreHostObjectsAllowed", false},
        {"AreDefaultScriptDialogsEnabled", false},
    };
    for (const auto& [name, value] : expected) {
        // ASSERT stops the loop at the first setting never made, before at() could throw.
        ASSERT_TRUE(settings.count(name)) << name << " never set";
        EXPECT_EQ(settings.at(name), value) << name;
    }
    EXPECT_TRUE(settings.count("call:MoveFocus")) << "the keyboard focus is passed to the view once it is there";
    // A profile without a dark-mode choice is light: the view's fill is the light page's ground.
    EXPECT_NE(harness_.seen_text().find(R"("name":"put_DefaultBackgroundColor","colour":"#f4f1ea")"),
              std::string::npos)
        << "the view is filled with the page's ground before the page draws";
    load_page();

    // The state 2 is what the program answers to permission requests, which the message says are
    // denied.
    EXPECT_EQ(reply_state("permissionRequested"), 2) << "permission requests are denied";

    // A name with a space and one with a non-ASCII letter check that the paths pass unchanged as
    // UTF-8.
    const std::vector<std::string> files = {"C:\\users\\u\\Desktop\\App One.lnk", "C:\\Tools\\Zoë.lnk"};
    {
        SCOPED_TRACE("files dropped over our page reach it as the window's drop event");
        // A drop message carrying files from the program's own page must come back as a drag event
        // of kind "drop" with the same paths.
        harness_.send(web_message(kOwnPage, R"({"event":"drop"})", &files));
        Message posted = expect([](const Message& m) { return m.is("postMessage"); }, "drop event");
        std::optional<std::vector<std::string>> paths = drag_paths(posted, "drop");
        ASSERT_TRUE(paths) << posted.line;
        EXPECT_EQ(*paths, files);
        // The page receives the drag so that it can hand the files over.
        EXPECT_NE(harness_.seen_text().find(R"("name":"put_AllowExternalDrop","value":true)"), std::string::npos);
    }
    {
        SCOPED_TRACE("another origin's drop and objects with a request are not taken");
        harness_.send(web_message("https://evil.example/index.html", R"({"event":"drop"})", &files));
        // Neither message may be taken. A posted drop event or answer would be a non-ping
        // postMessage whose id is not 6, so probe 6 would fail.
        harness_.send(web_message(kOwnPage, bridge_request(5, "get_system_locale"), &files));
        EXPECT_EQ(next_answer_after(6), 6);
    }
    {
        SCOPED_TRACE("moving the window tells the view");
        HWND main = window_of(harness_.pid(), L"VelkaroMainWindow");
        ASSERT_NE(main, nullptr);
        ::SetWindowPos(main, nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        expect([](const Message& m) { return m.is("controllerCall") && m.text("name") == "NotifyParentWindowPositionChanged"; },
               "NotifyParentWindowPositionChanged");
    }
    {
        SCOPED_TRACE("out of sight (hidden, or tucked away at an edge) the view keeps little memory");
        HWND main = window_of(harness_.pid(), L"VelkaroMainWindow");
        ASSERT_NE(main, nullptr);
        RECT outer{};
        ::GetWindowRect(main, &outer);
        // Waits for put_MemoryUsageTargetLevel with the given value: 1 when out of sight, 0 when
        // back.
        const auto level_becomes = [this](int level) {
            expect(
                [level](const Message& m) {
                    return m.is("viewCall") && m.text("name") == "put_MemoryUsageTargetLevel" && m.number("value") == level;
                },
                level == 1 ? "low memory" : "normal memory");
        };
        ::ShowWindow(main, SW_HIDE);
        level_becomes(1);
        ::ShowWindow(main, SW_SHOWNOACTIVATE);
        level_becomes(0);
        ::SetWindowPos(main, nullptr, -(outer.right - outer.left) + 4, outer.top, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        level_becomes(1);
        ::SetWindowPos(main, nullptr, outer.left, outer.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        level_becomes(0);
    }
    {
        SCOPED_TRACE("the sizing band along the top edge stays the window's; the view covers the rest");
        HWND main = window_of(harness_.pid(), L"VelkaroMainWindow");
        ASSERT_NE(main, nullptr);
        RECT outer{};
        ::GetWindowRect(main, &outer);
        // One pixel below the top edge, halfway across, in screen coordinates as WM_NCHITTEST
        // takes them.
        const POINT in_band{(outer.left + outer.right) / 2, outer.top + 1};
        EXPECT_EQ(::SendMessageW(main, WM_NCHITTEST, 0, MAKELPARAM(in_band.x, in_band.y)), HTTOP);
        // In the window's client area (which starts at its top edge): no
        // child window of the view in the band, the view's below it.
        const LONG middle = (outer.right - outer.left) / 2;
        // ChildWindowFromPointEx takes client coordinates. At y = 1 it returns main itself, so no
        // child of the view lies in the band.
        EXPECT_EQ(::ChildWindowFromPointEx(main, POINT{middle, 1}, CWP_SKIPINVISIBLE), main);
        // At y = 40 a child window, the view's, covers the point.
        EXPECT_NE(::ChildWindowFromPointEx(main, POINT{middle, 40}, CWP_SKIPINVISIBLE), main);
    }
    exit_through_the_bridge();
}

TEST_F(StandinRelay, RequestsBehindAFileChooserAreAnsweredAfterItInOrderWhileTheRuntimeGoesOn) {
    launch(stage_folder() + L"\\velkaro.exe");
    expect_type("hello");
    expect_type("navigate");
    load_page();
    EXPECT_EQ(next_answer_after(39), 39);

    // Request 40 opens the file chooser. Its answer must come only after the chooser closes.
    harness_.send(web_message(
        kOwnPage,
        R"({"id":40,"cmd":"shell.choose_shortcut_file","args":{"title":"Pick a shortcut","filterName":"Shortcuts"}})"));
    HWND chooser = window_of(harness_.pid(), L"#32770", 30000);
    ASSERT_NE(chooser, nullptr) << harness_.seen_text();
    // Requests 41 and 42 arrive while the chooser is open and must wait behind request 40.
    harness_.send(web_message(kOwnPage, bridge_request(41, "get_system_locale")));
    harness_.send(web_message(kOwnPage, bridge_request(42, "get_system_locale")));
    // Lines seen from here on are checked for any posted message.
    const std::size_t before = harness_.seen().size();
    {
        // The runtime raises nothing while a handler of the program runs: had
        // the chooser been opened inside the message's handler, this would
        // wait for it.
        SCOPED_TRACE("the runtime's other events go on while the chooser is open");
        EXPECT_EQ(reply_state("permissionRequested"), 2);
    }
    std::vector<std::int64_t> answered;
    for (std::size_t i = before; i < harness_.seen().size(); ++i) {
        Message m = parse_message(harness_.seen()[i]);
        // Any postMessage counts here, even one without an id, so the check is that nothing at all
        // was posted.
        if (m.is("postMessage")) answered.push_back(answer_id(m));
    }
    EXPECT_EQ(answered, std::vector<std::int64_t>{}) << "answered while the chooser was still open";

    ::PostMessageW(chooser, WM_COMMAND, IDCANCEL, 0);
    // Collects three posted messages after the cancel. An empty line from a timed-out expect ends
    // the loop early.
    while (answered.size() < 3) {
        Message posted = expect([](const Message& m) { return m.is("postMessage"); }, "answer");
        if (posted.line.empty()) break;
        answered.push_back(answer_id(posted));
    }
    // The chooser's answer comes first, then the queued requests in the order they arrived.
    EXPECT_EQ(answered, (std::vector<std::int64_t>{40, 41, 42}));
    exit_through_the_bridge();
}

TEST_F(StandinRelay, AGeneratedFileIsSavedWhereTheSaveDialogSaysAndNowhereWhenCancelled) {
    launch(stage_folder() + L"\\velkaro.exe");
    expect_type("hello");
    expect_type("navigate");
    load_page();
    EXPECT_EQ(next_answer_after(70), 70);
    // The path the runtime proposes for the page's file, offered to the Save dialog.
    const std::string downloads = "C:\\users\\u\\Downloads\\velkaro-export-2026.json";
    // Both runs use reply id 7001, since the first download is decided before the second starts.
    const auto download = [this, &downloads]() {
        harness_.send(open_request([&downloads](JsonWriter& w) {
            w.Key("t");
            w.String("downloadStarting");
            w.Key("uri");
            w.String("blob:https://velkaro.invalid/1");
            w.Key("resultFilePath");
            w.String(downloads);
        }) + ",\"id\":7001}");
    };
    const auto reply = [this]() {
        return expect([](const Message& m) { return m.is("reply") && m.number("id") == 7001; }, "the download's reply");
    };
    {
        SCOPED_TRACE("cancelled: nothing is saved");
        download();
        HWND dialog = window_of(harness_.pid(), L"#32770", 30000);
        ASSERT_NE(dialog, nullptr) << harness_.seen_text();
        ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        Message answer = reply();
        EXPECT_TRUE(answer.flag("cancel")) << answer.line;
    }
    {
        SCOPED_TRACE("saved where the user said, without the runtime's own download bubble");
        wchar_t temp[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, temp);
        // The process id makes the file name unique to this test run inside the temp folder.
        const std::wstring chosen = std::wstring(temp) + L"velkaro-saved-" + std::to_wstring(::GetCurrentProcessId()) +
                                    L".json";
        ::DeleteFileW(chosen.c_str());
        download();
        HWND dialog = window_of(harness_.pid(), L"#32770", 30000);
        ASSERT_NE(dialog, nullptr) << harness_.seen_text();
        // Finds the dialog's name box. WM_SETTEXT puts the full chosen path in it before IDOK
        // accepts.
        HWND name = testing::file_name_box(dialog);
        ASSERT_NE(name, nullptr);
        ::SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(chosen.c_str()));
        ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        Message answer = reply();
        EXPECT_FALSE(answer.flag("cancel")) << answer.line;
        // handled set keeps the runtime's own download handling out. resultFilePath is the chosen
        // path in UTF-8.
        EXPECT_TRUE(answer.flag("handled")) << answer.line;
        EXPECT_EQ(answer.text("resultFilePath"), wide_to_utf8(chosen));
    }
    exit_through_the_bridge();
}

TEST_F(StandinRelay, ASaveDialogThatCannotOpenSaysWhyAndSavesNothing) {
    launch(stage_folder() + L"\\velkaro.exe", {{L"VELKARO_WV2_STANDIN_NO_SAVE_DIALOG", L"1"}});
    expect_type("hello");
    expect_type("navigate");
    load_page();
    EXPECT_EQ(next_answer_after(70), 70);
    download(7001);
    EXPECT_TRUE(download_reply(7001).flag("cancel")) << "nothing is saved";
    // The page is told of the failure through a posted message, which must not be a ping.
    Message told = expect([](const Message& m) { return m.is("postMessage") && !ping_token(m); }, "the page told");
    rapidjson::Document event;
    const std::string json = told.text("json");
    event.Parse(json.c_str(), json.size());
    ASSERT_TRUE(event.IsObject()) << told.line;
    EXPECT_STREQ(event["event"].GetString(), "download") << told.line;
    EXPECT_STREQ(event["kind"].GetString(), "failed") << told.line;
    const std::string error = event["error"].GetString();
    // rfind from index 0 equals 0 only when error starts with the given text.
    EXPECT_EQ(error.rfind("The Save dialog could not be opened: ", 0), 0u) << error;
    EXPECT_NE(error.find("0x80070005"), std::string::npos) << "with the system's reason: " << error;
    // SaveDialogRefused in the seen lines shows the program did ask for the dialog.
    EXPECT_NE(harness_.seen_text().find("SaveDialogRefused"), std::string::npos) << "the dialog was asked for";
    // No dialog is left open after the failure.
    EXPECT_EQ(dialogs_open(harness_.pid()), 0);
    exit_through_the_bridge();
}

TEST_F(StandinRelay, NothingRunsWhileTheSaveDialogIsOpenAndWhatCameMeanwhileRunsAfterItInOrder) {
    launch(stage_folder() + L"\\velkaro.exe");
    expect_type("hello");
    expect_type("navigate");
    load_page();
    EXPECT_EQ(next_answer_after(39), 39);

    // The first download's Save dialog opens. What follows must wait behind it.
    download(7001);
    HWND save = window_of(harness_.pid(), L"#32770", 30000);
    ASSERT_NE(save, nullptr) << harness_.seen_text();
    const std::size_t before = harness_.seen().size();
    // A chooser request, a bridge request and a second download all arrive while the Save dialog
    // is open.
    harness_.send(web_message(
        kOwnPage,
        R"({"id":40,"cmd":"shell.choose_shortcut_file","args":{"title":"Pick a shortcut","filterName":"Shortcuts"}})"));
    harness_.send(web_message(kOwnPage, bridge_request(41, "get_system_locale")));
    download(7002);
    {
        SCOPED_TRACE("the runtime goes on, and what came waits: one dialog, no answer");
        // Two replies 500 ms apart show the runtime keeps delivering events while the dialog is
        // open.
        EXPECT_EQ(reply_state("permissionRequested"), 2);
        ::Sleep(500);
        EXPECT_EQ(reply_state("permissionRequested"), 2);
        EXPECT_EQ(dialogs_open(harness_.pid()), 1) << "a second dialog opened on the window";
        EXPECT_EQ(answers_since(before), std::vector<std::int64_t>{});
        // No line with id 7002 means the program has not yet replied to the second download.
        EXPECT_EQ(harness_.seen_text().find(R"("id":7002)"), std::string::npos) << "the second download was decided";
    }
    ::PostMessageW(save, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(download_reply(7001).flag("cancel"));
    {
        SCOPED_TRACE("then the chooser, alone");
        HWND chooser = nullptr;
        // Up to 100 rounds of 300 ms each, about 30 s in all. A dialog other than the closed Save
        // dialog is the chooser.
        for (int i = 0; i < 100 && chooser == nullptr; ++i) {
            HWND found = window_of(harness_.pid(), L"#32770", 300);
            if (found != save) chooser = found;
        }
        ASSERT_NE(chooser, nullptr) << harness_.seen_text();
        EXPECT_EQ(dialogs_open(harness_.pid()), 1);
        EXPECT_EQ(answers_since(before), std::vector<std::int64_t>{});
        ::PostMessageW(chooser, WM_COMMAND, IDCANCEL, 0);
        // Waits until two answers with ids are seen, or until expect times out and returns an
        // empty line.
        while (answers_since(before).size() < 2) {
            if (expect([](const Message& m) { return m.is("postMessage"); }, "answer").line.empty()) break;
        }
        // The chooser's answer (40), then the request queued behind it (41).
        EXPECT_EQ(answers_since(before), (std::vector<std::int64_t>{40, 41}));
    }
    {
        SCOPED_TRACE("then the second download's Save dialog");
        // The second download's dialog opens only after the chooser closed.
        HWND second = window_of(harness_.pid(), L"#32770", 30000);
        ASSERT_NE(second, nullptr) << harness_.seen_text();
        EXPECT_EQ(dialogs_open(harness_.pid()), 1);
        ::PostMessageW(second, WM_COMMAND, IDCANCEL, 0);
        EXPECT_TRUE(download_reply(7002).flag("cancel"));
    }
    exit_through_the_bridge();
}

TEST_F(StandinRelay, EveryDownloadIsDecidedWhenTheProgramEndsFirst) {
    launch(stage_folder() + L"\\velkaro.exe");
    expect_type("hello");
    expect_type("navigate");
    load_page();
    EXPECT_EQ(next_answer_after(50), 50);
    download(7001);
    ASSERT_NE(window_of(harness_.pid(), L"#32770", 30000), nullptr) << harness_.seen_text();
    download(7002);  // waits for the first one's dialog
    EXPECT_EQ(reply_state("permissionRequested"), 2);

    // The window closed by the system (Alt+F4, the taskbar) while the Save
    // dialog is open: the program ends.
    HWND main = window_of(harness_.pid(), L"VelkaroMainWindow");
    ASSERT_NE(main, nullptr);
    ::PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(download_reply(7001).flag("cancel"));
    // Both downloads must get a reply, including the one still waiting behind the first.
    EXPECT_TRUE(download_reply(7002).flag("cancel")) << "the runtime would wait for it for good";
    std::optional<DWORD> code = harness_.wait_exit();
    ASSERT_TRUE(code.has_value()) << "the program did not end";
    EXPECT_EQ(*code, 0u);
    EXPECT_EQ(harness_.seen_text().find("DeferralReleasedUncompleted"), std::string::npos) << harness_.seen_text();
}

TEST_F(StandinRelay, APageThatEchoesIsKeptHoweverLongTheReportsGoOn) {
    launch(stage_folder() + L"\\velkaro.exe");
    expect_type("hello");
    expect_type("navigate");
    load_page();
    EXPECT_EQ(next_answer_after(10), 10);
    // A healthy page on a loaded machine, idle: reports a few seconds apart
    // for more than a minute, and each ping echoed.
    const std::size_t before = harness_.seen().size();
    const ULONGLONG start = ::GetTickCount64();
    std::uint64_t last = 0;
    // About 66 s of reports. Each round is a report, its echo and 6 s of sleep, so around ten or
    // eleven rounds run.
    while (::GetTickCount64() - start < 66'000) {
        const std::optional<std::uint64_t> token = report_unresponsive(true);
        EXPECT_TRUE(token) << "the page was asked";
        // Tokens must rise strictly. last starts at 0, so even the first token must be above 0.
        EXPECT_GT(token.value_or(0), last) << "each question has a token of its own";
        last = token.value_or(last);
        ::Sleep(6000);
    }
    EXPECT_EQ(next_answer_after(11), 11);
    // No reload since the loop began: an echoing page is never loaded again.
    EXPECT_FALSE(seen_reload_since(before)) << harness_.seen_text();
    exit_through_the_bridge();
}

TEST_F(StandinRelay, APageThatDoesNotEchoIsLoadedAgain) {
    launch(stage_folder() + L"\\velkaro.exe");
    expect_type("hello");
    expect_type("navigate");
    load_page();
    EXPECT_EQ(next_answer_after(10), 10);
    // The time of asking, from which the reload's delay is measured.
    const ULONGLONG asked = ::GetTickCount64();
    const std::optional<std::uint64_t> token = report_unresponsive(false);
    ASSERT_TRUE(token) << "the page was asked";
    // A message the page sent before it hung, and an echo of another
    // question, prove nothing.
    harness_.send(web_message(kOwnPage, R"({"cmd":"pong","args":{"token":)" + std::to_string(*token + 1) + "}}"));
    // The bridge still answers, yet that is no echo of the ping.
    EXPECT_EQ(next_answer_after(11), 11);
    // The reload may take up to the page's echo wait plus 15 s.
    expect([](const Message& m) { return m.is("reload"); }, "reload", kPageEchoWaitMs + 15'000);
    // At least 25 s must pass between the question and the reload.
    EXPECT_GE(::GetTickCount64() - asked, 25'000u) << "reloaded before the wait was over";
    load_page();
    EXPECT_EQ(next_answer_after(12), 12);
    exit_through_the_bridge();
}

// Links of the test's own in the user's Start menu, removed afterwards. One
// is written by the shell; the others are its copies with their arguments
// renumbered in place (the shell takes a tenth of a second for each under
// Wine).
class ManyStartMenuLinks {
public:
    // Leaves folder_ empty and written_ at 0 on any early failure, so the test's ASSERT on
    // written() catches it.
    explicit ManyStartMenuLinks(int count) {
        win::CoTaskText programs;
        // The user's Programs folder, created if it is missing.
        if (FAILED(::SHGetKnownFolderPath(FOLDERID_Programs, KF_FLAG_CREATE, nullptr, programs.put()))) return;
        // The process id keeps this run's folder apart from others.
        folder_ = std::wstring(programs.get()) + L"\\Velkaro many links " + std::to_wstring(::GetCurrentProcessId());
        ::CreateDirectoryW(folder_.c_str(), nullptr);
        const std::wstring first = folder_ + L"\\Tool 000.lnk";
        {
            // The apartment and COM objects live only inside this block, so they are released
            // before the link file is read.
            win::ComApartment apartment;
            win::ComPtr<IShellLinkW> link;
            win::ComPtr<IPersistFile> file;
            if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                          link.put_void())) ||
                FAILED(link.as(file))) {
                return;
            }
            link->SetPath(L"C:\\windows\\system32\\notepad.exe");
            link->SetArguments(L"--tool 000");
            // The only link written through the shell. The others are byte copies of it.
            if (FAILED(file->Save(first.c_str(), TRUE))) return;
        }
        std::string bytes;
        {
            win::FileHandle in(::CreateFileW(first.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                             nullptr));
            // The whole link is read in a single call into a 64 KiB buffer.
            char buffer[65536];
            DWORD got = 0;
            if (!in || !::ReadFile(in.get(), buffer, sizeof buffer, &got, nullptr)) return;
            bytes.assign(buffer, got);
        }
        // The arguments are stored as UTF-16.
        const std::string digits("0\0" "0\0" "0\0", 6);
        // Finds the tail "l 000" of "--tool 000". at is the position of "l", so the digits' low
        // bytes sit at at+4, at+6 and at+8.
        const std::size_t at = bytes.find(std::string("l\0 \0", 4) + digits);
        if (at == std::string::npos) return;
        // The link written by the shell counts as the first.
        written_ = 1;
        for (int i = 1; i < count; ++i) {
            char number[4];
            std::snprintf(number, sizeof number, "%03d", i);
            // Overwrites only the low bytes of the three digits. For example, i = 7 writes '0',
            // '0', '7'.
            for (int d = 0; d < 3; ++d) bytes[at + 4 + 2 * d] = number[d];
            // to_wstring(1000 + i).substr(1) gives three digits, so i = 7 makes "Tool 007.lnk".
            const std::wstring path = folder_ + L"\\Tool " + std::to_wstring(1000 + i).substr(1) + L".lnk";
            // CREATE_NEW fails if the file already exists, so a leftover file is never counted.
            win::FileHandle out(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
            DWORD put = 0;
            if (out && ::WriteFile(out.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) &&
                put == bytes.size()) {
                ++written_;
            }
        }
    }
    ~ManyStartMenuLinks() {
        if (folder_.empty()) return;
        // pFrom must end in two nulls. The two added here, plus the string's own terminator, end
        // the list.
        std::wstring from = folder_ + L'\0' + L'\0';
        SHFILEOPSTRUCTW op{};
        op.wFunc = FO_DELETE;
        op.pFrom = from.c_str();
        // FOF_NO_UI deletes the folder and its links without asking.
        op.fFlags = FOF_NO_UI;
        ::SHFileOperationW(&op);
    }
    int written() const { return written_; }
    std::string folder() const { return wide_to_utf8(folder_); }

private:
    std::wstring folder_;
    int written_ = 0;
};

TEST_F(StandinRelay, ABigStartMenuIsReadWhileTheWindowGoesOnAnswering) {
    ManyStartMenuLinks links(400);
    // All 400 links must exist, or the count below would mean nothing.
    ASSERT_EQ(links.written(), 400);
    launch(stage_folder() + L"\\velkaro.exe");
    expect_type("hello");
    expect_type("navigate");
    load_page();
    EXPECT_EQ(next_answer_after(79), 79);

    const std::size_t before = harness_.seen().size();
    // The long listing (80) is sent first and the quick request (81) right after it.
    harness_.send(web_message(kOwnPage, bridge_request(80, "list_start_menu_apps")));
    harness_.send(web_message(kOwnPage, bridge_request(81, "get_system_locale")));
    Message listed = expect([](const Message& m) { return m.is("postMessage") && answer_id(m) == 80; }, "the listing");
    // 81 answered before 80 shows the listing runs while the window goes on answering.
    EXPECT_EQ(answers_since(before), (std::vector<std::int64_t>{81, 80})) << "the quick request waited for the listing";
    rapidjson::Document answer;
    const std::string json = listed.text("json");
    answer.Parse(json.c_str(), json.size());
    ASSERT_TRUE(answer.IsObject() && answer["ok"].IsTrue() && answer["value"].IsObject() &&
                answer["value"]["apps"].IsArray())
        << json.substr(0, 300);
    int ours = 0;
    for (const auto& app : answer["value"]["apps"].GetArray()) {
        // Counts apps whose path starts with the test's folder in UTF-8. Other Start menu entries
        // are ignored.
        if (std::string(app["path"].GetString()).rfind(links.folder(), 0) == 0) ++ours;
    }
    EXPECT_EQ(ours, 400);

    // Ended while it reads the menu again: the reading stops, nothing breaks.
    harness_.send(web_message(kOwnPage, bridge_request(82, "list_start_menu_apps")));
    exit_through_the_bridge();
}

TEST_F(StandinRelay, FailedProcessesBringThePageBack) {
    launch(stage_folder() + L"\\velkaro.exe");
    expect_type("hello");
    expect_type("navigate");
    load_page();
    {
        SCOPED_TRACE("a page process that ended: the page is loaded again");
        // The page process ending (kind 1) brings a reload.
        process_failed(1);
        expect_type("reload");
        EXPECT_EQ(next_answer_after(10), 10);  // the page is back and speaks
    }
    {
        SCOPED_TRACE("a renderer reported unresponsive again and again is only busy: no reload, no error");
        const std::size_t before = harness_.seen().size();
        // Four echoed reports in a row must neither reload the page nor show an error.
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(report_unresponsive(true)) << "the page was asked";
        EXPECT_EQ(next_answer_after(11), 11);
        for (std::size_t i = before; i < harness_.seen().size(); ++i) {
            EXPECT_EQ(harness_.seen()[i].find("\"t\":\"reload\""), std::string::npos) << harness_.seen()[i];
        }
        // Waits 1 s for any error box and expects none.
        EXPECT_EQ(window_of(harness_.pid(), L"#32770", 1000), nullptr) << "no error for a busy page";
    }
    {
        SCOPED_TRACE("the browser process ended: a new environment and view");
        // The browser process ending (kind 0) brings a new environment, controller and navigation.
        process_failed(0);
        expect_type("hello");
        expect_type("controller");
        Message navigate = expect_type("navigate");
        EXPECT_EQ(navigate.text("uri"), kOwnPage);
        load_page();
        EXPECT_EQ(next_answer_after(12), 12);
    }
    {
        SCOPED_TRACE("failing again before the page spoke: the error and a retry");
        process_failed(1);
        expect_type("reload");
        // A second failure before the page spoke brings the error box instead of another reload.
        process_failed(1);
        HWND dialog = window_of(harness_.pid(), L"#32770");
        ASSERT_NE(dialog, nullptr) << harness_.seen_text();
        EXPECT_NE(text_of_window(dialog).find("Velkaro"), std::string::npos) << text_of_window(dialog);
        ::PostMessageW(dialog, WM_COMMAND, IDRETRY, 0);
        expect_type("hello");
        expect_type("navigate");
        load_page();
        EXPECT_EQ(next_answer_after(13), 13);
    }
    exit_through_the_bridge();
}

TEST_F(StandinRelay, AViewThatCannotBeMadeAgainShowsTheErrorAndMayEndTheProgram) {
    // With this switch at "1", the first environment is made and, as the test's name says, the
    // view cannot be made again after the browser process ends.
    launch(stage_folder() + L"\\velkaro.exe", {{L"VELKARO_WV2_STANDIN_ENVIRONMENTS", L"1"}});
    expect_type("hello");
    expect_type("navigate");
    load_page();
    EXPECT_EQ(next_answer_after(30), 30);
    process_failed(0);
    HWND dialog = window_of(harness_.pid(), L"#32770");
    ASSERT_NE(dialog, nullptr) << harness_.seen_text();
    EXPECT_NE(text_of_window(dialog).find("Velkaro"), std::string::npos) << text_of_window(dialog);
    // Cancel: the user gives up on the page, and the program ends.
    ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    std::optional<DWORD> code = harness_.wait_exit();
    ASSERT_TRUE(code.has_value()) << "the program did not end";
    EXPECT_EQ(*code, 1u);
}

// A runtime whose messages carry no objects: the window's own drop target
// goes on the runtime's windows once the page has spoken, whatever else the
// runtime answers to.
void StandinRelay::older_runtime_takes_drops_through_the_window(const wchar_t* view18) {
    // The legacy switch makes the runtime's messages carry no objects. VELKARO_DEVTOOLS asks for
    // dev tools, which the settings check below.
    launch(stage_folder() + L"\\velkaro.exe", {{L"VELKARO_WV2_STANDIN_LEGACY", L"1"},
                                                {L"VELKARO_WV2_STANDIN_VIEW18", view18},
                                                {L"VELKARO_DEVTOOLS", L"1"}});
    Message hello = expect_type("hello");
    EXPECT_TRUE(hello.flag("legacy"));
    const std::map<std::string, bool> settings = settings_until_navigate();
    EXPECT_TRUE(settings.count("AreDevToolsEnabled") && settings.at("AreDevToolsEnabled")) << "asked for by the switch";
    load_page();

    const std::vector<std::string> files = {"C:\\users\\u\\Desktop\\App.lnk"};
    {
        SCOPED_TRACE("the page has no files to hand over: its drop message is not taken");
        // Probe 20 answered next shows the drop message posted nothing.
        harness_.send(web_message(kOwnPage, R"({"event":"drop"})", &files));
        EXPECT_EQ(next_answer_after(20), 20);
    }
    const std::string seen = harness_.seen_text();
    // The program replaced the runtime's drop target with the window's own.
    EXPECT_NE(seen.find("RuntimeDropTargetReleased"), std::string::npos) << "the runtime's drop target replaced";
    // put_AllowExternalDrop is never called in this mode.
    EXPECT_EQ(seen.find("put_AllowExternalDrop"), std::string::npos) << "the runtime's own drop handling left alone";
    {
        SCOPED_TRACE("a drag over the runtime's window reaches the window's drop target");
        harness_.send(object([&files](JsonWriter& w) {
            w.Key("t");
            w.String("simulateDrop");
            w.Key("files");
            w.StartArray();
            for (const std::string& f : files) w.String(f);
            w.EndArray();
        }));
        // Events are accepted too, so an event arriving in place of the drag shows up in the
        // failure line.
        Message over = expect([](const Message& m) { return m.is("postMessage") || m.is("event"); }, "drag over");
        ASSERT_TRUE(drag_paths(over, "over")) << over.line;
        Message drop = expect([](const Message& m) { return m.is("postMessage") || m.is("event"); }, "drop");
        std::optional<std::vector<std::string>> paths = drag_paths(drop, "drop");
        ASSERT_TRUE(paths) << drop.line;
        EXPECT_EQ(*paths, files);
    }
    exit_through_the_bridge();
}

TEST_F(StandinRelay, OlderRuntimeGetsTheWindowsDropTargetOnItsOwnWindows) {
    // "0" runs the older view.
    older_runtime_takes_drops_through_the_window(L"0");
}

TEST_F(StandinRelay, ARuntimeWithTheNewerViewButMessagesWithoutObjectsStillTakesDrops) {
    // "1" runs the newer view, still with messages that carry no objects.
    older_runtime_takes_drops_through_the_window(L"1");
}

TEST_F(StandinRelay, MessagesWithObjectsHandDropsOverWhateverTheViewAnswers) {
    // The older view without the legacy switch: messages carry objects, so the drop arrives
    // through the page's message.
    launch(stage_folder() + L"\\velkaro.exe", {{L"VELKARO_WV2_STANDIN_VIEW18", L"0"}});
    expect_type("hello");
    expect_type("navigate");
    load_page();
    EXPECT_EQ(next_answer_after(60), 60);
    const std::vector<std::string> files = {"C:\\users\\u\\Desktop\\App.lnk"};
    harness_.send(web_message(kOwnPage, R"({"event":"drop"})", &files));
    Message posted = expect([](const Message& m) { return m.is("postMessage"); }, "drop event");
    std::optional<std::vector<std::string>> paths = drag_paths(posted, "drop");
    ASSERT_TRUE(paths) << posted.line;
    EXPECT_EQ(*paths, files);
    exit_through_the_bridge();
}

}  // namespace
}  // namespace velkaro::test
