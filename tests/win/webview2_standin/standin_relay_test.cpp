// velkaro.exe with its page layer running, through the stand-in runtime:
// each test starts the staged program, plays the page's part over the relay
// and reads what the program asked of its web view.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/bridge/json_writer.hpp"
#include "host/system/utf16_win.hpp"
#include "host/system/win_handles.hpp"
#include "relay_harness.hpp"

namespace velkaro::test {
namespace {

constexpr char kOwnPage[] = "https://velkaro.invalid/index.html";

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

std::string bridge_request(int id, const char* cmd) {
    return "{\"id\":" + std::to_string(id) + ",\"cmd\":\"" + cmd + "\",\"args\":{}}";
}

// The id of a bridge answer the program posted, or -1.
std::int64_t answer_id(const Message& posted) {
    rapidjson::Document doc;
    const std::string json = posted.text("json");
    doc.Parse(json.c_str(), json.size());
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("id") || !doc["id"].IsInt64()) return -1;
    return doc["id"].GetInt64();
}

// A top-level window of the process whose class is class_name, waiting for
// it a while; null when none came.
HWND window_of(DWORD pid, const wchar_t* class_name, DWORD timeout_ms = 10000) {
    struct Search {
        DWORD pid;
        const wchar_t* class_name;
        HWND found = nullptr;
    };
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
                if (owner == s->pid && std::wstring(name) == s->class_name && ::IsWindowVisible(window)) {
                    s->found = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        if (search.found || ::GetTickCount64() >= deadline) return search.found;
        ::Sleep(50);
    }
}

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
    rapidjson::Document doc;
    const std::string json = posted.text("json");
    doc.Parse(json.c_str(), json.size());
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("event") || !doc["event"].IsString() ||
        std::string(doc["event"].GetString()) != "drag" || !doc.HasMember("kind") || !doc["kind"].IsString() ||
        std::string(doc["kind"].GetString()) != kind || !doc.HasMember("paths") || !doc["paths"].IsArray()) {
        return std::nullopt;
    }
    std::vector<std::string> paths;
    for (const auto& p : doc["paths"].GetArray()) paths.emplace_back(p.GetString());
    return paths;
}

class StandinRelay : public ::testing::Test {
protected:
    void launch(const std::wstring& program, std::vector<std::pair<std::wstring, std::wstring>> env = {}) {
        std::string error;
        ASSERT_TRUE(harness_.start({program, std::move(env)}, error)) << error;
    }
    Message expect(const std::function<bool(const Message&)>& pred, const char* what, DWORD timeout = 20000) {
        std::optional<Message> m = harness_.wait_for(pred, timeout);
        EXPECT_TRUE(m.has_value()) << "no " << what << " among:\n" << harness_.seen_text();
        return m.value_or(Message{"", std::make_shared<rapidjson::Document>()});
    }
    Message expect_type(const char* type) {
        return expect([type](const Message& m) { return m.is(type); }, type);
    }
    // The page loads: navigation allowed, then the program's page served.
    void load_page() {
        std::optional<Message> started = harness_.request(open_request([](JsonWriter& w) {
            w.Key("t");
            w.String("navigationStarting");
            w.Key("uri");
            w.String(kOwnPage);
            w.Key("userInitiated");
            w.Bool(false);
        }));
        ASSERT_TRUE(started) << harness_.seen_text();
        EXPECT_FALSE(started->flag("cancel"));
    }
    // Asks the bridge something harmless and returns the next answer's id.
    std::int64_t next_answer_after(int probe_id) {
        harness_.send(web_message(kOwnPage, bridge_request(probe_id, "get_system_locale")));
        Message posted = expect([](const Message& m) { return m.is("postMessage"); }, "answer");
        return answer_id(posted);
    }
    // The settings the program put on its view before it navigated, and
    // the runtime's events meanwhile as "event:NAME".
    std::map<std::string, bool> settings_until_navigate() {
        std::map<std::string, bool> settings;
        expect(
            [&settings](const Message& m) {
                if (m.is("setting")) settings[m.text("name")] = m.flag("value");
                if (m.is("event")) settings["event:" + m.text("name")] = true;
                if (m.is("controllerCall") && m.text("name") == "put_AllowExternalDrop") {
                    settings["AllowExternalDrop"] = m.flag("value");
                }
                return m.is("navigate");
            },
            "navigate");
        return settings;
    }
    std::int64_t reply_state(const char* type) {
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
    void process_failed(int kind) {
        harness_.send("{\"t\":\"processFailed\",\"kind\":" + std::to_string(kind) + "}");
    }
    void exit_through_the_bridge() {
        harness_.send(web_message(kOwnPage, bridge_request(900, "exit_app")));
        std::optional<DWORD> code = harness_.wait_exit();
        ASSERT_TRUE(code.has_value()) << "the program did not end";
        EXPECT_EQ(*code, 0u);
    }

    RelayHarness harness_;
};

TEST_F(StandinRelay, LoaderBesideTheProgramServesThePageAndKeepsItHome) {
    launch(stage_folder() + L"\\velkaro.exe");
    Message hello = expect_type("hello");
    EXPECT_EQ(hello.text("entry"), "loader");
    EXPECT_FALSE(hello.text("userDataFolder").empty());
    expect_type("controller");
    Message filter = expect_type("filter");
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
        const rapidjson::Value& response = (*served->doc)["response"];
        ASSERT_TRUE(response.IsObject()) << served->line;
        EXPECT_EQ(response["status"].GetInt(), 200);
        const std::string headers = response["headers"].GetString();
        EXPECT_NE(headers.find("Content-Security-Policy: default-src 'none'"), std::string::npos) << headers;
        EXPECT_NE(headers.find("Content-Type: text/html"), std::string::npos) << headers;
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
        std::optional<Message> popup = harness_.request(open_request([](JsonWriter& w) {
            w.Key("t");
            w.String("newWindowRequested");
            w.Key("uri");
            w.String("https://example.com/");
            w.Key("userInitiated");
            w.Bool(true);
        }));
        ASSERT_TRUE(popup);
        EXPECT_TRUE(popup->flag("handled"));
        EXPECT_FALSE(popup->flag("newWindow"));
    }
    {
        SCOPED_TRACE("a request from another origin gets no answer; ours does");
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
    HWND box = window_of(harness_.pid(), L"#32770", 30000);
    ASSERT_NE(box, nullptr);
    EXPECT_NE(text_of_window(box).find("failed to run Velkaro: the web view's environment"), std::string::npos)
        << text_of_window(box);
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    std::optional<DWORD> code = harness_.wait_exit();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 1u);
}

