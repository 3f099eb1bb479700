// The shortcut commands on the Linux host, end to end through the file
// system, child processes and the command table.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <future>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/bridge/command_table.hpp"
#include "host/shortcuts/icon_pipeline.hpp"
#include "png_data_url.hpp"
#include "host/shortcuts/lnk_reader.hpp"
#include "host/shortcuts/shortcut_commands.hpp"
#include "host/shortcuts/shortcut_platform.hpp"
#include "host/shortcuts/shortcut_service.hpp"
#include "host/state/state_file.hpp"
#include "host/system/environment.hpp"
#include "host/system/os_error.hpp"
#include "host/system/remove_file.hpp"
#include "i18n/host/catalog.hpp"
#include "test_support.hpp"

namespace velkaro {
namespace {

using test::TempDir;

// The part of a message before its "{0}", to recognise a localize_with text.
std::string message_head(const char* key) {
    // localize gives the message for the key. When the message has no "{0}", find returns npos and
    // the whole text is the head.
    const std::string text = localize(key);
    return text.substr(0, text.find("{0}"));
}

// rfind starting at position 0 can only match there, so this is a prefix test.
bool starts_with(const std::string& s, const std::string& head) { return s.rfind(head, 0) == 0; }

void write_link(const std::string& path, const test::LinkBuilder& b) { test::write_bytes(path, b.build()); }

std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    // A missing file fails the first getline and gives an empty list.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Waits for a child's record file; children answer within milliseconds.
std::vector<std::string> wait_for_record(const std::string& path) {
    // Polls up to 500 times, 10 ms apart, about five seconds. It then reads whatever is there, an
    // empty list when no child wrote, so the caller's comparison reports the miss. The recorder
    // and the fake tools rename their record into place, so a record is complete once it exists.
    for (int i = 0; i < 500 && !test::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return read_lines(path);
}

// The host's own working folder. A child started without a usable folder of its own inherits it.
std::string cwd() { return std::filesystem::current_path().string(); }

TEST(ParseShortcut, RefusesWhatIsNotAReadableLink) {
    TempDir dir;
    test::write_text(dir.file("App.txt"), "[InternetShortcut]\nURL=https://example.com/\n");
    test::write_text(dir.file("bad.lnk"), "not a link\n");
    test::write_text(dir.file("App.lnk.txt"), "x");
    // Any name not ending in .lnk, including a bare ".lnk" with nothing before it, is refused by
    // its name alone. A link that does not exist is refused as gone.
    const std::pair<std::string, std::string> refused[] = {
        {dir.file("App.txt"), localize("err.lnk_only")},
        {dir.file("App.lnk.txt"), localize("err.lnk_only")},
        {dir.file(".lnk"), localize("err.lnk_only")},
        {dir.file("missing.lnk"), localize("msg.shortcut_gone")},
    };
    for (const auto& [path, text] : refused) {
        auto r = parse_shortcut(path);
        ASSERT_FALSE(r) << path;
        EXPECT_EQ(r.error(), text) << path;
    }
    // A .lnk file holding text is read and fails: the message starts like err.read_shortcut and
    // carries the reader's detail after its head.
    auto bad = parse_shortcut(dir.file("bad.lnk"));
    ASSERT_FALSE(bad);
    EXPECT_TRUE(starts_with(bad.error(), message_head("err.read_shortcut"))) << bad.error();
    EXPECT_GT(bad.error().size(), message_head("err.read_shortcut").size());  // with its detail
    // A folder counts as an entry, and is no link.
    std::filesystem::create_directory(dir.file("Old.lnk"));
    auto folder = parse_shortcut(dir.file("Old.lnk"));
    ASSERT_FALSE(folder);
    EXPECT_TRUE(starts_with(folder.error(), message_head("err.read_shortcut")));
}

TEST(ParseShortcut, ImportsEveryReadableFixture) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(test::data_path("lnk"))) {
        if (entry.path().extension() != ".lnk") continue;
        const std::string path = entry.path().string();
        const std::string name = entry.path().filename().string();
        auto info = parse_shortcut(path);
        // These two fixtures are expected to be refused by the reader. Every other .lnk under the
        // folder must import, with its file stem as its name.
        if (name == "extra_data.lnk" || name == "padded_cli_arguments.lnk") {
            ASSERT_FALSE(info) << path;
            EXPECT_TRUE(starts_with(info.error(), message_head("err.read_shortcut")));
            continue;
        }
        ASSERT_TRUE(info) << path << ": " << info.error();
        EXPECT_EQ(info->originalShortcutPath, path);
        EXPECT_EQ(info->name, entry.path().stem().string());
        // Their targets are Windows paths: no icon here, and the reading still succeeds.
        EXPECT_EQ(info->iconDataUrl, "");
    }
}

TEST(ParseShortcut, UpperCaseExtensionAndIconFromTheLink) {
    TempDir dir;
    std::filesystem::copy_file(test::data_path("icons/ship.ico"), dir.file("ship.ico"));
    test::LinkBuilder b;
    b.raw_target(utf8_to_utf16(dir.file("missing-app")));
    b.strings[test::kIconLocation] = utf8_to_utf16(dir.file("ship.ico"));
    // The show value 7 is expected to read back as "minimized", and the hotkey word 0x0641 as its
    // decimal text, 1601.
    b.show = 7;
    b.hotkey = 0x0641;
    // The extension is upper case and is still accepted.
    write_link(dir.file("App.LNK"), b);
    auto info = parse_shortcut(dir.file("App.LNK"));
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->name, "App");
    EXPECT_EQ(info->targetPath, dir.file("missing-app"));
    // The icon comes from the link's own icon location, so a data URL is made even though the
    // target does not exist.
    EXPECT_EQ(info->iconPath, dir.file("ship.ico"));
    EXPECT_EQ(info->hotkey, "1601");
    EXPECT_EQ(info->showCommand, "minimized");
    EXPECT_TRUE(starts_with(info->iconDataUrl, "data:image/png;base64,"));
    // Reading twice gives the same answer.
    EXPECT_EQ(parse_shortcut(dir.file("App.LNK")), info);
}

TEST(ExtractIcon, TriesTheIconPathThenTheTarget) {
    TempDir dir;
    std::filesystem::copy_file(test::data_path("icons/wiki.ico"), dir.file("wiki.ico"));
    std::filesystem::create_directory(dir.file("folder"));
    test::write_text(dir.file("notes.txt"), "text");
    // With the theme search path on an empty folder, no theme icon can stand in, so each failure
    // below comes from the file itself.
    test::ScopedEnv no_theme("XDG_DATA_DIRS", dir.file("no-icons"));
    const std::string ico = dir.file("wiki.ico");
    // The arguments are the icon path, the target path and the icon index.
    EXPECT_TRUE(extract_icon_data_url(ico, "", 0));
    EXPECT_TRUE(extract_icon_data_url(dir.file("nothing.ico"), ico, 5));  // the target gives it
    EXPECT_TRUE(extract_icon_data_url(ico + ",0", "", 9));                // comma form replaces the index
    // Surrounding spaces and the double quotes are stripped from the icon path before it is used.
    EXPECT_TRUE(extract_icon_data_url("  \"" + ico + "\" ", "", 0));
    // A PNG file is its own icon.
    auto png = encode_png_rgba(16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 200));
    ASSERT_TRUE(png);
    test::write_bytes(dir.file("logo.png"), *png);
    EXPECT_TRUE(extract_icon_data_url(dir.file("logo.png"), "", 0));
    const std::tuple<std::string, std::string, std::int32_t> none[] = {
        {"", "", 0},
        {dir.file("folder"), "", 0},          // a folder is not a file
        {ico, "", 1},                         // an .ico file has only index 0
        {ico + ",1x", "", 0},
        {dir.file("notes.txt"), "", 0},       // no icon inside, no theme icon
    };
    for (const auto& [icon, target, index] : none) {
        // Every case fails with the same localized err.icon text, with no detail.
        auto url = extract_icon_data_url(icon, target, index);
        ASSERT_FALSE(url) << icon;
        EXPECT_EQ(url.error(), localize("err.icon"));
    }
}

