// The page's version of the library: a save writes only over the file the
// page last loaded or saved; anything else another program put there is
// handed back for merging, or kept aside when it cannot be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/state/content_hash.hpp"
#include "host/state/state_json.hpp"
#include "host/system/files.hpp"
#include "tests/host/host_under_test.hpp"

namespace velkaro {
namespace {

using testing::read_text;
using testing::write_text;

// Builds a complete state document with no shortcuts and one group "g" carrying the given name, so
// the save command accepts it as a whole state. The name is pasted in without escaping, so it must
// hold no quote or backslash.
std::string state_with_group(const std::string& name) {
    return R"({"shortcuts":[],"groups":[{"id":"g","name":")" + name +
           R"(","sortOrder":10,"createdAt":"t","updatedAt":"t"}],)"
           R"("settings":{"autoDeleteDesktopShortcut":true,"autoHideWhenDocked":true,"alwaysOnTop":false,)"
           R"("launchAtStartup":false,"hideAfterLaunch":false,"showGroupBar":true,"dockPosition":"none",)"
           R"("isPinned":false,"windowWidth":420,"windowHeight":640,"language":"system"}})";
}

// Each test gets a fresh folder, shell, store and bridge from the host fixture, so nothing loaded
// or saved in one test carries into the next.
class PageLibraryTest : public testing::HostUnderTest {
protected:
    std::string library() const { return folder.file("velkaro.json"); }
    // Sent with id 1, so a load's answer is never mistaken for a save's.
    std::string load() { return bridge.handle(R"({"id":1,"cmd":"get_app_state"})"); }
    // Every save uses id 2, so a plain success is exactly kSaved, and the answers carrying
    // changedOutside or keptAs start with that same id.
    std::string save(const std::string& group) {
        return bridge.handle(R"({"id":2,"cmd":"save_app_state","args":{"state":)" + state_with_group(group) + "}}");
    }
    // As a sync client puts a new version in place: a new file renamed over
    // the old one.
    void replace_outside(const std::string& text) {
        write_text(folder.file("incoming.tmp"), text);
        // The rename puts a new file under the library's name even when the bytes are equal, which
        // TheSameBytesPutBackAreNoChange relies on.
        std::filesystem::rename(folder.file("incoming.tmp"), library());
    }
    // Reads the file from disk rather than through the store, so it shows what was really written.
    // An unparsable file gives its reason as text and a state without groups gives an empty name,
    // so a failed comparison stays readable.
    std::string stored_group() const {
        auto state = parse_state_document(read_text(library()));
        if (!state) return "unreadable: " + state.error();
        return state->groups.empty() ? "" : state->groups[0].name;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(folder.path())) out.push_back(e.path().filename().string());
        // Sorted because directory_iterator promises no order.
        std::sort(out.begin(), out.end());
        return out;
    }
};

// The answer to a save that wrote over the page's own version. A save that was diverted instead
// answers with a value object rather than null.
constexpr const char* kSaved = R"({"id":2,"ok":true,"value":null})";

// The second save must take the first save's own write as its base and must not report it as a
// change made outside.
TEST_F(PageLibraryTest, SavesFollowEachOtherOverTheirOwnVersion) {
    ASSERT_NE(load().find(R"("ok":true)"), std::string::npos);
    EXPECT_EQ(save("One"), kSaved);
    EXPECT_EQ(save("Two"), kSaved);
    EXPECT_EQ(stored_group(), "Two");
}

TEST_F(PageLibraryTest, ASaveOverAVersionThePageHasNotSeenIsAnsweredWithThatVersion) {
    ASSERT_NE(load().find(R"("ok":true)"), std::string::npos);
    ASSERT_EQ(save("Mine"), kSaved);
    replace_outside(state_with_group("Theirs"));
    const std::string theirs = read_text(library());

    const std::string answer = save("Mine again");
    // rfind at position 0 is a prefix test: the answer is a success, not an error, and it carries
    // the other side's state under changedOutside, starting with the group named Theirs.
    EXPECT_EQ(answer.rfind(R"({"id":2,"ok":true,"value":{"changedOutside":{"shortcuts":[],"groups":[{"id":"g","name":"Theirs")", 0), 0u)
        << answer;
    EXPECT_EQ(read_text(library()), theirs) << "the other side's file was written over";

    // The page merged and saves again: the version it was given is its base now.
    EXPECT_EQ(save("Merged"), kSaved);
    EXPECT_EQ(stored_group(), "Merged");
}

