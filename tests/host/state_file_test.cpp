/*
 * Tests StateStore, which keeps the program's state in velkaro.json inside a folder that a
 * resolver callback names, together with the file helpers beneath it. The first load writes a
 * default state in the current language, or one made by an optional factory. Later loads read the
 * file, and refuse it unchanged when it is invalid, too large or not a regular file. Saves go
 * through replace_file_atomically, which writes a temporary named velkaro.json.tmp-<process
 * id>-<n> and renames it over the file. remove_stale_temporaries deletes leftovers whose writer
 * can no longer be running and keeps locked ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#ifdef _WIN32
#include <windows.h>
#include <process.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "host/app/language.hpp"
#include "host/state/state_file.hpp"
#include "host/state/state_json.hpp"
#include "host/system/files.hpp"
#include "host/system/locale.hpp"
#include "i18n/host/catalog.hpp"
#include "test_folder.hpp"

namespace velkaro {
namespace {

using testing::read_text;
using testing::TestFolder;
using testing::write_text;

// Fields are initialized in declaration order: root exists before folder names a subfolder of it,
// and folder exists before store's resolver can read it. The resolver reads folder through this at
// each call.
class StateFileTest : public ::testing::Test {
protected:
    // The current language is process-wide, so each test starts and ends in en-US, whatever it
    // switched to.
    void SetUp() override { normalize_language("en-US"); }
    void TearDown() override { normalize_language("en-US"); }

    TestFolder root;
    std::string folder = root.path() + "/com.velkaro.app";
    StateStore store{[this]() -> Result<std::string> { return folder; }};
    std::string file() const { return folder + "/velkaro.json"; }
};

TEST_F(StateFileTest, FirstLoadWritesTheDefaultStateInTheCurrentLanguage) {
    normalize_language("de-DE");
    // No file exists yet, so the load writes the default state, with group names from the catalog
    // of the de-DE language set just above.
    auto state = store.load_state();
    ASSERT_TRUE(state) << state.error();
    EXPECT_TRUE(state->shortcuts.empty());
    ASSERT_EQ(state->groups.size(), 2u);
    EXPECT_EQ(state->groups[0].id, "group-common");
    EXPECT_EQ(state->groups[0].name, "Favoriten");
    EXPECT_EQ(state->groups[0].sortOrder, 10);
    EXPECT_EQ(state->groups[1].id, "group-ungrouped");
    EXPECT_EQ(state->groups[1].name, "Ohne Gruppe");
    EXPECT_EQ(state->groups[1].sortOrder, 20);
    EXPECT_EQ(state->groups[0].createdAt, state->groups[0].updatedAt);
    EXPECT_EQ(state->settings, Settings{});

    // The file holds exactly the layout, and a second load answers the same.
    EXPECT_EQ(read_text(file()), write_state_document(*state));
    auto again = store.load_state();
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *state);
}

TEST_F(StateFileTest, AFirstStateOfTheSystemIsStoredOnlyWhenThereIsNoFile) {
    int made = 0;
    // The second argument makes the first state. made counts its calls, and the last check shows
    // it ran once across a load, a save and a reload.
    StateStore installed{[this]() -> Result<std::string> { return folder; }, [&made] {
                             ++made;
                             AppStateData state = default_state();
                             state.settings.launchAtStartup = true;
                             return state;
                         }};
    auto first = installed.load_state();
    ASSERT_TRUE(first) << first.error();
    EXPECT_TRUE(first->settings.launchAtStartup);
    EXPECT_EQ(read_text(file()), write_state_document(*first));
    // The stored file holds from then on, whatever the system says.
    first->settings.launchAtStartup = false;
    ASSERT_TRUE(installed.save_state(*first));
    auto again = installed.load_state();
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->settings.launchAtStartup);
    EXPECT_EQ(made, 1);
}

TEST_F(StateFileTest, SaveReplacesTheWholeFileAndLeavesNoTemporary) {
    AppStateData state;
    state.settings.language = "fr-FR";
    state.groups.push_back(GroupRecord{"g", "Ünï", 1, "a", "b"});
    ASSERT_TRUE(store.save_state(state));
    EXPECT_EQ(read_text(file()), write_state_document(state));
    auto back = store.load_state();
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, state);
    // An empty list of groups is stored and loaded as it is.
    ASSERT_TRUE(store.save_state(AppStateData{}));
    EXPECT_TRUE(store.load_state()->groups.empty());
    // One entry is left in the folder, the state file, so no temporary survived either save.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

TEST_F(StateFileTest, AnInvalidFileFailsAndStaysAsItWas) {
    // The tests call state_file_path before write_text so that the folder exists to write into.
    ASSERT_TRUE(store.state_file_path());
    const std::string broken = R"({"shortcuts":[]})";
    write_text(file(), broken);
    auto state = store.load_state();
    ASSERT_FALSE(state);
    // A structural fault carries the "Settings file is invalid" prefix, while the stray byte in
    // the next file fails under another prefix, as text that is not UTF-8.
    EXPECT_EQ(state.error(), "Settings file is invalid: the document lacks member \"groups\"");
    EXPECT_EQ(read_text(file()), broken);

    write_text(file(), "{\"x\":\"\xff\"}");
    state = store.load_state();
    ASSERT_FALSE(state);
    EXPECT_EQ(state.error().rfind("Failed to read settings: invalid UTF-8", 0), 0u) << state.error();
}

TEST_F(StateFileTest, AFailedSaveKeepsTheOldFileAndLeavesNoTemporary) {
    AppStateData old;
    old.settings.language = "ja-JP";
    ASSERT_TRUE(store.save_state(old));
    const std::string before = read_text(file());

    // Root may write anywhere, so make the write fail by the file system's
    // own limit: the folder is made immutable where the file system allows.
    if (std::system(("chattr +i '" + folder + "' 2>/dev/null").c_str()) == 0) {
        // This block runs only when chattr succeeded, which needs a file system with the immutable
        // flag and the right privileges; elsewhere only the second half of the test runs.
        auto saved = store.save_state(AppStateData{});
        // The flag is cleared before any ASSERT can leave the test, so the folder can still be
        // deleted afterwards.
        std::system(("chattr -i '" + folder + "'").c_str());
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().rfind("Failed to save settings: ", 0), 0u) << saved.error();
        EXPECT_NE(saved.error().find("(os error "), std::string::npos);
        EXPECT_EQ(read_text(file()), before);
    }

    // A folder where the file should be: the rename fails, the temporary goes.
    std::filesystem::remove(file());
    // A directory under the file's name makes the final rename fail after the temporary was
    // written. The one folder entry left is that directory.
    std::filesystem::create_directory(file());
    auto saved = store.save_state(old);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().rfind("Failed to save settings: ", 0), 0u) << saved.error();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

// Returns the sorted names of this store's temporaries, so tests can compare them with expected
// lists in any directory order. Other files in the folder are skipped.
std::vector<std::string> temporaries_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("velkaro.json.tmp-", 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

int own_process_id() {
#ifdef _WIN32
    return ::_getpid();
#else
    return ::getpid();
#endif
}

// A save whose content fails half-way, as a full disk would: the temporary
// goes, the file stays as it was.
TEST_F(StateFileTest, ASaveFailingWhileWrittenKeepsTheOldFile) {
    ASSERT_TRUE(store.save_state(AppStateData{}));
    const std::string before = read_text(file());
    // The writer callback gets a sink, writes a first piece through it and then fails. The
    // callback's error comes back unchanged, and the partial temporary is gone.
    Status saved = replace_file_atomically(file(), [](const ByteSink& sink) -> Status {
        if (Status written = sink("{\"shortcuts\": ["); !written) return written;
        return fail("no space left");
    });
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "no space left");
    EXPECT_EQ(read_text(file()), before);
    EXPECT_TRUE(temporaries_in(folder).empty());
}

// A process that ended during a save, and a later one that got its id.
TEST_F(StateFileTest, LeftoverTemporariesNeverFailASaveAndGoAtStartUp) {
    ASSERT_TRUE(store.state_file_path());
    // The leftovers use names that a save of this process could pick, with its own id and counters
    // 0 to 9, so the save must find a free name rather than fail.
    const std::string leftover = file() + ".tmp-" + std::to_string(own_process_id()) + "-";
    for (int n = 0; n < 10; ++n) write_text(leftover + std::to_string(n), "half a state");
    write_text(folder + "/velkaro.json.tmp-x", "not one of ours");
    write_text(folder + "/other.json.tmp-1-1", "not one of ours");

    AppStateData state;
    state.settings.language = "ko-KR";
    auto saved = store.save_state(state);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(read_text(file()), write_state_document(state));

    // Names of the running process's own id can only be an earlier process's.
    auto removed = store.remove_stale_temporaries();
    ASSERT_TRUE(removed) << removed.error();
    // Exactly the ten with this process's id go. A name with no id after "tmp-" and a temporary of
    // another file are left alone.
    EXPECT_EQ(*removed, 10u);
    EXPECT_EQ(temporaries_in(folder), std::vector<std::string>{"velkaro.json.tmp-x"});
    EXPECT_TRUE(std::filesystem::exists(folder + "/other.json.tmp-1-1"));
    EXPECT_EQ(read_text(file()), write_state_document(state));
}

#ifndef _WIN32
// Several headless hosts may share a folder: what a running one writes stays.
TEST_F(StateFileTest, TemporariesOfARunningHostStayAndOfAReusedIdGo) {
    ASSERT_TRUE(store.state_file_path());
    // After waitpid has reaped the child, its id is that of an ended process.
    const pid_t ended = ::fork();
    // _exit skips the child's atexit handlers and the test framework's teardown.
    if (ended == 0) ::_exit(0);
    ASSERT_GT(ended, 0);
    ::waitpid(ended, nullptr, 0);
    const std::string of_ended = "velkaro.json.tmp-" + std::to_string(ended) + "-3";
    // getppid gives the process that started the test runner, which stays alive while the test
    // runs.
    const std::string of_running = "velkaro.json.tmp-" + std::to_string(::getppid()) + "-0";
    const std::string locked = "velkaro.json.tmp-" + std::to_string(ended) + "-4";
    // Of a running process, but made long before it: a dead writer's id
    // that another program got since (pid 1 in a container, a long uptime).
    const std::string of_reused = "velkaro.json.tmp-" + std::to_string(::getppid()) + "-7";
    for (const auto& name : {of_ended, of_running, locked, of_reused}) write_text(folder + "/" + name, "x");
    // Backdating the write time by two hours is the only thing that separates this file from
    // of_running, which carries the same process id.
    std::filesystem::last_write_time(folder + "/" + of_reused,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
    // A writer holds its temporary's lock until the rename.
    const int held = ::open((folder + "/" + locked).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    auto removed = store.remove_stale_temporaries();
    ::close(held);
    ASSERT_TRUE(removed) << removed.error();
    // Removed: of_ended and of_reused. Kept: the locked file and the file of the running process.
    EXPECT_EQ(*removed, 2u);
    std::vector<std::string> kept{locked, of_running};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(temporaries_in(folder), kept);
}

// A FIFO never gets a writer; the reader must not wait for one.
TEST_F(StateFileTest, AStateFileThatIsNoRegularFileFailsAtOnce) {
    ASSERT_TRUE(store.state_file_path());
    ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
    // Opening a FIFO for reading blocks until a writer opens it, so the load runs on its own
    // thread and the test waits at most 20 seconds.
    auto load = std::async(std::launch::async, [this] { return store.load_state(); });
    if (load.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "load_state waits on a FIFO";
        const int writer = ::open(file().c_str(), O_WRONLY);  // lets the reader go
        ::close(writer);
    }
    auto state = load.get();
    ASSERT_FALSE(state);
    EXPECT_EQ(state.error(), "Failed to read settings: not a regular file");
}
#endif

TEST_F(StateFileTest, AStateFileAboveTheLimitIsNotRead) {
    ASSERT_TRUE(store.state_file_path());
    write_text(file(), "{}");
    // resize_file pads the two-byte document with zero bytes to one past kMaxStateFileBytes. The
    // load must refuse it and leave its size untouched.
    std::filesystem::resize_file(file(), kMaxStateFileBytes + 1);
    auto state = store.load_state();
    ASSERT_FALSE(state);
    EXPECT_EQ(state.error().rfind("Failed to read settings: ", 0), 0u) << state.error();
    EXPECT_EQ(std::filesystem::file_size(file()), kMaxStateFileBytes + 1);
}

TEST_F(StateFileTest, TheFolderComesBackWhenDeleted) {
    ASSERT_TRUE(store.load_state());
    // The folder is removed between the calls, so the save must recreate it rather than rely on
    // the first load having made it.
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(store.save_state(AppStateData{}));
    EXPECT_TRUE(std::filesystem::exists(file()));
}

TEST_F(StateFileTest, UnusableFolderIsAnAppDataError) {
    write_text(root.path() + "/plain", "x");
    // The path runs through a regular file, so the folder cannot be made. In the second store, the
    // resolver's own failure is quoted after the same prefix.
    StateStore blocked([&]() -> Result<std::string> { return root.path() + "/plain/sub"; });
    auto state = blocked.load_state();
    ASSERT_FALSE(state);
    EXPECT_EQ(state.error().rfind("Cannot access the app data folder: ", 0), 0u) << state.error();

    StateStore unresolved([]() -> Result<std::string> { return fail("no profile"); });
    EXPECT_EQ(unresolved.save_state(AppStateData{}).error(), "Cannot access the app data folder: no profile");
}

TEST_F(StateFileTest, FindShortcutComparesIdsExactly) {
    AppStateData state;
    ShortcutRecord r;
    r.id = "abc-DEF";
    r.name = "first";
    state.shortcuts.push_back(r);
    r.name = "second";
    state.shortcuts.push_back(r);
    ASSERT_TRUE(store.save_state(state));
    // Two records share the id, and find_shortcut returns the first. The lookups below show that
    // it neither ignores case nor trims.
    auto found = store.find_shortcut("abc-DEF");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "first");
    for (const char* id : {"abc-def", "abc-DEF ", ""}) {
        auto missing = store.find_shortcut(id);
        ASSERT_FALSE(missing);
        EXPECT_EQ(missing.error(), "Shortcut entry not found");
    }
}

// Every reader of the file takes at most as much as get_app_state does: a
// larger file, valid or not, is not read for its language either.
TEST_F(StateFileTest, StartupLanguageOfAFileOverTheCapIsTheSystems) {
    ASSERT_TRUE(store.state_file_path());
    const std::string head = R"({"settings":{"language":"fr-FR"})";
    // head, plus spaces up to kMaxStateFileBytes, plus the closing brace, is one byte over the
    // cap, while the language member sits at the very start.
    std::string text = head + std::string(kMaxStateFileBytes - head.size(), ' ') + "}";
    write_text(file(), text);
    EXPECT_EQ(text.size(), kMaxStateFileBytes + 1);
    // Frees the in-memory copy; the file stays.
    text = {};
    normalize_language("it-IT");
    // Starting from it-IT, the language must end as the system's, which shows the oversized file
    // was not read for its language.
    apply_startup_language(store);
    EXPECT_EQ(current_language_code(), normalize_language(system_locale_name()));
    EXPECT_FALSE(store.load_state());
}

TEST_F(StateFileTest, StartupLanguageIsReadLeniently) {
    // startup_language_choice gives a language only when the document is one object whose settings
    // member is an object with a text language. Of duplicate members only the first counts, so a
    // number first gives "system" and "it-IT" first wins. Language members anywhere other than
    // directly in settings are ignored. A byte-order mark, a missing brace, a trailing NUL or a
    // second value each give "system".
    const std::pair<std::string, std::string> choices[] = {
        {R"({"settings":{"language":"fr-FR"}})", "fr-FR"},
        {R"({"settings":{"language":7}})", "system"},
        {R"({"settings":{}})", "system"},
        {R"({"settings":{"language":"de-DE"})", "system"},
        {"\xEF\xBB\xBF{\"settings\":{\"language\":\"de-DE\"}}", "system"},
        {R"([])", "system"},
        {R"("fr-FR")", "system"},
        {R"({"settings":{"language":7,"language":"fr-FR"}})", "system"},
        {R"({"settings":{"language":"it-IT","language":"fr-FR"}})", "it-IT"},
        {R"({"settings":[],"settings":{"language":"fr-FR"}})", "system"},
        {R"({"shortcuts":[{"language":"x","settings":{"language":"y"}}],"settings":{"x":{"language":"y"},"language":"fr-FR"}})", "fr-FR"},
        {std::string(R"({"settings":{"language":"fr-FR"}})") + '\0', "system"},
        {R"({"settings":{"language":"fr-FR"}} {})", "system"},
    };
    for (auto& [text, choice] : choices) EXPECT_EQ(startup_language_choice(text), choice) << text;

    // A choice of "system", or no file at all, follows the system's language
    // (set through the environment here; Windows takes it from its settings).
#ifndef _WIN32
    ::setenv("LC_ALL", "ko_KR.UTF-8", 1);
    // With no state file yet, the language comes from LC_ALL.
    apply_startup_language(store);
    EXPECT_EQ(current_language_code(), "ko-KR");
#else
    apply_startup_language(store);
    EXPECT_EQ(current_language_code(), normalize_language(system_locale_name()));
#endif
    // Reading the startup language does not create the state file.
    EXPECT_FALSE(std::filesystem::exists(file()));
    ASSERT_TRUE(store.state_file_path());
    write_text(file(), R"({"settings":{"language":"fr-FR"}})");
    apply_startup_language(store);
    EXPECT_EQ(current_language_code(), "fr-FR");
#ifndef _WIN32
    ::unsetenv("LC_ALL");
#endif
}

#ifdef _WIN32
// A process of this program held before its first instruction: alive, and
// started now.
class SuspendedChild {
public:
    // Starts this same executable suspended, so it runs none of its own code but is alive with a
    // start time of now. On failure info_ is zeroed, and id() returns 0, which the test asserts
    // against.
    SuspendedChild() {
        wchar_t program[MAX_PATH] = {};
        ::GetModuleFileNameW(nullptr, program, MAX_PATH);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!::CreateProcessW(program, nullptr, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                              &info_))
            info_ = {};
    }
    // A process that was never created has no handles. Otherwise the child is ended and both
    // handles are closed, once, which is why copying is deleted.
    ~SuspendedChild() {
        if (info_.hProcess == nullptr) return;
        ::TerminateProcess(info_.hProcess, 0);
        ::CloseHandle(info_.hThread);
        ::CloseHandle(info_.hProcess);
    }
    SuspendedChild(const SuspendedChild&) = delete;
    SuspendedChild& operator=(const SuspendedChild&) = delete;
    DWORD id() const { return info_.dwProcessId; }

private:
    PROCESS_INFORMATION info_{};
};

// A running process that started after a temporary was made is another
// program that got a dead writer's id: the temporary goes. One made after
// the process started may be its own: it stays.
TEST_F(StateFileTest, ATemporaryOlderThanTheProcessOfItsIdGoes) {
    ASSERT_TRUE(store.state_file_path());
    SuspendedChild child;
    ASSERT_NE(child.id(), 0u);
    const std::string fresh = "velkaro.json.tmp-" + std::to_string(child.id()) + "-1";
    const std::string old = "velkaro.json.tmp-" + std::to_string(child.id()) + "-2";
    for (const auto& name : {fresh, old}) write_text(folder + "/" + name, "x");
    {
        const std::wstring path = std::filesystem::path(folder + "/" + old).wstring();
        // FILE_WRITE_ATTRIBUTES is enough to change the times. The creation and last-write times
        // are both set, and the access time is left as it is.
        HANDLE file = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        // A time long before the child started, so this temporary counts as older than the process
        // of its id.
        SYSTEMTIME long_ago{2000, 1, 0, 1, 0, 0, 0, 0};
        FILETIME made{};
        ::SystemTimeToFileTime(&long_ago, &made);
        const BOOL set = ::SetFileTime(file, &made, nullptr, &made);
        ::CloseHandle(file);
        ASSERT_TRUE(set);
    }
    auto removed = store.remove_stale_temporaries();
    ASSERT_TRUE(removed) << removed.error();
    // Only the backdated temporary goes. fresh was made after the child started and stays.
    EXPECT_EQ(*removed, 1u);
    EXPECT_EQ(temporaries_in(folder), std::vector<std::string>{fresh});
}
#endif

}  // namespace
}  // namespace velkaro