TEST(ExtractIcon, ThemeIconStandsInForTheShellIcon) {
    TempDir dir;
    test::write_text(dir.file("notes.txt"), "text");
    // Skipped when the Adwaita icon for plain text is not installed, since the test points the
    // theme search at /usr/share.
    if (!test::exists("/usr/share/icons/Adwaita/32x32/mimetypes/text-x-generic.png"))
        GTEST_SKIP() << "no icon theme installed";
    test::ScopedEnv theme("XDG_DATA_DIRS", std::string("/usr/share"));
    auto url = extract_icon_data_url(dir.file("notes.txt"), "", 0);
    ASSERT_TRUE(url) << url.error();
}

TEST(DeleteShortcut, RefusesBeforeTouchingTheFileSystem) {
    TempDir dir;
    test::write_text(dir.file("App.lnk"), "x");
    test::write_text(dir.file("App.url"), "x");
    test::write_text(dir.file("App.txt"), "x");
    // The extension check comes first: if either path is not a .lnk or .url, the answer is
    // err.lnk_only. Between two shortcut paths, any difference, even only in the case of the
    // extension, is a mismatch.
    const std::tuple<std::string, std::string, const char*> cases[] = {
        {dir.file("App.txt"), dir.file("App.txt"), "err.lnk_only"},
        {dir.file("App.lnk"), dir.file("App.txt"), "err.lnk_only"},
        {dir.file("App.txt"), dir.file("App.lnk"), "err.lnk_only"},
        {dir.file("App.lnk"), dir.file("App.url"), "err.delete_path_mismatch"},
        {dir.file("App.url"), dir.file("App.URL"), "err.delete_path_mismatch"},
        {dir.file("App.lnk"), dir.file("App.LNK"), "err.delete_path_mismatch"},
        {dir.file("App.lnk"), dir.file("Other.lnk"), "err.delete_path_mismatch"},
    };
    for (const auto& [path, expected, key] : cases) {
        auto r = delete_shortcut_file(path, expected);
        ASSERT_FALSE(r) << path << " / " << expected;
        EXPECT_EQ(r.error(), localize(key));
    }
    // None of the refusals removed a file.
    EXPECT_TRUE(test::exists(dir.file("App.lnk")));
    EXPECT_TRUE(test::exists(dir.file("App.url")));
    EXPECT_TRUE(test::exists(dir.file("App.txt")));
    // An Internet shortcut is removed like a link.
    auto removed = delete_shortcut_file(dir.file("App.url"), dir.file("App.url"));
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_TRUE(removed->deleted);
    EXPECT_FALSE(test::exists(dir.file("App.url")));
}

// The file calls stop at a NUL: "victim\0.lnk" passes the .lnk test on the
// whole text and would remove "victim".
TEST(DeleteShortcut, APathHoldingANulIsRefusedAndNothingRemoved) {
    TempDir dir;
    test::write_text(dir.file("victim"), "not a link");
    test::write_text(dir.file("App.lnk"), "x");
    const std::string nul(1, '\0');
    // A NUL inside the path, inside the expected path, or before a later ".lnk" is each refused
    // with err.path_nul.
    const std::pair<std::string, std::string> cases[] = {
        {dir.file("victim") + nul + ".lnk", dir.file("victim") + nul + ".lnk"},
        {dir.file("App.lnk"), dir.file("App.lnk") + nul},
        {dir.file("App.lnk") + nul + "x.lnk", dir.file("App.lnk")},
    };
    for (const auto& [path, expected] : cases) {
        auto r = delete_shortcut_file(path, expected);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), localize("err.path_nul"));
    }
    // Neither the file named by the text before the NUL nor the link was removed.
    EXPECT_TRUE(test::exists(dir.file("victim")));
    EXPECT_TRUE(test::exists(dir.file("App.lnk")));
}

TEST(ShortcutFiles, PathsHoldingANulAreRefused) {
    TempDir dir;
    const std::string link = test::data_path("lnk/pylnk/local_file.lnk");
    const std::string nul(1, '\0');
    // The NUL comes before a ".lnk" ending, so a test on the suffix alone would let the path
    // through.
    auto parsed = parse_shortcut(link + nul + ".lnk");
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(), localize("err.path_nul"));
    // A NUL in the icon path or in the target path is refused the same way.
    for (const auto& [icon, target] : {std::pair{test::data_path("icons/ship.ico") + nul + "x", std::string()},
                                       std::pair{std::string(), test::data_path("icons/ship.ico") + nul}}) {
        auto url = extract_icon_data_url(icon, target, 0);
        ASSERT_FALSE(url);
        EXPECT_EQ(url.error(), localize("err.path_nul"));
    }
}

// A FIFO has no writer and a terminal no input: a read of either never
// returns. Both are refused as unreadable, at once.
TEST(ShortcutFiles, WhatIsNoRegularFileIsNotWaitedOn) {
    TempDir dir;
    const std::string fifo = dir.file("x.lnk");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string icon_fifo = dir.file("icon.ico");
    ASSERT_EQ(::mkfifo(icon_fifo.c_str(), 0600), 0);
    // Runs fn on its own thread. If it has not answered within 20 seconds, the test fails and
    // opens the path for writing without blocking, which releases a reader stuck opening a FIFO,
    // so get() can return instead of hanging the run.
    auto run = [](auto&& fn, const std::string& unblock) {
        auto result = std::async(std::launch::async, fn);
        if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "waits on " << unblock;
            const int writer = ::open(unblock.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
        }
        return result.get();
    };
    auto parsed = run([&] { return parse_shortcut(fifo); }, fifo);
    ASSERT_FALSE(parsed);
    // The reason is exactly "not a regular file", so the file's type is checked before anything is
    // read.
    EXPECT_EQ(parsed.error(), localize_with("err.read_shortcut", "not a regular file"));
    // A link to the terminal multiplexer: opening it makes a terminal that
    // nobody writes to.
    if (test::exists("/dev/ptmx")) {
        const std::string ptmx = dir.file("pt.lnk");
        // A symlink named .lnk that points at the device: the check applies to what the link
        // points at.
        std::filesystem::create_symlink("/dev/ptmx", ptmx);
        auto read = run([&] { return parse_shortcut(ptmx); }, ptmx);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), localize_with("err.read_shortcut", "not a regular file"));
    }
    // An icon source that is a FIFO falls back to the theme's icon or fails,
    // but answers.
    (void)run([&] { return extract_icon_data_url(icon_fifo, "", 0); }, icon_fifo);
}

TEST(DeleteShortcut, RemovesOnceThenReportsGone) {
    TempDir dir;
    test::write_text(dir.file("App.lnk"), "x");
    ::chmod(dir.file("App.lnk").c_str(), 0444);  // read-only
    // The doubled slash in the path and the trailing slash on the expected path still match, so
    // both are normalised before they are compared. The read-only mode does not stop the removal,
    // which depends on the folder's permissions.
    const std::string doubled = dir.path() + "//App.lnk";
    auto first = delete_shortcut_file(doubled, dir.file("App.lnk") + "/");
    ASSERT_TRUE(first) << first.error();
    EXPECT_TRUE(first->deleted);
    EXPECT_EQ(first->message, localize("msg.shortcut_deleted"));
    EXPECT_FALSE(test::exists(dir.file("App.lnk")));
    // The second delete is a success with deleted false and the gone message, so a repeated
    // request is not an error.
    auto second = delete_shortcut_file(dir.file("App.lnk"), dir.file("App.lnk"));
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->deleted);
    EXPECT_EQ(second->message, localize("msg.shortcut_gone"));
}

