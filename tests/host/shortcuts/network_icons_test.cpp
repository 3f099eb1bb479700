// Icons are never looked for on another machine: opening a file on a share
// logs on to its server with the user's credentials. The rule on the text of
// a path, and every icon route (import, picker, refresh) held to it.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "host/bridge/command_table.hpp"
#include "host/shortcuts/icon_source.hpp"
#include "host/shortcuts/link_fields.hpp"
#include "host/shortcuts/path_rules.hpp"
#include "host/shortcuts/shortcut_commands.hpp"
#include "host/shortcuts/shortcut_service.hpp"
#include "host/state/state_file.hpp"
#include "i18n/host/catalog.hpp"
#include "test_support.hpp"

namespace velkaro {
namespace {

TEST(NetworkPath, TheTextDecides) {
    const std::pair<const char*, bool> cases[] = {
        {"\\\\host\\share\\i.ico", true},
        {"//host/share/i.ico", true},
        {"\\/host/share/i.ico", true},
        {"/\\host\\share", true},
        {"\\\\?\\UNC\\host\\share\\i.ico", true},
        {"\\\\?\\C:\\Tools\\i.ico", true},   // verbatim forms reach shares and devices alike
        {"\\\\.\\pipe\\i.ico", true},
        {"\\\\.\\C:\\i.ico", true},
        {"\\?" "?\\UNC\\host\\share\\i.ico", true},  // split: no trigraph
        {"/?" "?/UNC/host/share", true},
        {"file://host/share/i.ico", true},
        {"FILE:///C:/i.ico", true},
        {"https://host/i.ico", true},
        {"ms-word:ofe|u|x", true},
        {"C:\\Tools\\i.ico", false},
        {"c:/Tools/i.ico", false},
        {"C:i.ico", false},               // a drive, not a scheme
        {"\\Tools\\i.ico", false},        // rooted on the current drive
        {"/usr/share/icons/i.png", false},
        {"icons/i.png", false},
        {"%SystemRoot%\\system32\\shell32.dll", false},
        {"/", false},
        {"", false},
        {"1x:y", false},
    };
    for (const auto& [path, network] : cases) EXPECT_EQ(is_network_path_text(path), network) << path;
}

TEST(NetworkPath, ShortcutFilesAreNoIconSources) {
    // Their icon is drawn from the location they name, which may be a share.
    const std::pair<const char*, bool> cases[] = {
        {"C:\\Downloads\\evil.url", false},  {"C:\\Downloads\\evil.URL.", false}, {"C:\\Downloads\\evil.lnk  ", false},
        {"C:\\Downloads\\evil.scf", false},  {"C:\\x\\a.library-ms", false},      {"/home/u/evil.website", false},
        {"C:\\Tools\\app.exe", true},        {"/usr/share/icons/i.png", true},     {"C:\\Tools\\url", true},
        {"\\\\host\\share\\app.exe", false},
    };
    for (const auto& [path, allowed] : cases) EXPECT_EQ(icon_path_allowed(path), allowed) << path;
}

TEST(NetworkPath, IconSourcesOfTheNetworkFormsAreNeverLookedAt) {
    std::vector<std::string> looked_at;
    const FileTest is_file = [&looked_at](const std::string& p) {
        looked_at.push_back(p);
        return true;
    };
    const EnvLookup env = [](std::string_view name) -> std::optional<std::string> {
        if (name == "Share") return std::string("\\\\host\\share");
        return std::nullopt;
    };
    const char* refused[] = {
        "\\\\host\\share\\i.ico", "//host/share/i.ico", "\"\\\\host\\share\\i.ico\"", "%Share%\\i.ico",
        "\\\\host\\share\\i.dll,3", "\\\\?\\UNC\\host\\share\\i.ico", "\\\\.\\pipe\\x", "file://host/i.ico",
    };
    for (const char* text : refused) {
        EXPECT_EQ(resolve_icon_source(text, 0, env, is_file), std::nullopt) << text;
        EXPECT_TRUE(icon_candidates(text, text, 0, env, is_file).empty()) << text;
    }
    EXPECT_EQ(looked_at, std::vector<std::string>{});
    // A local one beside them is still looked at.
    EXPECT_EQ(icon_candidates("\\\\host\\share\\i.ico", "C:\\App\\app.exe", 0, env, is_file),
              (std::vector<IconCandidate>{{"C:\\App\\app.exe", 0}}));
}

// On POSIX //tmp/x names the same file as /tmp/x: a path written so leads to
// a real icon, which is proof enough that it was not read when none comes.
class NetworkIcons : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(test::data_path("icons/ship.ico"), dir.file("ship.ico"));
        local = dir.file("ship.ico");
        shared = "/" + local;
        ASSERT_TRUE(extract_icon_data_url(local, "", 0));
    }
    void write_link(const std::string& name, const std::string& target, const std::string& icon) {
        test::LinkBuilder b;
        b.raw_target(utf8_to_utf16(target));
        if (!icon.empty()) b.strings[test::kIconLocation] = utf8_to_utf16(icon);
        test::write_bytes(dir.file(name), b.build());
    }
    test::TempDir dir;
    std::string local, shared;
};

TEST_F(NetworkIcons, AnImportTakesNoIconFromAShare) {
    write_link("Icon.lnk", dir.file("missing-app"), shared);
    write_link("Target.lnk", shared, "");
    write_link("Comma.lnk", dir.file("missing-app"), shared + ",0");
    test::ScopedEnv share("VELKARO_TEST_SHARE", "/" + dir.path());
    write_link("Variable.lnk", dir.file("missing-app"), "%VELKARO_TEST_SHARE%/ship.ico");
    test::write_text(dir.file("Game.url"), "[InternetShortcut]\nURL=https://game.example/\nIconFile=" + shared + "\n");
    for (const char* name : {"Icon.lnk", "Target.lnk", "Comma.lnk", "Variable.lnk", "Game.url"}) {
        auto info = parse_shortcut(dir.file(name));
        ASSERT_TRUE(info) << name << ": " << info.error();
        EXPECT_EQ(info->iconDataUrl, "") << name;
    }
    // The same shortcuts naming the file as it is get their icon.
    write_link("Local.lnk", local, "");
    test::write_text(dir.file("Local.url"), "[InternetShortcut]\nURL=https://game.example/\nIconFile=" + local + "\n");
    for (const char* name : {"Local.lnk", "Local.url"}) {
        auto info = parse_shortcut(dir.file(name));
        ASSERT_TRUE(info) << name << ": " << info.error();
        EXPECT_NE(info->iconDataUrl, "") << name;
    }
}

TEST_F(NetworkIcons, ThePickerAndTheRefreshAskForNoIconOnAShare) {
    StateStore store([this]() -> Result<std::string> { return dir.path(); });
    CommandTable table;
    register_shortcut_commands(table, ShortcutContext{store});
    const Command* extract = table.find("extract_icon_data");
    ASSERT_NE(extract, nullptr);
    const std::pair<std::string, std::string> refused[] = {{shared, ""}, {"", shared}, {shared, shared}};
    for (const auto& [icon, target] : refused) {
        Args args({icon, target, std::int32_t{0}});
        auto answer = extract->run(args);
        ASSERT_FALSE(answer) << icon << " | " << target;
        EXPECT_EQ(answer.error(), localize("err.icon"));
    }
    Args args({shared, local, std::int32_t{0}});  // the target beside it is local
    EXPECT_TRUE(extract->run(args));
}

}  // namespace
}  // namespace velkaro