TEST_F(PageLibraryTest, AChangeInPlaceIsSeenToo) {
    ASSERT_NE(load().find(R"("ok":true)"), std::string::npos);
    ASSERT_EQ(save("Mine"), kSaved);
    // Written in place, the library keeps its file and only its content and length change. The
    // save still answers changedOutside and leaves the hand edit on disk.
    write_text(library(), state_with_group("Edited by hand"));
    EXPECT_NE(save("Mine again").find("changedOutside"), std::string::npos);
    EXPECT_EQ(stored_group(), "Edited by hand");
}

TEST_F(PageLibraryTest, TheSameBytesPutBackAreNoChange) {
    ASSERT_NE(load().find(R"("ok":true)"), std::string::npos);
    ASSERT_EQ(save("Mine"), kSaved);
    // FileStamp below shows that a rename changes the stamp. The plain answer here therefore means
    // that equal content counts as no change, even though the file is new.
    replace_outside(read_text(library()));  // a sync client that downloads what it uploaded
    EXPECT_EQ(save("Next"), kSaved);
    EXPECT_EQ(stored_group(), "Next");
}

TEST_F(PageLibraryTest, AFileRemovedOutsideIsWrittenAnew) {
    ASSERT_NE(load().find(R"("ok":true)"), std::string::npos);
    // With the file gone after the load, the save writes a new one and answers as a plain save.
    std::filesystem::remove(library());
    EXPECT_EQ(save("Mine"), kSaved);
    EXPECT_EQ(stored_group(), "Mine");
}

TEST_F(PageLibraryTest, AnUnreadableOutsideVersionIsKeptAsItWasBeforeTheSave) {
    ASSERT_NE(load().find(R"("ok":true)"), std::string::npos);
    // The first 40 characters of a state document break off inside the JSON and cannot be parsed.
    const std::string cut_short = state_with_group("Theirs").substr(0, 40);
    replace_outside(cut_short);

    const std::string answer = save("Mine");
    // Unlike changedOutside, this answer carries no state to merge, only the name the unreadable
    // file was kept under.
    ASSERT_EQ(answer.rfind(R"({"id":2,"ok":true,"value":{"keptAs":")", 0), 0u) << answer;
    EXPECT_EQ(stored_group(), "Mine");
    std::vector<std::string> kept;
    for (const std::string& name : names())
        if (name.rfind("velkaro.json.unreadable-", 0) == 0) kept.push_back(name);
    // Exactly one file has the kept prefix, it holds the cut text unchanged, and its name appears
    // in the answer.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(read_text(folder.file(kept[0])), cut_short);
    EXPECT_NE(answer.find(kept[0]), std::string::npos);
    // Kept once: the next save goes over the page's own version.
    EXPECT_EQ(save("Mine again"), kSaved);
}

TEST_F(PageLibraryTest, AHostThatNeverLoadedSavesAsBefore) {
    // No load has happened, so the file written outside is not treated as a conflict and is simply
    // replaced.
    write_text(library(), state_with_group("Old"));
    EXPECT_EQ(save("New"), kSaved);
    EXPECT_EQ(stored_group(), "New");
}

TEST_F(PageLibraryTest, ConflictCopiesOfSyncClientsAreNeverReadNorRemoved) {
    const std::vector<std::pair<std::string, std::string>> copies = {
        {"velkaro (Anna's conflicted copy 2026-12-01).json", state_with_group("Copy one")},
        {"velkaro-DESKTOP-7Q1.json", state_with_group("Copy two")},
        {"velkaro.json.tmp", "not ours either"},
    };
    // The copies sit beside the library under names a sync client or a temporary writer might use,
    // including one ending in .tmp that the clean-up of stale temporaries must not take for its
    // own.
    for (const auto& [name, text] : copies) write_text(folder.file(name), text);
    ASSERT_NE(load().find(R"("ok":true)"), std::string::npos);
    ASSERT_EQ(save("Mine"), kSaved);
    // The clean-up is run explicitly after the save. Every copy must still hold exactly what was
    // written.
    ASSERT_TRUE(store.remove_stale_temporaries());
    for (const auto& [name, text] : copies) EXPECT_EQ(read_text(folder.file(name)), text) << name;
    EXPECT_EQ(stored_group(), "Mine");
}

TEST(ReplaceFileAtomically, ACheckThatRefusesJustBeforeTheRenameLeavesTheFileAndNoTemporary) {
    testing::TestFolder folder;
    const std::string path = folder.file("velkaro.json");
    write_text(path, "before");
    std::string asked_with;
    // The writer puts "after" into the temporary. The check then runs on that temporary before the
    // rename, and its refusal must abort the whole replacement with the check's own error.
    Status saved = replace_file_atomically(
        path, [](const ByteSink& sink) { return sink("after"); },
        [&](const std::string& temporary) -> Status {
            // Keeps the temporary's path so the test can check afterwards that it was removed.
            asked_with = temporary;
            EXPECT_EQ(read_text(temporary), "after") << "asked before the content was complete";
            return fail("changed meanwhile");
        });
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "changed meanwhile");
    EXPECT_EQ(read_text(path), "before");
    EXPECT_FALSE(std::filesystem::exists(asked_with));
}