TEST(DeleteShortcut, FolderStaysAndLinkIsRemovedNotItsTarget) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("Old.lnk"));
    // A folder named like a link is refused with err.is_dir and left in place.
    auto folder = delete_shortcut_file(dir.file("Old.lnk"), dir.file("Old.lnk"));
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), localize("err.is_dir"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("Old.lnk")));
    test::write_text(dir.file("target.lnk"), "x");
    std::filesystem::create_symlink(dir.file("target.lnk"), dir.file("link.lnk"));
    // Deleting a symlink removes the link itself; the file it points to stays.
    auto link = delete_shortcut_file(dir.file("link.lnk"), dir.file("link.lnk"));
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->deleted);
    EXPECT_TRUE(test::exists(dir.file("target.lnk")));
}

TEST(DeleteShortcut, DeniedByTheFolder) {
    // Root ignores folder permissions, so the refusal cannot be produced.
    if (::geteuid() == 0) GTEST_SKIP() << "root may delete anything";
    TempDir dir;
    std::filesystem::create_directory(dir.file("locked"));
    test::write_text(dir.file("locked/App.lnk"), "x");
    ::chmod(dir.file("locked").c_str(), 0555);
    // The folder has no write permission, so the file cannot be unlinked. The answer is a success
    // with deleted false and the denied message, not an error.
    auto r = delete_shortcut_file(dir.file("locked/App.lnk"), dir.file("locked/App.lnk"));
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->deleted);
    EXPECT_EQ(r->message, localize("msg.delete_denied"));
}

TEST(DeleteShortcut, DeniedForAnImmutableFile) {
    // The way to be refused that also holds for root: the immutable flag.
    TempDir dir;
    const std::string path = dir.file("App.lnk");
    test::write_text(path, "x");
    // Setting the flag needs privilege and a file system that supports it. chattr echoes "set"
    // only when it worked; otherwise the test is skipped.
    if (!test::run_tool("chattr", "chattr +i '" + path + "' 2>/dev/null && echo set")
             .value_or("")
             .starts_with("set"))
        GTEST_SKIP() << "the immutable flag can't be set here";
    // Clears the flag however the test ends, so the temporary folder can be removed.
    struct Unlock {
        std::string path;
        ~Unlock() { test::run_tool("chattr", "chattr -i '" + path + "'"); }
    } unlock{path};
    auto r = delete_shortcut_file(path, path);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->deleted);
    EXPECT_EQ(r->message, localize("msg.delete_denied"));
    EXPECT_TRUE(test::exists(path));
}

TEST(RemoveFile, OtherFailuresCarryTheirCode) {
    TempDir dir;
    // Unlink on a folder fails with EISDIR, which is no access refusal, so the code travels in the
    // error and os_error_text turns it into text. On Linux EISDIR is 21.
    auto r = remove_file(dir.path());  // a folder: unlink refuses with EISDIR
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, EISDIR);
    EXPECT_FALSE(r.error().access_denied);
    EXPECT_EQ(localize_with("msg.delete_failed", os_error_text(r.error().code)),
              localize_with("msg.delete_failed", "Is a directory (os error 21)"));
}

// A state store in a temporary folder holding the given entries.
class StoreFixture : public ::testing::Test {
protected:
    TempDir dir;
    // The store keeps its state file in the test's temporary folder.
    StateStore store{[this]() -> Result<std::string> { return dir.path(); }};

    void save(std::vector<ShortcutRecord> records) {
        // Starts from the default state, so every other field is valid, and replaces only the
        // shortcuts.
        AppStateData state = default_state();
        state.shortcuts = std::move(records);
        ASSERT_TRUE(store.save_state(state));
    }
    // Every record gets the name "entry" and the show command "minimized"; only the id, target,
    // arguments and folder vary.
    static ShortcutRecord entry(std::string id, std::string target, std::string args, std::string folder) {
        ShortcutRecord r;
        r.id = std::move(id);
        r.name = "entry";
        r.targetPath = std::move(target);
        r.arguments = std::move(args);
        r.workingDirectory = std::move(folder);
        r.showCommand = "minimized";
        return r;
    }
    // A program on a private PATH that records its arguments in
    // record_of(name).
    std::string fake_tool(const std::string& name, int exit_code) {
        const std::string bin = dir.file("bin");
        std::filesystem::create_directories(bin);
        const std::string path = bin + "/" + name;
        const std::string record = record_of(name);
        // The script sets its own PATH because the test's PATH holds only the fake tools' folder.
        // It writes its arguments one per line to a .part file and renames it, so a reader sees
        // either no record or a whole one. The record path sits in single quotes, so it must hold
        // none.
        test::write_text(path, "#!/bin/sh\nPATH=/usr/bin:/bin\nprintf '%s\\n' \"$@\" > '" + record +
                                   ".part'\nmv '" + record + ".part' '" + record + "'\nexit " +
                                   std::to_string(exit_code) + "\n");
        ::chmod(path.c_str(), 0755);
        // Returns the folder, to be made the PATH, so the host finds this script instead of the
        // real tool.
        return bin;
    }
    std::string record_of(const std::string& tool) const { return dir.file("record-" + tool); }
};

