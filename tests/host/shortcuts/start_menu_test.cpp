// The Start menu's apps: the walk through its folders and the command that
// answers them to the page.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>

#include "host/bridge/command_table.hpp"
#include "host/shortcuts/shortcut_commands.hpp"
#include "host/shortcuts/shortcut_service.hpp"
#include "host/shortcuts/start_menu.hpp"
#include "host/state/state_file.hpp"
#include "test_support.hpp"

namespace velkaro {
namespace {

using test::LinkBuilder;
using test::TempDir;

#ifndef _WIN32
// Elsewhere than on Windows the menu's folders are those the environment names.

// A link to target with arguments, as the writer of a Start menu entry makes it.
void write_link(const std::string& path, const std::u16string& target, const std::u16string& arguments = u"") {
    LinkBuilder b;
    b.flags |= 1u << 9;  // environment target
    b.env_block(0xA0000001, target);
    if (!arguments.empty()) b.strings[test::kArguments] = arguments;
    test::write_bytes(path, b.build());
}

std::vector<std::string> names_of(const std::vector<StartMenuApp>& apps) {
    std::vector<std::string> names;
    for (const auto& app : apps) names.push_back(app.name);
    return names;
}

// Two menus as Windows has them: the user's and all users'.
struct Menus {
    TempDir dir;
    std::string user = dir.file("user");
    std::string common = dir.file("common");
    Menus() {
        std::filesystem::create_directories(user + "/Games/Old Games");
        std::filesystem::create_directories(common + "/Accessories");
    }
};

TEST(StartMenu, ListsEveryShortcutOfBothMenusOnceWithoutTheRest) {
    Menus m;
    write_link(m.user + "/Mail.lnk", u"C:\\Apps\\mail.exe");
    write_link(m.user + "/Games/Chess.LNK", u"C:\\Games\\chess.exe", u"--board 3d");
    write_link(m.user + "/Games/Old Games/Caf\u00e9 \u00dcber.lnk", u"C:\\Games\\caf\u00e9.exe");
    write_link(m.user + "/Games/Old Games/\u65e5\u672c\u8a9e.lnk", u"C:\\Games\\nihongo.exe");
    test::write_text(m.user + "/Games/Dota.url", "[InternetShortcut]\r\nURL=https://games.example/dota\r\n");
    // The same app in all users' menu, once with the target in other case.
    write_link(m.common + "/Mail.lnk", u"c:\\apps\\MAIL.EXE");
    // The same target with other arguments is another app.
    write_link(m.common + "/Accessories/Chess (2D).lnk", u"C:\\Games\\chess.exe", u"--board 2d");
    // What is not an app: a broken link, a text file, a folder named like a link, an address that may not be opened.
    test::write_text(m.common + "/Broken.lnk", "not a link at all");
    test::write_text(m.common + "/readme.txt", "hello");
    std::filesystem::create_directories(m.common + "/Folder.lnk");
    test::write_text(m.common + "/Sneaky.url", "[InternetShortcut]\nURL=file:///usr/bin/xterm\n");

    test::ScopedEnv menu("VELKARO_START_MENU", m.user + ":" + m.common);
    const auto listing = list_start_menu_apps();
    EXPECT_FALSE(listing.stopped);
    const auto& apps = listing.apps;
    EXPECT_EQ(names_of(apps), (std::vector<std::string>{"Chess", "Dota", "Caf\u00e9 \u00dcber", "\u65e5\u672c\u8a9e",
                                                        "Mail", "Chess (2D)"}));
    ASSERT_EQ(apps.size(), 6u);
    EXPECT_EQ(apps[0].arguments, "--board 3d");
    EXPECT_EQ(apps[1].targetPath, "https://games.example/dota");
    EXPECT_EQ(apps[1].path, m.user + "/Games/Dota.url");
    EXPECT_EQ(apps[4].path, m.user + "/Mail.lnk") << "the user's own menu comes first";
    EXPECT_EQ(apps[5].arguments, "--board 2d");
}

TEST(StartMenu, NoFoldersMeansNoApps) {
    for (const char* value : {"", "relative/menu:/no/such/folder"}) {
        test::ScopedEnv menu("VELKARO_START_MENU", std::string(value));
        EXPECT_TRUE(list_start_menu_apps().apps.empty()) << value;
    }
}

void write_entry(const std::string& path, const std::string& name, const std::string& more = "") {
    test::write_text(path, "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/usr/bin/true\n" + more);
}

// Where no folders are named, the menu is the desktop's: its application
// entries, the user's own shadowing the system's of the same file name.
TEST(StartMenu, TheDesktopsApplicationEntriesAreTheMenuWhereNoneIsNamed) {
    TempDir dir;
    const std::string user = dir.file("home-data/applications");
    const std::string system = dir.file("system-data/applications");
    std::filesystem::create_directories(user);
    std::filesystem::create_directories(system + "/kde");
    write_entry(user + "/editor.desktop", "My Editor");
    write_entry(system + "/editor.desktop", "Editor");
    write_entry(system + "/kde/viewer.desktop", "Viewer");
    write_entry(system + "/settings.desktop", "Settings", "NoDisplay=true\n");
    write_link(system + "/Mail.lnk", u"C:\\Apps\\mail.exe");
    test::ScopedEnv menu("VELKARO_START_MENU", std::optional<std::string>());
    test::ScopedEnv home("XDG_DATA_HOME", dir.file("home-data"));
    test::ScopedEnv dirs("XDG_DATA_DIRS", dir.file("system-data"));
    const auto apps = list_start_menu_apps().apps;
    EXPECT_EQ(names_of(apps), (std::vector<std::string>{"My Editor", "Mail", "Viewer"}));
    ASSERT_EQ(apps.size(), 3u);
    EXPECT_EQ(apps[0].targetPath, user + "/editor.desktop");
}

TEST(StartMenu, NeitherALoopNorAPipeHoldsTheWalkUp) {
    Menus m;
    write_link(m.user + "/Games/Chess.lnk", u"C:\\Games\\chess.exe");
    // A link back to the top, and a pipe named like a shortcut that no writer ever opens.
    std::filesystem::create_directory_symlink(m.user, m.user + "/Games/Loop");
    ASSERT_EQ(::mkfifo((m.user + "/Games/Waiting.lnk").c_str(), 0600), 0);
    // A link to a shortcut file counts as the file.
    std::filesystem::create_symlink(m.user + "/Games/Chess.lnk", m.common + "/Chess again.lnk");
    write_link(m.common + "/Other.lnk", u"C:\\other.exe");

    test::ScopedEnv menu("VELKARO_START_MENU", m.user + ":" + m.common);
    EXPECT_EQ(names_of(list_start_menu_apps().apps), (std::vector<std::string>{"Chess", "Other"}));
}

TEST(StartMenu, TheCommandAnswersTheAppsAsTheyWereRead) {
    Menus m;
    write_link(m.user + "/Games/Chess \"Pro\".lnk", u"C:\\Games\\chess.exe", u"--x");
    TempDir state;
    StateStore store([&state]() -> Result<std::string> { return state.path(); });
    CommandTable table;
    register_shortcut_commands(table, ShortcutContext{store});
    const Command* list = table.find("list_start_menu_apps");
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->args.empty());
    test::ScopedEnv menu("VELKARO_START_MENU", m.user);
    Args none({});
    auto json = list->run(none);
    ASSERT_TRUE(json) << json.error();
    EXPECT_EQ(*json, "{\"apps\":[{\"name\":\"Chess \\\"Pro\\\"\",\"path\":\"" + m.user +
                         "/Games/Chess \\\"Pro\\\".lnk\",\"targetPath\":\"C:\\\\Games\\\\chess.exe\","
                         "\"arguments\":\"--x\",\"iconPath\":\"C:\\\\Games\\\\chess.exe\",\"iconIndex\":0}],"
                         "\"stopped\":null}");

