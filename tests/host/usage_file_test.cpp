// The launches kept for the search's ranking: recorded by every launch in a
// file of their own, never by rewriting the library; forgotten with the
// entries they belong to; a file that can't be read is ignored and replaced.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "host/state/usage_file.hpp"
#include "tests/host/host_under_test.hpp"

namespace velkaro {
namespace {

using testing::read_text;

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string entry_json(const std::string& id, const std::string& target) {
    return R"({"id":")" + id + R"(","name":")" + id + R"(","originalShortcutPath":"","targetPath":")" + target +
           R"(","arguments":"","workingDirectory":"","iconPath":"","iconIndex":0,"iconDataUrl":"","groupId":"group-ungrouped","isFavorite":false,"sortOrder":10,"remark":"","description":"","hotkey":"","showCommand":"normal","createdAt":"t","updatedAt":"t"})";
}

std::string state_json(const std::vector<std::string>& entries) {
    std::string list;
    for (const auto& e : entries) list += (list.empty() ? "" : ",") + e;
    return R"({"shortcuts":[)" + list +
           R"(],"groups":[],"settings":{"autoDeleteDesktopShortcut":true,"autoHideWhenDocked":true,"alwaysOnTop":false,"launchAtStartup":false,"hideAfterLaunch":false,"showGroupBar":true,"dockPosition":"none","isPinned":false,"windowWidth":420,"windowHeight":640,"language":"system"}})";
}

class UsageTest : public testing::HostUnderTest {
protected:
    std::string usage_path() { return *store.beside_state_file(kUsageFileName); }
    std::string library_path() { return *store.state_file_path(); }
    std::string save(const std::vector<std::string>& entries) {
        return bridge.handle(R"({"id":1,"cmd":"save_app_state","args":{"state":)" + state_json(entries) + "}}");
    }
    Usage stored() { return UsageFile(store).load(); }
    static Usage usage_of(std::initializer_list<std::pair<std::string, std::vector<std::int64_t>>> items) {
        Usage u;
        for (const auto& [id, times] : items) u.entries.push_back({id, times});
        return u;
    }
};

#ifndef _WIN32
// A launch, by either command, writes the usage file and leaves the library
// file as it was, to the byte and to its time.
TEST_F(UsageTest, ALaunchRecordsItselfAndLeavesTheLibraryUntouched) {
    ASSERT_EQ(save({entry_json("a", "/bin/true"), entry_json("b", "/bin/true")}), R"({"id":1,"ok":true,"value":null})");
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    std::filesystem::last_write_time(library_path(), old);
    const std::string before = read_text(library_path());

    for (const char* id : {"a", "b", "a"}) {
        const std::string answer =
            bridge.handle(std::string(R"({"id":2,"cmd":"launch_shortcut","args":{"shortcutId":")") + id + "\"}}");
        ASSERT_NE(answer.find(R"("launched":true)"), std::string::npos) << answer;
    }
    // A launch that fails counts nothing.
    EXPECT_NE(bridge.handle(R"({"id":3,"cmd":"launch_shortcut","args":{"shortcutId":"missing"}})").find(R"("ok":false)"),
              std::string::npos);
    EXPECT_EQ(read_text(library_path()), before);
    EXPECT_EQ(std::filesystem::last_write_time(library_path()), old);

    const Usage usage = stored();
    ASSERT_EQ(usage.entries.size(), 2u);
    EXPECT_EQ(usage.entries[0].id, "b");  // the latest launch last
    EXPECT_EQ(usage.entries[1].id, "a");
    EXPECT_EQ(usage.entries[1].times.size(), 2u);
    const std::string answer = bridge.handle(R"({"id":4,"cmd":"get_usage","args":{}})");
    EXPECT_EQ(answer.rfind(R"({"id":4,"ok":true,"value":{"launches":[{"id":"b","times":[)", 0), 0u) << answer;
}
#endif

// Saving a library forgets the launches of entries it no longer holds: a
// removed entry, a cleared library, another library imported in its place.
TEST_F(UsageTest, SavesForgetTheLaunchesOfEntriesNoLongerThere) {
    ASSERT_TRUE(UsageFile(store).record_launch("a", 100));
    ASSERT_TRUE(UsageFile(store).record_launch("b", 200));
    ASSERT_TRUE(UsageFile(store).record_launch("c", 300));
    ASSERT_EQ(save({entry_json("a", "x"), entry_json("c", "x")}), R"({"id":1,"ok":true,"value":null})");
    EXPECT_EQ(stored(), usage_of({{"a", {100}}, {"c", {300}}}));
    save({});
    EXPECT_EQ(stored(), Usage{});
    EXPECT_EQ(read_text(usage_path()), "{\"launches\":[]}\n");
    // Nothing to forget: the file is not written again.
    std::filesystem::remove(usage_path());
    save({entry_json("a", "x")});
    EXPECT_FALSE(std::filesystem::exists(usage_path()));
}