TEST_F(StoreFixture, LaunchPassesArgumentsAndWorkingFolder) {
    const std::string work = dir.file("work");
    std::filesystem::create_directory(work);
    const std::string record = dir.file("record");
    test::ScopedEnv env("VELKARO_RECORD_FILE", record);
    // After C++ unescaping, the arguments text holds a quoted pair with a space, a backslash
    // before no quote, an empty quoted pair and an escaped quote.
    save({entry("e1", VELKARO_ARGV_RECORDER, "\"a b\" c\\d \"\" x\\\"y", work),
          entry("e2", VELKARO_ARGV_RECORDER, "", dir.file("gone")),
          entry("e3", VELKARO_ARGV_RECORDER, "", "   ")});
    struct Case {
        const char* id;
        std::vector<std::string> lines;  // working folder, then arguments
        std::string warning;
    };
    // The quoted pair stays one argument, the lone backslash is kept, "" gives an empty argument
    // and \" gives a quote. A working folder that does not exist still launches, in the host's own
    // folder, with a warning; a folder of only spaces counts as none and gives no warning.
    const Case cases[] = {
        {"e1", {work, "a b", "c\\d", "", "x\"y"}, ""},
        {"e2", {cwd()}, localize("warn.workdir_missing")},
        {"e3", {cwd()}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Removed first, so the wait sees this launch's record and not the previous one.
        std::filesystem::remove(record);
        auto r = launch_shortcut(store, c.id);
        ASSERT_TRUE(r) << r.error();
        EXPECT_TRUE(r->launched);
        EXPECT_EQ(r->warning, c.warning);
        EXPECT_EQ(wait_for_record(record), c.lines);
    }
}

// A desktop application entry is read with the name, comment and icon the
// desktop shows for it, and launched the way the desktop launches it.
TEST_F(StoreFixture, DesktopEntriesAreReadAndLaunchedAsTheDesktopDoes) {
    const std::string data = dir.file("data");
    const std::string icons = data + "/icons/hicolor/256x256/apps";
    std::filesystem::create_directories(icons);
    std::filesystem::create_directories(data + "/applications");
    auto ship = extract_icon_data_url(test::data_path("icons/ship.ico"), "", 0);
    ASSERT_TRUE(ship) << ship.error();
    // The ship icon is converted once to PNG bytes and placed as a theme icon in the user's data
    // folder, so the entry's Icon name resolves to it.
    auto png = test::png_bytes_of_data_url(*ship);
    ASSERT_TRUE(png) << png.error();
    test::write_bytes(icons + "/velkaro-test-recorder.png", *png);
    test::ScopedEnv home("XDG_DATA_HOME", data);
    test::ScopedEnv lang("LANGUAGE", std::optional<std::string>());
    const std::string record = dir.file("record");
    test::ScopedEnv env("VELKARO_RECORD_FILE", record);

    const std::string recorder = data + "/applications/recorder.desktop";
    test::write_text(recorder, std::string("[Desktop Entry]\nType=Application\nName=Recorder\nComment=Writes down its arguments\n"
                                           "Exec=") + VELKARO_ARGV_RECORDER + " one \"two words\"\nIcon=velkaro-test-recorder\n");
    auto info = parse_shortcut(recorder);
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->name, "Recorder");
    EXPECT_EQ(info->originalShortcutPath, recorder);
    // The record points at the entry file itself with no arguments: the command line stays in the
    // entry and is read again at launch.
    EXPECT_EQ(info->targetPath, recorder);
    EXPECT_EQ(info->arguments, "");
    EXPECT_EQ(info->description, "Writes down its arguments");
    EXPECT_EQ(info->iconPath, icons + "/velkaro-test-recorder.png");
    auto image = test::png_of_data_url(info->iconDataUrl);
    ASSERT_TRUE(image) << image.error();
    // The theme image comes back rendered at the stored icon size.
    EXPECT_EQ(image->width, kIconRenderSize);

    // What is no entry a menu shows is refused with the reader's reason.
    const std::pair<const char*, std::string> refused[] = {
        {"hidden.desktop", "[Desktop Entry]\nType=Application\nName=Hidden\nExec=true\nNoDisplay=true\n"},
        {"link.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.com/\n"},
        {"garbage.desktop", "not a key file at all\n"},
        {"no-exec.desktop", "[Desktop Entry]\nType=Application\nName=Nothing\n"},
    };
    for (const auto& [name, text] : refused) {
        const std::string path = data + "/applications/" + name;
        test::write_text(path, text);
        auto r = parse_shortcut(path);
        ASSERT_FALSE(r) << name;
        // Each refusal starts with the err.read_shortcut text with an empty detail, followed by
        // the reader's reason.
        EXPECT_EQ(r.error().rfind(localize_with("err.read_shortcut", ""), 0), 0u) << r.error();
    }
    // Only shortcut files are ever deleted.
    auto deleted = delete_shortcut_file(recorder, recorder);
    // A desktop entry can be read and launched but is no shortcut file, so deleting it is refused
    // with err.lnk_only and the file stays.
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error(), localize("err.lnk_only"));
    EXPECT_TRUE(test::exists(recorder));

    ShortcutRecord stored = entry("d1", recorder, "", "");
    save({stored});
    auto launched = launch_shortcut(store, "d1");
    ASSERT_TRUE(launched) << launched.error();
    auto lines = wait_for_record(record);
    // The working folder line plus the two arguments of the entry's Exec line; the quoted pair
    // stays one argument.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), (std::vector<std::string>{"one", "two words"}));
}

// A desktop entry is taken (read, shown, run) only from where the desktop
// takes one: the menu's application folders and below, or elsewhere a file
// of the user's own marked executable, as file managers trust launchers.
TEST_F(StoreFixture, DesktopEntriesAreTakenOnlyWhereTheDesktopTrustsThem) {
    const std::string apps = dir.file("data/applications");
    const std::string named = dir.file("named-menu");
    const std::string elsewhere = dir.file("Downloads");
    for (const std::string& folder : {apps + "/games", named, elsewhere}) std::filesystem::create_directories(folder);
    test::ScopedEnv home("XDG_DATA_HOME", dir.file("data"));
    // The system data folder points at a folder that does not exist, so only the user's
    // applications folder and the named folder below count as menu folders.
    test::ScopedEnv dirs("XDG_DATA_DIRS", dir.file("system"));
    // The named folder becomes a menu folder through this variable.
    test::ScopedEnv menu("VELKARO_START_MENU", named);
    const std::string record = dir.file("record");
    test::ScopedEnv env("VELKARO_RECORD_FILE", record);
    // Every entry is the same Invoice launcher; only its place, mode and owner decide whether it
    // is trusted.
    auto write_entry = [](const std::string& path, mode_t mode) {
        test::write_text(path, std::string("[Desktop Entry]\nType=Application\nName=Invoice\nExec=") +
                                   VELKARO_ARGV_RECORDER + " ran\n");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    };
    write_entry(apps + "/menu.desktop", 0644);
    write_entry(apps + "/games/sub.desktop", 0644);
    write_entry(named + "/named.desktop", 0644);
    write_entry(elsewhere + "/own.desktop", 0755);
    write_entry(elsewhere + "/plain.desktop", 0644);
    // 0655 gives execute to group and others but not to the owner, and the case below expects a
    // refusal: only the owner's execute bit counts.
    write_entry(elsewhere + "/others-only.desktop", 0655);
    std::filesystem::create_symlink(apps + "/menu.desktop", elsewhere + "/link.desktop");
    // Two links: one outside pointing into the menu folder, one inside pointing out of it.
    std::filesystem::create_symlink(elsewhere + "/plain.desktop", apps + "/away.desktop");
    struct Case {
        const char* what;
        std::string path;
        bool trusted;
    };
    // The ".." path leads back into the menu folder and is trusted, so the path is resolved before
    // it is judged. A link is judged by the folder it lies in, not by the folder of its target.
    std::vector<Case> cases = {
        {"in a menu folder", apps + "/menu.desktop", true},
        {"in its subfolder", apps + "/games/sub.desktop", true},
        {"in a folder named for the menu", named + "/named.desktop", true},
        {"reached through ..", elsewhere + "/../data/applications/menu.desktop", true},
        {"elsewhere, own and executable", elsewhere + "/own.desktop", true},
        {"elsewhere, not executable", elsewhere + "/plain.desktop", false},
        {"elsewhere, executable for others only", elsewhere + "/others-only.desktop", false},
        // Judged where the name lies: what the record keeps is the link, which may point anywhere later.
        {"a link elsewhere into a menu folder", elsewhere + "/link.desktop", false},
        // Whoever can put a name in a menu folder decides the menu anyway.
        {"a link in a menu folder to elsewhere", apps + "/away.desktop", true},
    };
    // Only root can hand the file to another owner, so this case is added only then.
    if (::geteuid() == 0) {
        write_entry(elsewhere + "/theirs.desktop", 0755);
        ASSERT_EQ(::chown((elsewhere + "/theirs.desktop").c_str(), 65534, 65534), 0);
        cases.push_back({"elsewhere, executable but another user's", elsewhere + "/theirs.desktop", false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The refusal names only the entry's file name, and both the reader and the command-line
        // lookup must give that same text.
        const std::string refusal =
            localize_with("err.desktop_untrusted", std::filesystem::path(c.path).filename().string());
        auto info = parse_shortcut(c.path);
        auto command = desktop_entry_command_line(c.path);
        if (c.trusted) {
            ASSERT_TRUE(info) << info.error();
            EXPECT_EQ(info->name, "Invoice");
            ASSERT_TRUE(command) << command.error();
            // desktop_entry_command_line gives the Exec value as written in the entry.
            EXPECT_EQ(*command, std::string(VELKARO_ARGV_RECORDER) + " ran");
        } else {
            ASSERT_FALSE(info);
            EXPECT_EQ(info.error(), refusal);
            ASSERT_FALSE(command);
            EXPECT_EQ(command.error(), refusal);
        }
    }

    // A stored entry whose file is no longer trusted does not run.
    save({entry("own", elsewhere + "/own.desktop", "", "")});
    ASSERT_TRUE(launch_shortcut(store, "own"));
    EXPECT_EQ(wait_for_record(record).back(), "ran");
    std::filesystem::remove(record);
    // Dropping the owner's execute bit after the entry was stored makes the next launch refuse, so
    // trust is checked again at each launch and not only when the entry was read.
    ASSERT_EQ(::chmod((elsewhere + "/own.desktop").c_str(), 0644), 0);
    auto refused = launch_shortcut(store, "own");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), localize_with("err.desktop_untrusted", "own.desktop"));
    // A child that had been started would have written its record well within this pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(test::exists(record));
}

