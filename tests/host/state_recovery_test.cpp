/*
 * Tests the replace_unreadable_state command and the unreadable_state_name helper. RecoveryTest
 * sends the command through the host's bridge, then inspects the folder. A damaged velkaro.json
 * must survive under a ".unreadable-" name beside the new state. A readable file must be left
 * alone, with a null answer. Each damaged copy must be kept across repeated recoveries. The name
 * tests check the time digits and the numbered suffix, which steps over anything already present.
 * The race test injects another writer at set points during a recovery and expects that writer's
 * file to remain.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "host/bridge/bridge.hpp"
#include "host/app/commands.hpp"
#include "host/app/host_context.hpp"
#include "host/shell/headless/simulated_shell.hpp"
#include "host/state/state_json.hpp"
#include "host/app/state_recovery.hpp"
#include "host/state/timestamp.hpp"
#include "tests/host/test_folder.hpp"
#include "tests/host/host_under_test.hpp"

namespace velkaro {
namespace {

using testing::read_text;
using testing::TestFolder;
using testing::write_text;

// Reports a failed rename as a Status carrying the filesystem message instead of throwing, so the
// race test can check it with EXPECT_TRUE.
Status rename_over(const std::string& from, const std::string& to) {
    std::error_code error;
    std::filesystem::rename(from, to, error);
    if (error) return fail(error.message());
    return {};
}

// A complete, valid state whose single group is named "Kept", so a test can tell the recovered
// file from any other content.
const std::string kNewState =
    R"({"shortcuts":[],"groups":[{"id":"g","name":"Kept","sortOrder":10,"createdAt":"t","updatedAt":"t"}],)"
    R"("settings":{"autoDeleteDesktopShortcut":true,"autoHideWhenDocked":true,"alwaysOnTop":false,)"
    R"("launchAtStartup":false,"hideAfterLaunch":false,"showGroupBar":true,"dockPosition":"none",)"
    R"("isPinned":false,"windowWidth":420,"windowHeight":640,"language":"system"}})";

class RecoveryTest : public testing::HostUnderTest {
protected:

    // Sends the recovery with request id 1 and kNewState as the replacement, returning the
    // bridge's raw JSON answer.
    std::string replace() {
        return bridge.handle(R"({"id":1,"cmd":"replace_unreadable_state","args":{"state":)" + kNewState + "}}");
    }
    // rfind at position 0 only matches at the start, so this is a prefix test; directories and
    // links with that prefix are listed too.
    std::vector<std::string> kept_files() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder.path())) {
            const std::string name = e.path().filename().string();
            if (name.rfind("velkaro.json.unreadable-", 0) == 0) names.push_back(name);
        }
        return names;
    }
};

TEST_F(RecoveryTest, KeepsTheUnreadableFileBesideTheNewState) {
    // Cut off mid-object so parsing fails and the recovery has to run.
    const std::string damaged = "{\"shortcuts\": [\n  {\"id\": ";
    write_text(folder.file("velkaro.json"), damaged);
    const std::string answer = replace();
    // Starts-with check on the answer; the kept file's name follows "keptAs".
    ASSERT_EQ(answer.rfind(R"({"id":1,"ok":true,"value":{"keptAs":")", 0), 0u) << answer;

    const std::vector<std::string> kept = kept_files();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(read_text(folder.file(kept[0])), damaged);
    EXPECT_NE(answer.find(kept[0]), std::string::npos) << answer;
    auto stored = parse_state_document(read_text(folder.file("velkaro.json")));
    ASSERT_TRUE(stored) << stored.error();
    ASSERT_EQ(stored->groups.size(), 1u);
    EXPECT_EQ(stored->groups[0].name, "Kept");
}

TEST_F(RecoveryTest, AReadableFileIsNeverReplaced) {
    // Loads state through the host first; the rest of the test relies on velkaro.json then being
    // readable, so the recovery must answer null and leave the bytes as they were.
    ASSERT_NE(bridge.handle(R"({"id":1,"cmd":"get_app_state"})").find(R"("ok":true)"), std::string::npos);
    const std::string before = read_text(folder.file("velkaro.json"));
    EXPECT_EQ(replace(), R"({"id":1,"ok":true,"value":null})");
    EXPECT_EQ(read_text(folder.file("velkaro.json")), before);
    EXPECT_TRUE(kept_files().empty());
}

TEST_F(RecoveryTest, ASecondRecoveryKeepsBothUnreadableFiles) {
    // Neither "first" nor "second" is JSON, so both recoveries run; if both fall in the same
    // second, the second one needs a numbered suffix.
    write_text(folder.file("velkaro.json"), "first");
    ASSERT_NE(replace().find(R"("ok":true)"), std::string::npos);
    write_text(folder.file("velkaro.json"), "second");
    ASSERT_NE(replace().find(R"("ok":true)"), std::string::npos);
    std::vector<std::string> contents;
    for (const std::string& name : kept_files()) contents.push_back(read_text(folder.file(name)));
    // Sorted because directory iteration order is unspecified.
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"first", "second"}));
}

TEST(UnreadableStateName, StepsOverAFileAFolderAndALinkToNothing) {
    TestFolder folder;
    const std::string state = folder.file("velkaro.json");
    // The name for that timestamp is the date digits, a dash and the time digits; fraction and
    // offset are dropped.
    const std::string base = state + ".unreadable-20261213-230452";
    write_text(base, "x");
    std::filesystem::create_directory(base + "-2");
    std::error_code linked;
    std::filesystem::create_symlink(folder.file("nowhere"), base + "-3", linked);
    if (linked) GTEST_SKIP() << "no symbolic links here: " << linked.message();
    auto name = unreadable_state_name(state, "2026-12-13T23:04:52.120+00:00");
    ASSERT_TRUE(name) << name.error();
    // The plain name holds a file, "-2" a folder and "-3" a link to nothing, so each counts as
    // taken and "-4" is the next free name.
    EXPECT_EQ(*name, base + "-4");
}

TEST_F(RecoveryTest, KeepsTheFileBesideLinksToNothing) {
    write_text(folder.file("velkaro.json"), "damaged");
    // Every name a recovery this second could choose first is a link to nothing.
    const std::string stamp = rfc3339_utc_now();
    // first is the unsuffixed name for this second; it and "-2" are then occupied by dangling
    // links.
    auto first = unreadable_state_name(folder.file("velkaro.json"), stamp);
    ASSERT_TRUE(first);
    std::error_code linked;
    for (const std::string& name : {*first, *first + "-2"}) std::filesystem::create_symlink(folder.file("nowhere"), name, linked);
    if (linked) GTEST_SKIP() << "no symbolic links here: " << linked.message();
    const std::string answer = replace();
    // If the clock passes into the next second before the recovery runs, its fresh name is free
    // anyway, so the test holds either way.
    ASSERT_EQ(answer.rfind(R"({"id":1,"ok":true,"value":{"keptAs":")", 0), 0u) << answer;
    EXPECT_NE(answer.find(".unreadable-"), std::string::npos);
}

// Another host saving into the same folder while the recovery runs: its
// save, answered ok there, is what the file holds afterwards.
TEST(RecoveryAndASave, TheSaveOfAnotherHostIsNeverLost) {
    // The recovery's n-th look at where the state file is: 1 before it
    // examines the file, 2 as it reads it, 3 as it saves the new state,
    // once the unreadable file is moved aside.
    for (int moment : {2, 3}) {
        SCOPED_TRACE(moment);
        TestFolder folder;
        const std::string file = folder.file("velkaro.json");
        write_text(file, "damaged");
        AppStateData theirs;
        theirs.groups.push_back(GroupRecord{"g", "Saved by the other host", 10, "t", "t"});
        int looks = 0;
        // A second store on the same folder, standing for the other host.
        StateStore other([&] { return Result<std::string>(folder.path()); });
        // Counts each call for the folder path and, on the chosen call, interferes before
        // answering.
        StateStore ours([&]() -> Result<std::string> {
            if (++looks == moment) {
                if (moment == 2) write_text(file + ".x", "damaged too");  // a file put in place, not a save
                // At moment 2, a different damaged file replaces the one being read; at moment 3,
                // the other host saves valid state.
                Status saved = moment == 2 ? rename_over(file + ".x", file) : other.save_state(theirs);
                EXPECT_TRUE(saved);
            }
            return folder.path();
        });
        SimulatedShell shell(folder.path());
        // Registers only the recovery commands, wired to the counting store.
        HostContext context{shell, ours};
        CommandTable table;
        register_recovery_commands(table, context);
        Bridge bridge(table);
        const std::string answer = bridge.handle(R"({"id":1,"cmd":"replace_unreadable_state","args":{"state":)" + kNewState + "}}");
        // Either interference makes the recovery replace nothing and keep nothing.
        EXPECT_EQ(answer, R"({"id":1,"ok":true,"value":null})");
        if (moment == 3) {
            auto stored = parse_state_document(read_text(file));
            ASSERT_TRUE(stored) << stored.error();
            EXPECT_EQ(*stored, theirs);
        } else {
            EXPECT_EQ(read_text(file), "damaged too");
        }
    }
}

TEST(UnreadableStateName, DigitsOfTheTimeAndTheNextFreeNumber) {
    TestFolder folder;
    const std::string state = folder.file("velkaro.json");
    auto first = unreadable_state_name(state, "2026-12-13T23:04:52.120+00:00");
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, state + ".unreadable-20261213-230452");
    write_text(*first, "x");
    write_text(*first + "-2", "x");
    auto third = unreadable_state_name(state, "2026-12-13T23:04:52.120+00:00");
    ASSERT_TRUE(third) << third.error();
    EXPECT_EQ(*third, state + ".unreadable-20261213-230452-3");
}

}  // namespace
}  // namespace velkaro