    // A menu larger than the listing's bound says how much it left out.
    TempDir big;
    for (int i = 0; i < 2003; ++i)
        test::write_text(big.file("Site " + std::to_string(10000 + i) + ".url"),
                         "[InternetShortcut]\nURL=https://example.com/" + std::to_string(i) + "\n");
    test::ScopedEnv big_menu("VELKARO_START_MENU", big.path());
    auto stopped = list->run(none);
    ASSERT_TRUE(stopped) << stopped.error();
    EXPECT_EQ(stopped->substr(stopped->size() - 39), "],\"stopped\":{\"leftOut\":3,\"exact\":true}}");
}

// The menu's entries as the desktop's menu rules have them: known by their
// desktop-file ID, the first file of an ID deciding even when it hides
// itself, and shown or not by Hidden, NoDisplay, OnlyShowIn, NotShowIn and
// TryExec as the desktop applies them.
TEST(StartMenu, DesktopEntriesAreKnownByTheirDesktopFileId) {
    TempDir dir;
    const std::string user = dir.file("home-data/applications");
    const std::string system = dir.file("system-data/applications");
    const std::string more = dir.file("more-data/applications");
    for (const std::string& folder : {user, system + "/kde", system + "/gnome", more})
        std::filesystem::create_directories(folder);
    const std::pair<std::string, std::string> entries[] = {
        {system + "/kde/Manual.desktop", "KDE Manual"},
        {system + "/gnome/Manual.desktop", "GNOME Manual"},
        {user + "/editor.desktop", "My Editor"},
        {system + "/editor.desktop", "Editor"},
        {more + "/editor.desktop", "Old Editor"},
        // A user's copy that hides itself hides the system's entry, as menu editors write it.
        {user + "/mail.desktop", "Hidden Mail\nHidden=true"},
        {system + "/mail.desktop", "Mail"},
        {user + "/music.desktop", "Hidden Music\nNoDisplay=true"},
        {system + "/music.desktop", "Music"},
        {system + "/gone.desktop", "Gone\nHidden=true"},
        {system + "/only-kde.desktop", "KDE Only\nOnlyShowIn=KDE;"},
        {system + "/only-gnome.desktop", "GNOME Only\nOnlyShowIn=GNOME;"},
        {system + "/not-gnome.desktop", "Not GNOME\nNotShowIn=GNOME;"},
        // The first desktop of the list that either key names decides.
        {system + "/not-here-first.desktop", "Not Here First\nOnlyShowIn=GNOME;\nNotShowIn=X-Test;"},
        {system + "/try-missing.desktop", "Try Missing\nTryExec=velkaro-no-such-program"},
        {system + "/try-found.desktop", "Try Found\nTryExec=sh"},
        {more + "/second.desktop", "Second"},
    };
    for (const auto& [path, name] : entries) write_entry(path, name);
    test::ScopedEnv menu("VELKARO_START_MENU", std::optional<std::string>());
    test::ScopedEnv home("XDG_DATA_HOME", dir.file("home-data"));
    test::ScopedEnv dirs("XDG_DATA_DIRS", dir.file("system-data") + ":" + dir.file("more-data"));
    test::ScopedEnv desktop("XDG_CURRENT_DESKTOP", std::string("X-Test:GNOME"));
    const auto listing = list_start_menu_apps();
    EXPECT_EQ(names_of(listing.apps),
              (std::vector<std::string>{"My Editor", "GNOME Manual", "KDE Manual", "GNOME Only", "Try Found", "Second"}));
    ASSERT_EQ(listing.apps.size(), 6u);
    EXPECT_EQ(listing.apps[1].path, system + "/gnome/Manual.desktop");
    EXPECT_EQ(listing.apps[2].path, system + "/kde/Manual.desktop");
    EXPECT_FALSE(listing.stopped);
}

#endif

TEST(StartMenu, AMenuMadeToBeEndlessCostsABoundedWalk) {
    TempDir dir;
    std::string deep = dir.path();
    for (int level = 0; level < 12; ++level) {
        deep += "/d" + std::to_string(level);
        std::filesystem::create_directory(deep);
        test::write_text(deep + "/App " + std::to_string(level) + ".lnk", "");
    }
    for (int i = 0; i < 30; ++i) test::write_text(dir.file("Many " + std::to_string(100 + i) + ".lnk"), "");
    std::size_t reads = 0;
    const ShortcutReading read = [&reads](const std::string& path) -> std::optional<ShortcutInfo> {
        ++reads;
        ShortcutInfo info;
        info.name = path.substr(path.find_last_of("\\/") + 1);
        info.targetPath = path;
        return info;
    };
    struct Case {
        const char* what;
        StartMenuLimits limits;
        std::size_t apps;
        std::optional<StartMenuStop> stopped;
    };
    const Case cases[] = {
        {"none reached", {.max_depth = 20, .max_names = 1000, .max_shortcuts = 1000}, 30 + 12, std::nullopt},
        // Folders below the bound are not looked into, so what they hold is not known.
        {"depth", {.max_depth = 3, .max_names = 1000, .max_shortcuts = 1000}, 30 + 3, StartMenuStop{0, false}},
        // Past the bound of reads the walk only counts: 20 more of the 30 and the 12 nested ones.
        {"shortcuts read", {.max_depth = 20, .max_names = 1000, .max_shortcuts = 10}, 10, StartMenuStop{32, true}},
        {"names looked at", {.max_depth = 20, .max_names = 5, .max_shortcuts = 1000}, 5, StartMenuStop{0, false}},
        {"both", {.max_depth = 20, .max_names = 25, .max_shortcuts = 10}, 10, StartMenuStop{15, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reads = 0;
        const auto listing = collect_start_menu_apps({dir.path()}, read, c.limits);
        EXPECT_EQ(listing.apps.size(), c.apps);
        EXPECT_EQ(listing.stopped, c.stopped);
        EXPECT_LE(reads, c.limits.max_shortcuts);
    }
}

}  // namespace
}  // namespace velkaro