TEST_F(StandinRelay, InstalledRuntimeFoundThroughTheEdgeUpdateKey) {
    // The per-user place of the runtime's record, naming the staged runtime folder.
    const wchar_t key_path[] =
        L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
    const std::wstring folder = stage_folder() + L"\\webview2-runtime";
    {
        win::RegKey key;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, key_path, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(),
                                    nullptr),
                  ERROR_SUCCESS);
        ::RegSetValueExW(key.get(), L"EBWebView", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                         static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
    }
    struct Forget {
        const wchar_t* path;
        ~Forget() { ::RegDeleteKeyValueW(HKEY_CURRENT_USER, path, L"EBWebView"); }
    } forget{key_path};

    launch(stage_folder() + L"\\runtime-route\\velkaro.exe");
    Message hello = expect_type("hello");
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
    const std::map<std::string, bool> settings = settings_until_navigate();
    const std::pair<const char*, bool> expected[] = {
        {"IsWebMessageEnabled", true},
        {"AreDevToolsEnabled", false},
        {"AreBrowserAcceleratorKeysEnabled", false},
        {"IsPasswordAutosaveEnabled", false},
        {"IsGeneralAutofillEnabled", false},
        {"AreHostObjectsAllowed", false},
        // The page receives the drag so that it can hand the files over.
        {"AllowExternalDrop", true},
    };
    for (const auto& [name, value] : expected) {
        ASSERT_TRUE(settings.count(name)) << name << " never set";
        EXPECT_EQ(settings.at(name), value) << name;
    }
    load_page();

    EXPECT_EQ(reply_state("permissionRequested"), 2) << "permission requests are denied";

    const std::vector<std::string> files = {"C:\\users\\u\\Desktop\\App One.lnk", "C:\\Tools\\Zoë.lnk"};
    {
        SCOPED_TRACE("files dropped over our page reach it as the window's drop event");
        harness_.send(web_message(kOwnPage, R"({"event":"drop"})", &files));
        Message posted = expect([](const Message& m) { return m.is("postMessage"); }, "drop event");
        std::optional<std::vector<std::string>> paths = drag_paths(posted, "drop");
        ASSERT_TRUE(paths) << posted.line;
        EXPECT_EQ(*paths, files);
    }
    {
        SCOPED_TRACE("another origin's drop and objects with a request are not taken");
        harness_.send(web_message("https://evil.example/index.html", R"({"event":"drop"})", &files));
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
    exit_through_the_bridge();
}

TEST_F(StandinRelay, FailedProcessesBringThePageBack) {
    launch(stage_folder() + L"\\velkaro.exe");
    expect_type("hello");
    expect_type("navigate");
    load_page();
    {
        SCOPED_TRACE("a page process that ended or hangs: the page is loaded again");
        process_failed(1);
        expect_type("reload");
        EXPECT_EQ(next_answer_after(10), 10);  // the page is back and speaks
        process_failed(2);
        expect_type("reload");
        EXPECT_EQ(next_answer_after(11), 11);
    }
    {
        SCOPED_TRACE("the browser process ended: a new environment and view");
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

TEST_F(StandinRelay, OlderRuntimeGetsTheWindowsDropTargetOnItsOwnWindows) {
    launch(stage_folder() + L"\\velkaro.exe", {{L"VELKARO_WV2_STANDIN_LEGACY", L"1"}, {L"VELKARO_DEVTOOLS", L"1"}});
    Message hello = expect_type("hello");
    EXPECT_TRUE(hello.flag("legacy"));
    const std::map<std::string, bool> settings = settings_until_navigate();
    EXPECT_TRUE(settings.count("AreDevToolsEnabled") && settings.at("AreDevToolsEnabled")) << "asked for by the switch";
    EXPECT_FALSE(settings.count("AllowExternalDrop")) << "the runtime's own drop handling is left alone";
    EXPECT_TRUE(settings.count("event:RuntimeDropTargetReleased")) << "the runtime's drop target replaced";
    load_page();

    const std::vector<std::string> files = {"C:\\users\\u\\Desktop\\App.lnk"};
    {
        SCOPED_TRACE("the page has no files to hand over: its drop message is not taken");
        harness_.send(web_message(kOwnPage, R"({"event":"drop"})", &files));
        EXPECT_EQ(next_answer_after(20), 20);
    }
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
        Message over = expect([](const Message& m) { return m.is("postMessage") || m.is("event"); }, "drag over");
        ASSERT_TRUE(drag_paths(over, "over")) << over.line;
        Message drop = expect([](const Message& m) { return m.is("postMessage") || m.is("event"); }, "drop");
        std::optional<std::vector<std::string>> paths = drag_paths(drop, "drop");
        ASSERT_TRUE(paths) << drop.line;
        EXPECT_EQ(*paths, files);
    }
    exit_through_the_bridge();
}

}  // namespace
}  // namespace velkaro::test