// What the user gave a desktop entry is not dropped: the arguments go to
// the program as the files or addresses its field codes take, in the
// working folder the user set, else in the entry's own.
TEST_F(StoreFixture, ADesktopEntryGetsTheArgumentsAndFolderOfItsRecord) {
    const std::string apps = dir.file("data/applications");
    const std::string work = dir.file("work");
    const std::string own = dir.file("own folder");
    for (const std::string& folder : {apps, work, own}) std::filesystem::create_directories(folder);
    test::ScopedEnv home("XDG_DATA_HOME", dir.file("data"));
    test::ScopedEnv dirs("XDG_DATA_DIRS", dir.file("system"));
    const std::string record = dir.file("record");
    test::ScopedEnv env("VELKARO_RECORD_FILE", record);
    const std::string recorder = VELKARO_ARGV_RECORDER;
    auto write_entry = [&](const std::string& name, const std::string& exec, const std::string& more = "") {
        test::write_text(apps + "/" + name, "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n" + more);
        return apps + "/" + name;
    };
    // Each record names a generated entry: "many" has %F, "plain" has no field code, "address" has
    // %u, and "own" sets Path= and leaves the record's folder empty.
    save({entry("many", write_entry("many.desktop", recorder + " --open %F"), "\"a b.txt\" c.txt", work),
          entry("plain", write_entry("plain.desktop", recorder + " --plain"), "only.txt", work),
          entry("address", write_entry("address.desktop", recorder + " %u"), "https://example.com/x?y=1", ""),
          entry("own", write_entry("own.desktop", recorder, "Path=" + own + "\n"), "", "")});
    struct Case {
        const char* id;
        std::vector<std::string> lines;  // working folder, then arguments
    };
    // The record's arguments replace %F as files resolved against the record's working folder;
    // with no field code they are appended after the Exec arguments, still resolved. A URL for %u
    // passes unchanged, and with no folder anywhere the host's own is used. With no folder in the
    // record, the entry's Path key gives it.
    const Case cases[] = {
        {"many", {work, "--open", work + "/a b.txt", work + "/c.txt"}},
        {"plain", {work, "--plain", work + "/only.txt"}},
        {"address", {cwd(), "https://example.com/x?y=1"}},
        {"own", {own}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        std::filesystem::remove(record);
        auto r = launch_shortcut(store, c.id);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(wait_for_record(record), c.lines);
    }
}

// A solid image of one colour, as a PNG file of that size.
void write_png(const std::string& path, int side) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(side) * side * 4);
    // Sets red to 200 and alpha to 255 in each pixel; the other channels stay zero. The comma
    // joins the two assignments in one statement.
    for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i] = 200, rgba[i + 3] = 255;
    auto png = encode_png_rgba(side, side, rgba);
    ASSERT_TRUE(png) << png.error();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    test::write_bytes(path, *png);
}

// An entry's icon comes from the best image the theme has for the stored
// size: the smallest at or above it, else one drawn at any size (SVG,
// rendered at that size), else the largest.
TEST_F(StoreFixture, DesktopEntryIconsAreTheThemesBestForTheStoredSize) {
    const std::string apps = dir.file("data/applications");
    // The system's theme as installed, with its index; the user's part of it without one, as
    // put together by hand, is taken by its folders' names.
    const std::string hicolor = dir.file("system/icons/hicolor");
    const std::string own = dir.file("data/icons/hicolor");
    std::filesystem::create_directories(apps);
    std::filesystem::create_directories(own + "/scalable/apps");
    test::ScopedEnv home("XDG_DATA_HOME", dir.file("data"));
    test::ScopedEnv dirs("XDG_DATA_DIRS", dir.file("system"));
    write_png(hicolor + "/32x32/apps/velkaro-test-sizes.png", 32);
    write_png(hicolor + "/512x512/apps/velkaro-test-sizes.png", 512);
    // The index lists the 32 folder as a threshold size and the 512 folder as scalable from 64 to
    // 512.
    test::write_text(hicolor + "/index.theme",
                     "[Icon Theme]\nName=Hicolor\nDirectories=32x32/apps,512x512/apps\n\n"
                     "[32x32/apps]\nSize=32\nType=Threshold\n\n[512x512/apps]\nSize=512\nMinSize=64\nMaxSize=512\n"
                     "Type=Scalable\n");
    // These lie in a theme folder with no index, so their sizes can only be taken from the folder
    // names.
    write_png(own + "/48x48/apps/velkaro-test-small.png", 48);
    write_png(own + "/16x16/apps/velkaro-test-small.png", 16);
    test::write_text(own + "/scalable/apps/velkaro-test-vector.svg",
                     "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" "
                     "viewBox=\"0 0 16 16\"><rect width=\"16\" height=\"16\" fill=\"#0000ff\"/></svg>\n");
    struct Case {
        const char* icon;
        std::string file;
        int side;
    };
    // With 32 and 512 on offer, the 512 image is chosen and comes back at the render size. The SVG
    // is the only image of its name and is drawn at the render size. Only 48 and 16 exist for the
    // last name, so the 48 is taken and kept at 48.
    const Case cases[] = {
        {"velkaro-test-sizes", hicolor + "/512x512/apps/velkaro-test-sizes.png", kIconRenderSize},
        {"velkaro-test-vector", own + "/scalable/apps/velkaro-test-vector.svg", kIconRenderSize},
        {"velkaro-test-small", own + "/48x48/apps/velkaro-test-small.png", 48},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.icon);
        const std::string path = apps + "/" + c.icon + ".desktop";
        test::write_text(path, std::string("[Desktop Entry]\nType=Application\nName=Icon\nExec=true\nIcon=") + c.icon + "\n");
        auto info = parse_shortcut(path);
        ASSERT_TRUE(info) << info.error();
        EXPECT_EQ(info->iconPath, c.file);
        auto image = test::png_of_data_url(info->iconDataUrl);
        ASSERT_TRUE(image) << image.error();
        EXPECT_EQ(image->width, c.side);
        EXPECT_EQ(image->height, c.side);
    }
}