TEST(FileStamp, TellsAReplacedFileAndNothingFromTheSameFile) {
    testing::TestFolder folder;
    const std::string path = folder.file("f");
    // file_stamp answers a Result holding an optional: a missing file is a success with no stamp,
    // not an error.
    auto none = file_stamp(path);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    write_text(path, "one");
    auto first = file_stamp(path);
    ASSERT_TRUE(first && *first);
    EXPECT_EQ(*file_stamp(path), *first);
    EXPECT_EQ((*first)->size, 3u);
    write_text(folder.file("g"), "two");
    // Both writes hold three bytes, so the stamps must differ by more than size: the renamed-in
    // file is told apart from the first even though its length is equal.
    std::filesystem::rename(folder.file("g"), path);
    EXPECT_NE(*file_stamp(path), *first);
}

TEST(ContentHash, DoesNotDependOnWhereThePiecesAreCut) {
    std::string text;
    // One hundred letters, cycling from a to z.
    for (int i = 0; i < 100; ++i) text += static_cast<char>('a' + i % 26);
    const std::uint64_t whole = ContentHash::of(text);
    // For a cut c the pieces are c, c+1, c+2 … bytes, and substr clips the last one at the end.
    // For cut 7 that is 7 through 14 (84 bytes), then 15 bytes up to 99, then a final piece of 16
    // clipped to 1 byte. For cut 0 the first piece is empty.
    for (std::size_t cut : {0u, 1u, 7u, 8u, 9u, 63u}) {
        ContentHash pieces;
        std::size_t at = 0;
        // Pieces of cut, cut + 1, ... bytes: every alignment to the words.
        for (std::size_t size = cut; at < text.size(); ++size) {
            pieces.add(std::string_view(text).substr(at, size));
            at += size;
        }
        EXPECT_EQ(pieces.value(), whole) << cut;
    }
    // Changing the last byte, dropping one byte, and hashing eight against nine zero bytes must
    // each give a different value; the zero pair checks that one more zero byte still changes the
    // result.
    EXPECT_NE(ContentHash::of(text.substr(0, 99) + "!"), whole);
    EXPECT_NE(ContentHash::of(text.substr(0, 99)), whole);
    EXPECT_NE(ContentHash::of(std::string(8, '\0')), ContentHash::of(std::string(9, '\0')));
}

}  // namespace
}  // namespace velkaro