// A file that is not what this program writes is ignored, never trusted in
// part, and the next launch writes a sound one in its place.
TEST_F(UsageTest, AnUnreadableFileIsIgnoredAndReplaced) {
    const std::string long_id(kMaxUsageIdBytes + 1, 'x');
    std::string too_many_times = R"({"launches":[{"id":"a","times":[)";
    for (std::size_t i = 0; i <= kMaxLaunchesPerEntry; ++i) too_many_times += (i ? ",1" : "1");
    too_many_times += "]}]}";
    const std::pair<const char*, std::string> broken[] = {
        {"not JSON", "{\"launches\":[{"},
        {"invalid UTF-8", "{\"launches\":[{\"id\":\"\xff\",\"times\":[1]}]}"},
        {"a lone surrogate", R"({"launches":[{"id":"\ud800","times":[1]}]})"},
        {"another shape", R"({"a":{"times":[1]}})"},
        {"a time as text", R"({"launches":[{"id":"a","times":["1"]}]})"},
        {"a fraction", R"({"launches":[{"id":"a","times":[1.5]}]})"},
        {"an id twice", R"({"launches":[{"id":"a","times":[1]},{"id":"a","times":[2]}]})"},
        {"an id too long", R"({"launches":[{"id":")" + long_id + R"(","times":[1]}]})"},
        {"too many times", too_many_times},
        {"too large", std::string(kMaxUsageFileBytes + 1, ' ')},
    };
    for (const auto& [what, bytes] : broken) {
        SCOPED_TRACE(what);
        write_file(usage_path(), bytes);
        EXPECT_EQ(stored(), Usage{});
        EXPECT_EQ(bridge.handle(R"({"id":1,"cmd":"get_usage","args":{}})"), R"({"id":1,"ok":true,"value":{"launches":[]}})");
        ASSERT_TRUE(UsageFile(store).record_launch("z", 5));
        EXPECT_EQ(stored(), usage_of({{"z", {5}}}));
    }
    // Not a regular file: not read (nor waited on), and left alone by a launch.
    std::filesystem::remove(usage_path());
    std::filesystem::create_directory(usage_path());
    EXPECT_EQ(stored(), Usage{});
    EXPECT_FALSE(UsageFile(store).record_launch("z", 5));
#ifndef _WIN32
    std::filesystem::remove(usage_path());
    ASSERT_EQ(::mkfifo(usage_path().c_str(), 0600), 0);
    EXPECT_EQ(stored(), Usage{});
#endif
}

TEST(UsageBounds, KeepsTheLatestLaunchesAndTheLatestUsedEntries) {
    Usage usage;
    for (std::int64_t t = 1; t <= static_cast<std::int64_t>(kMaxLaunchesPerEntry) + 4; ++t) add_launch(usage, "a", t);
    ASSERT_EQ(usage.entries.size(), 1u);
    EXPECT_EQ(usage.entries[0].times.size(), kMaxLaunchesPerEntry);
    EXPECT_EQ(usage.entries[0].times.front(), 5);
    for (std::size_t i = 0; i < kMaxUsageEntries; ++i) add_launch(usage, "e" + std::to_string(i), 100);
    EXPECT_EQ(usage.entries.size(), kMaxUsageEntries);
    EXPECT_EQ(usage.entries.front().id, "e0");  // "a", used longest ago, went first
    add_launch(usage, std::string(kMaxUsageIdBytes + 1, 'x'), 1);
    add_launch(usage, "", 1);
    EXPECT_EQ(usage.entries.back().id, "e" + std::to_string(kMaxUsageEntries - 1));
    // What is written is read back as it was, and stays well inside the reader's bound.
    for (std::size_t i = 0; i < kMaxUsageEntries; ++i)
        for (std::size_t n = 0; n < kMaxLaunchesPerEntry; ++n)
            add_launch(usage, std::string(kMaxUsageIdBytes - 6, 'i') + std::to_string(100000 + i), 1765700000);
    const std::string text = usage_json(usage);
    EXPECT_LT(text.size(), kMaxUsageFileBytes);
    auto back = parse_usage(text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, usage);
}

}  // namespace
}  // namespace velkaro