// An entry started over D-Bus (DBusActivatable) is started by the bus from
// its service file, not by running its command: proven on a private session
// bus whose only service records how it was started.
TEST_F(StoreFixture, ADBusActivatableEntryIsStartedByTheBus) {
    // Skipped where dbus-daemon cannot be run.
    if (!test::run_tool("dbus-daemon", "dbus-daemon --version")) GTEST_SKIP() << "no dbus-daemon";
    const std::string apps = dir.file("data/applications");
    const std::string services = dir.file("services");
    for (const std::string& folder : {apps, services}) std::filesystem::create_directories(folder);
    const std::string record = dir.file("record");
    test::ScopedEnv env("VELKARO_RECORD_FILE", record);
    test::ScopedEnv home("XDG_DATA_HOME", dir.file("data"));
    test::ScopedEnv dirs("XDG_DATA_DIRS", dir.file("system"));
    const std::string recorder = VELKARO_ARGV_RECORDER;
    // When the name is asked for, the bus starts the recorder with "activated", while the entry's
    // own Exec says "spawned", so the record tells which way the program was started.
    test::write_text(services + "/org.velkaro.TestActivated.service",
                     "[D-BUS Service]\nName=org.velkaro.TestActivated\nExec=" + recorder + " activated\n");
    // A session bus listening on a socket in the temporary folder, with the services folder as its
    // only source of services and a policy that allows every send and every name.
    test::write_text(dir.file("bus.conf"),
                     "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                     "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig><type>session</type>"
                     "<listen>unix:path=" + dir.file("bus") + "</listen><auth>EXTERNAL</auth><servicedir>" + services +
                         "</servicedir><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                         "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    const std::string config = "--config-file=" + dir.file("bus.conf");
    const pid_t bus = ::fork();
    ASSERT_GE(bus, 0);
    // In the child the daemon replaces the process. If exec fails, the child exits at once with
    // 127 and never runs the test's code or cleanup.
    if (bus == 0) {
        ::execlp("dbus-daemon", "dbus-daemon", config.c_str(), "--nofork", "--nopidfile", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    struct Reap {
        pid_t pid;
        // Stops and reaps the daemon when the test ends, also after a failed ASSERT.
        ~Reap() {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    } reap{bus};
    // Waits up to five seconds for the daemon's socket to appear before the session address is
    // pointed at it.
    for (int i = 0; i < 500 && !test::exists(dir.file("bus")); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(test::exists(dir.file("bus")));
    test::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.file("bus"));

    // The entry's file is named after the bus name the service file declares.
    const std::string path = apps + "/org.velkaro.TestActivated.desktop";
    test::write_text(path, "[Desktop Entry]\nType=Application\nName=Activated\nDBusActivatable=true\nExec=" + recorder +
                               " spawned\n");
    save({entry("bus", path, "", "")});
    auto r = launch_shortcut(store, "bus");
    ASSERT_TRUE(r) << r.error();
    auto lines = wait_for_record(record);
    // The working folder and the single "activated" argument: the bus started the service, and the
    // Exec line was not run.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "activated");
}

TEST_F(StoreFixture, StoredTextsHoldingANulStartNothing) {
    const std::string record = dir.file("record");
    test::ScopedEnv env("VELKARO_RECORD_FILE", record);
    const std::string nul(1, '\0');
    // One NUL each: in the target, in the arguments and in the working folder.
    save({entry("target", std::string(VELKARO_ARGV_RECORDER) + nul + "junk", "", ""),
          entry("args", VELKARO_ARGV_RECORDER, "a" + nul + "b", ""),
          entry("folder", VELKARO_ARGV_RECORDER, "", dir.path() + nul + "x")});
    for (const char* id : {"target", "args", "folder"}) {
        auto r = launch_shortcut(store, id);
        ASSERT_FALSE(r) << id;
        EXPECT_EQ(r.error(), localize("err.path_nul")) << id;
    }
    // Opening the location checks the stored target for a NUL the same way.
    auto opened = open_target_folder(store, "target");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), localize("err.path_nul"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(test::exists(record));
}

TEST_F(StoreFixture, LaunchFailures) {
    // A Windows path holding an environment variable is taken as written and does not exist here.
    save({entry("e1", dir.file("no-such-program"), "", ""), entry("e2", "%windir%\\notepad.exe", "", ""),
          entry("e3", VELKARO_ARGV_RECORDER, "", "")});
    // Ids are matched exactly: a different case or a trailing space finds no record.
    const std::pair<const char*, const char*> cases[] = {
        {"e1", "err.target_missing"}, {"e2", "err.target_missing"}, {"E3", "err.record_missing"},
        {"e3 ", "err.record_missing"}};
    for (const auto& [id, key] : cases) {
        auto r = launch_shortcut(store, id);
        ASSERT_FALSE(r) << id;
        EXPECT_EQ(r.error(), localize(key)) << id;
    }
}

// This platform has no start as administrator: the entry is checked as for
// a launch, and a present one still fails rather than starting unelevated.
TEST_F(StoreFixture, LaunchAsAdministratorChecksTheEntryThenRefuses) {
    save({entry("e1", dir.file("no-such-program"), "", ""), entry("e2", VELKARO_ARGV_RECORDER, "", "")});
    // A missing target and an unknown id fail as they would for a launch; an entry that is present
    // fails with err.launch_failed.
    const std::pair<const char*, const char*> cases[] = {
        {"e1", "err.target_missing"}, {"E2", "err.record_missing"}, {"e2", "err.launch_failed"}};
    for (const auto& [id, key] : cases) {
        auto r = launch_shortcut_as_administrator(store, id);
        ASSERT_FALSE(r) << id;
        EXPECT_EQ(r.error(), localize(key)) << id;
    }
}

TEST_F(StoreFixture, AddressesGoToTheirHandlerOnlyAsAUrl) {
    const std::string record = record_of("xdg-open");
    // The private PATH holds only the fake xdg-open, whose record shows what the host opened.
    test::ScopedEnv path("PATH", fake_tool("xdg-open", 0));
    // No handler is registered for the made-up scheme in this session.
    save({entry("web", "https://example.com/a b?c=\"d\" --new-window&e=%41 ", "--ignored", dir.file("gone")),
          entry("mail", "mailto:x@example.com?subject=caf\xC3\xA9", "", ""),
          entry("file", "file:///usr/bin/xterm", "", ""), entry("unknown", "velkaro-none-such://x", "", ""),
          entry("script", "javascript:alert(1)", "", "")});
    // The whole address goes as a single argument: spaces and quotes are percent-encoded, an
    // existing %41 is kept and the trailing space is dropped. The record's arguments and its
    // missing folder are ignored without a warning. The non-ASCII bytes of the mail subject are
    // percent-encoded too.
    for (const auto& [id, opened] : {std::pair{"web", "https://example.com/a%20b?c=%22d%22%20--new-window&e=%41"},
                                     std::pair{"mail", "mailto:x@example.com?subject=caf%C3%A9"}}) {
        std::filesystem::remove(record);
        auto r = launch_shortcut(store, id);
        ASSERT_TRUE(r) << r.error();
        EXPECT_TRUE(r->launched);
        EXPECT_EQ(r->warning, "");
        // consentScheme stays empty: these schemes are opened without asking.
        EXPECT_EQ(r->consentScheme, "");
        EXPECT_EQ(wait_for_record(record), std::vector<std::string>{opened});
    }
    // A file address and a script address are refused by their scheme; a scheme with no handler in
    // the session is refused with its name.
    const std::pair<const char*, std::string> refused[] = {
        {"file", localize_with("err.url_scheme", "file")},
        {"unknown", localize_with("err.url_no_handler", "velkaro-none-such")},
        {"script", localize_with("err.url_scheme", "javascript")},
    };
    for (const auto& [id, error] : refused) {
        std::filesystem::remove(record);
        auto r = launch_shortcut(store, id);
        ASSERT_FALSE(r) << id;
        EXPECT_EQ(r.error(), error);
    }
    // Long enough for a started tool to have written its record; none may have.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(test::exists(record));
}

// The desktop's handlers are read from the XDG folders once a process first
// asks; each test runs in a process of its own, so these are the only ones.
TEST_F(StoreFixture, OtherSchemesOpenOnceTheUserAllowedThem) {
    std::filesystem::create_directories(dir.file("data/applications"));
    // A handler for the made-up scheme, which also claims file:, registered in the user's data
    // folder.
    test::write_text(dir.file("data/applications/velkaro-game.desktop"),
                     "[Desktop Entry]\nType=Application\nName=Game Launcher\nExec=/bin/true %u\n"
                     "MimeType=x-scheme-handler/velkaro-game;x-scheme-handler/file;\n");
    // Where a launcher's installer makes itself its scheme's handler.
    std::filesystem::create_directories(dir.file("config"));
    // Made the default for both schemes in the user's config. The system folders point nowhere, so
    // these are the only registrations.
    test::write_text(dir.file("config/mimeapps.list"), "[Default Applications]\n"
                                                      "x-scheme-handler/velkaro-game=velkaro-game.desktop\n"
                                                      "x-scheme-handler/file=velkaro-game.desktop\n");
    test::ScopedEnv data("XDG_DATA_HOME", dir.file("data"));
    test::ScopedEnv data_dirs("XDG_DATA_DIRS", dir.file("none"));
    test::ScopedEnv config("XDG_CONFIG_HOME", dir.file("config"));
    test::ScopedEnv config_dirs("XDG_CONFIG_DIRS", dir.file("none"));
    const std::string record = record_of("xdg-open");
    test::ScopedEnv path("PATH", fake_tool("xdg-open", 0));
    // The game address holds quotes and spaces, which must not split it into extra arguments.
    save({entry("game", "velkaro-game://run/570\" --flag \"x", "", ""), entry("floor", "file:///usr/bin/xterm", "", "")});

    // Asked first, whatever else was allowed: nothing starts, the answer
    // names the scheme and its program, through the command as well.
    for (const char* once : {"", "steam", "VELKARO-GAME"}) {
        // The third argument allows one scheme for this launch only. An empty value, another
        // scheme or a different case allows nothing, and the answer names the scheme and the
        // handler's display name without starting anything.
        auto asked = launch_shortcut(store, "game", once);
        ASSERT_TRUE(asked) << asked.error();
        EXPECT_FALSE(asked->launched);
        EXPECT_EQ(asked->consentScheme, "velkaro-game");
        EXPECT_EQ(asked->handler, "Game Launcher");
    }
    CommandTable table;
    register_shortcut_commands(table, ShortcutContext{store});
    // The command takes the id and the scheme allowed once; an empty text allows none.
    Args args({std::string("game"), std::string()});
    // Through the command table, the same answer comes back as JSON.
    EXPECT_EQ(table.find("launch_shortcut")->run(args),
              Result<std::string>(R"({"launched":false,"warning":"","consentScheme":"velkaro-game","handler":"Game Launcher"})"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(test::exists(record));

    // Allowed for this launch: it opens, as a URL; the next one asks again.
    auto once = launch_shortcut(store, "game", "velkaro-game");
    ASSERT_TRUE(once) << once.error();
    EXPECT_TRUE(once->launched);
    EXPECT_EQ(once->consentScheme, "");
    // Quotes and spaces are percent-encoded, so the address stays one argument.
    EXPECT_EQ(wait_for_record(record), std::vector<std::string>{"velkaro-game://run/570%22%20--flag%20%22x"});
    // The allowance lasted for that one launch only.
    EXPECT_EQ(launch_shortcut(store, "game")->consentScheme, "velkaro-game");

    // Allowed for good in the settings; the floor stays refused whatever the
    // settings or the launch allow.
    AppStateData state = store.load_state().value();
    // Schemes allowed for good come from the saved settings. The list here also names file, to
    // show that the settings cannot open it.
    state.settings.allowedSchemes = {"file", "velkaro-game"};
    ASSERT_TRUE(store.save_state(state));
    std::filesystem::remove(record);
    auto allowed = launch_shortcut(store, "game");
    ASSERT_TRUE(allowed) << allowed.error();
    EXPECT_TRUE(allowed->launched);
    EXPECT_EQ(wait_for_record(record), std::vector<std::string>{"velkaro-game://run/570%22%20--flag%20%22x"});
    std::filesystem::remove(record);
    // Even with file in the settings and allowed for this launch, a file address is refused.
    auto floor = launch_shortcut(store, "floor", "file");
    ASSERT_FALSE(floor);
    EXPECT_EQ(floor.error(), localize_with("err.url_scheme", "file"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(test::exists(record));
}

TEST_F(StoreFixture, DocumentsAndFoldersGoToTheOpener) {
    test::write_text(dir.file("notes.txt"), "text");
    const std::string record = record_of("xdg-open");
    test::ScopedEnv path("PATH", fake_tool("xdg-open", 0));
    // The "--ignored" arguments are not passed to the opener.
    save({entry("doc", dir.file("notes.txt"), "--ignored", ""), entry("dir", dir.path(), "", "")});
    // A document or a folder is handed to xdg-open as its own path, one argument.
    for (const auto& [id, opened] : {std::pair{"doc", dir.file("notes.txt")}, std::pair{"dir", dir.path()}}) {
        std::filesystem::remove(record);
        auto r = launch_shortcut(store, id);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(wait_for_record(record), std::vector<std::string>{opened});
    }
}

TEST_F(StoreFixture, LaunchedChildrenAreReaped) {
    save({entry("e1", VELKARO_ARGV_RECORDER, "", "")});
    const std::string record = dir.file("record");
    test::ScopedEnv env("VELKARO_RECORD_FILE", record);
    ASSERT_TRUE(launch_shortcut(store, "e1"));
    // Waits until the child has written its record; it exits right after.
    wait_for_record(record);
    // Without collecting, the exited child would stay a zombie for good.
    bool zombie = true;
    for (int i = 0; i < 300 && zombie; ++i) {
        siginfo_t info{};
        // WNOHANG returns at once, and WNOWAIT looks at an exited child without collecting it. A
        // non-zero si_pid means an exited child is still waiting to be collected; the loop gives
        // the host about three seconds to collect it.
        const int rc = ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT);
        // A failure of waitid, such as having no children at all, counts as no zombie.
        zombie = rc == 0 && info.si_pid != 0;
        if (zombie) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(zombie);
}

TEST_F(StoreFixture, OpenLocationAsksTheFileManagerFirst) {
    const std::string target = dir.file("My App/app 1.exe");
    save({entry("e1", target, "", "")});
    // The bus address points nowhere, so only a fake gdbus on PATH can answer.
    test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", std::string("unix:path=/nonexistent"));
    {
        test::ScopedEnv path("PATH", fake_tool("gdbus", 0));
        ASSERT_TRUE(open_target_folder(store, "e1"));
        auto lines = wait_for_record(record_of("gdbus"));
        // The target as a file URI with its spaces percent-encoded, passed to the file manager's
        // ShowItems method as a one-item list.
        const std::string uri = "file://" + dir.path() + "/My%20App/app%201.exe";
        EXPECT_NE(std::find(lines.begin(), lines.end(), "['" + uri + "']"), lines.end());
        EXPECT_NE(std::find(lines.begin(), lines.end(), "org.freedesktop.FileManager1.ShowItems"), lines.end());
    }
    {
        // No file manager on the bus: the opener shows the parent folder,
        // though the target does not exist.
        fake_tool("gdbus", 1);
        // The same bin folder, where gdbus now exits 1. The host falls back to the opener, which
        // gets the parent folder even though that folder does not exist.
        test::ScopedEnv path("PATH", fake_tool("xdg-open", 0));
        ASSERT_TRUE(open_target_folder(store, "e1"));
        EXPECT_EQ(wait_for_record(record_of("xdg-open")), std::vector<std::string>{dir.file("My App")});
    }
}

TEST_F(StoreFixture, AnAddressIsLocatedByTheInternetShortcutItCameFrom) {
    ShortcutRecord web = entry("web", "steam://rungameid/570", "", "");
    // The record came from an Internet shortcut file; its target is an address with no folder of
    // its own.
    web.originalShortcutPath = dir.file("Desktop/My Game.url");
    save({web});
    test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", std::string("unix:path=/nonexistent"));
    fake_tool("gdbus", 1);
    test::ScopedEnv path("PATH", fake_tool("xdg-open", 0));
    ASSERT_TRUE(open_target_folder(store, "web"));
    // The opener gets the folder of that shortcut file, after the file manager was asked to show
    // the file itself, as the gdbus record shows.
    EXPECT_EQ(wait_for_record(record_of("xdg-open")), std::vector<std::string>{dir.file("Desktop")});
    auto lines = wait_for_record(record_of("gdbus"));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "['file://" + dir.path() + "/Desktop/My%20Game.url']"), lines.end());
}

TEST_F(StoreFixture, OpenLocationFailsWhenNothingCanBeStarted) {
    save({entry("e1", "/x/y", "", "")});
    // PATH names a folder that does not exist, and neither a bus nor a runtime folder is set, so
    // no file manager and no opener can be started.
    test::ScopedEnv path("PATH", dir.file("empty"));
    test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    auto r = open_target_folder(store, "e1");
    ASSERT_FALSE(r);
    // The error carries the text of ENOENT from the failed start.
    EXPECT_EQ(r.error(), localize_with("err.open_folder", os_error_text(ENOENT)));
    // An unknown id gives err.record_missing.
    auto missing = open_target_folder(store, "nope");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), localize("err.record_missing"));
}

TEST(Startup, AutostartEntryIsWrittenAndRemoved) {
    TempDir dir;
    test::ScopedEnv config("XDG_CONFIG_HOME", dir.path());
    // The entry lands in the autostart folder under XDG_CONFIG_HOME.
    const std::string file = dir.file("autostart/com.velkaro.app.desktop");
    ASSERT_TRUE(set_launch_at_startup(true));
    // Setting it again leaves one identical entry.
    ASSERT_TRUE(set_launch_at_startup(true));  // twice: the same entry
    // The running test binary; Exec must name it in double quotes.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const auto lines = test::read_bytes(file);
    const std::string text(lines.begin(), lines.end());
    EXPECT_NE(text.find("\nExec=\"" + self + "\"\n"), std::string::npos) << text;
    ASSERT_TRUE(set_launch_at_startup(false));
    EXPECT_FALSE(test::exists(file));
    // Removing an entry that is already gone is a success.
    EXPECT_TRUE(set_launch_at_startup(false));  // nothing to remove: no error
}

TEST(Startup, AFirstStartShowsAnAutostartEntryAsSet) {
    TempDir dir;
    test::ScopedEnv config("XDG_CONFIG_HOME", dir.path());
    // The registration is read back from the autostart entry; no entry means false, not an error.
    EXPECT_EQ(launch_at_startup_registered(), Result<bool>(false));
    EXPECT_FALSE(first_state_as_installed().settings.launchAtStartup);
    ASSERT_TRUE(set_launch_at_startup(true));
    EXPECT_EQ(launch_at_startup_registered(), Result<bool>(true));
    const AppStateData first = first_state_as_installed();
    EXPECT_TRUE(first.settings.launchAtStartup);
    AppStateData expected = default_state();
    expected.settings.launchAtStartup = true;
    // The default groups are stamped at the time of the call, so their times are copied from the
    // result before the states are compared.
    for (auto& g : expected.groups) g.createdAt = g.updatedAt = first.groups.at(0).createdAt;
    EXPECT_EQ(first, expected);  // otherwise the defaults
    ASSERT_TRUE(set_launch_at_startup(false));
    EXPECT_EQ(launch_at_startup_registered(), Result<bool>(false));
    // Without a home there is nothing to say, and a first start shows the default.
    test::ScopedEnv no_config("XDG_CONFIG_HOME", std::nullopt);
    test::ScopedEnv no_home("HOME", std::nullopt);
    // With neither XDG_CONFIG_HOME nor HOME set there is no autostart folder, so the check fails
    // and the first state keeps launchAtStartup false.
    EXPECT_FALSE(launch_at_startup_registered());
    EXPECT_FALSE(first_state_as_installed().settings.launchAtStartup);
}

TEST(Startup, UnwritableConfigFolderIsAnError) {
    TempDir dir;
    test::write_text(dir.file("file"), "x");
    test::ScopedEnv config("XDG_CONFIG_HOME", dir.file("file"));  // a file, not a folder
    auto r = set_launch_at_startup(true);
    ASSERT_FALSE(r);
    // Creating the autostart folder under a plain file fails, reported with the head of the
    // err.startup text.
    EXPECT_TRUE(starts_with(r.error(), message_head("err.startup")));
}

TEST(Environment, AnswersOnlyUtf8TextOfAWellFormedName) {
    // A value is returned only when it is well-formed UTF-8; an empty value is returned as set.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"\xC3\xBC/\xF0\x9F\x98\x80", "\xC3\xBC/\xF0\x9F\x98\x80"},
        {"", ""},                            // set, but empty
        {"a\xFF", std::nullopt},            // a byte that starts nothing
        {"\xC3", std::nullopt},             // truncated sequence
        {"\xC0\xAF", std::nullopt},        // overlong '/'
        {"\xED\xA0\x80", std::nullopt},   // a surrogate
    };
    for (const auto& [value, expected] : cases) {
        test::ScopedEnv env("VELKARO_TEST_VALUE", value);
        EXPECT_EQ(environment_variable("VELKARO_TEST_VALUE"), expected) << value;
    }
    test::ScopedEnv unset("VELKARO_TEST_VALUE", std::nullopt);
    EXPECT_EQ(environment_variable("VELKARO_TEST_VALUE"), std::nullopt);
    EXPECT_EQ(environment_variable("velkaro_test_value"), std::nullopt);  // names keep their case here
    // A name holding "=" and an empty name are never looked up.
    EXPECT_EQ(environment_variable("A=B"), std::nullopt);
    EXPECT_EQ(environment_variable(""), std::nullopt);
}

TEST(CommandTable, RegistersTheCommandsInOrder) {
    TempDir dir;
    StateStore store([&dir]() -> Result<std::string> { return dir.path(); });
    CommandTable table;
    register_shortcut_commands(table, ShortcutContext{store});
    register_startup_command(table, ShortcutContext{store});
    std::vector<std::string> names;
    for (const auto& c : table.commands()) names.push_back(c.name);
    // The shortcut commands come in this order with the startup command after them, so the table
    // keeps the order of registration.
    EXPECT_EQ(names, (std::vector<std::string>{"parse_shortcut", "list_start_menu_apps", "desktop_entry_command",
                                               "extract_icon_data",
                                               "delete_shortcut_file",
                                               "launch_shortcut", "open_target_folder", "launch_shortcut_as_admin",
                                               "set_launch_at_startup"}));
    const Command* extract = table.find("extract_icon_data");
    ASSERT_NE(extract, nullptr);
    // The third argument of extract_icon_data is the index, typed as a 32-bit integer.
    ASSERT_EQ(extract->args.size(), 3u);
    EXPECT_EQ(extract->args[2].name, "iconIndex");
    EXPECT_EQ(extract->args[2].type, ArgType::Int32);
    // Args holds the values in argument order; parse_shortcut takes a single path.
    Args args({std::string(test::data_path("lnk/lnkparse3/microsoft_example.lnk"))});
    auto json = table.find("parse_shortcut")->run(args);
    ASSERT_TRUE(json) << json.error();
    // The fixture's Windows target comes back in the JSON with each backslash escaped.
    EXPECT_NE(json->find("\"targetPath\":\"C:\\\\test\\\\a.txt\""), std::string::npos) << *json;
}

}  // namespace
}  // namespace velkaro
