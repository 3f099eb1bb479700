// The Win32 files of the host core against the real system calls (Wine).
#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <string>

#include "host/core/result.hpp"
#include "host/system/app_folder.hpp"
#include "host/system/com_error.hpp"
#include "host/system/files.hpp"
#include "host/system/locale.hpp"
#include "host/system/long_path_win.hpp"
#include "host/system/os_error.hpp"
#include "host/system/utf16_win.hpp"
#include "host/system/win_handles.hpp"
#include "tests/win/win_test_folder.hpp"

namespace velkaro {
namespace {

// Guards the size first, so a tail longer than s gives false instead of an out-of-range compare.
bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(Utf16, RoundTripsEveryPlaneAndRejectsWhatIsNoText) {
    const std::string text = "a\xC3\xBC\xE4\xB8\xAD\xF0\x9F\x98\x80";  // a ü 中 😀
    auto wide = utf8_to_wide(text);
    ASSERT_TRUE(wide);
    EXPECT_EQ(*wide, std::wstring(L"a\u00FC\u4E2D\xD83D\xDE00"));
    EXPECT_EQ(wide_to_utf8(*wide), text);
    // Every entry is invalid UTF-8 or contains a NUL; each must be refused rather than converted
    // with replacement characters.
    const std::string not_text[] = {"\xFF", "\xC0\xAF", "\xED\xA0\x80", "\xE4\xB8", std::string("a\0b", 3)};
    for (const std::string& bad : not_text)
        EXPECT_FALSE(utf8_to_wide(bad)) << ::testing::PrintToString(bad);
    // Unpaired surrogates, which file names may hold, become U+FFFD.
    EXPECT_EQ(wide_to_utf8(std::wstring(L"x\xD800y\xDC00")), "x\xEF\xBF\xBDy\xEF\xBF\xBD");
}

TEST(OsErrorText, IsTheSystemMessageThenTheCode) {
    const std::string text = os_error_text(ERROR_FILE_NOT_FOUND);
    ASSERT_TRUE(ends_with(text, " (os error 2)")) << text;
    // Strips the 13-character suffix " (os error 2)" to inspect the system message alone.
    const std::string message = text.substr(0, text.size() - std::string(" (os error 2)").size());
    EXPECT_FALSE(message.empty());
    // The message is trimmed: no trailing space and, by the next check, no CR or LF from the
    // system text.
    EXPECT_NE(message.back(), ' ');
    EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << text;

    ::SetLastError(ERROR_ACCESS_DENIED);
    // last_os_error must read the thread's last error; it is set again before the next call
    // because the first may change it.
    EXPECT_EQ(last_os_error(), 5);
    ::SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_TRUE(ends_with(last_os_error_text(), " (os error 5)"));
    // A code without a message keeps only the code.
    EXPECT_EQ(os_error_text(0x2FFFFFFF), "(os error 805306367)");
}

TEST(ComErrorText, PrefersTheThreadsDescriptionThenTheSystemMessage) {
    const std::string system = com_error_text(E_INVALIDARG);
    ASSERT_TRUE(ends_with(system, " (0x80070057)")) << system;
    EXPECT_GT(system.size(), std::string(" (0x80070057)").size());
    // The suffix " (0x80070057)" is 13 characters long, so index size-14 is the last character of
    // the message, which must not be white space.
    EXPECT_NE(system[system.size() - 14], ' ') << "trailing white space kept: " << system;

    // A description left by the failing call wins, trimmed; it is read once.
    win::ComPtr<ICreateErrorInfo> create;
    ASSERT_EQ(::CreateErrorInfo(create.put()), S_OK);
    create->SetDescription(const_cast<LPOLESTR>(L"Link store refused \r\n"));
    win::ComPtr<IErrorInfo> info;
    ASSERT_EQ(create.as(info), S_OK);
    // Installs the description as the thread's error info, as a failing COM call would.
    ASSERT_EQ(::SetErrorInfo(0, info.get()), S_OK);
    // The trailing spaces and CR LF are trimmed, and the thread's description replaces the system
    // text for E_FAIL.
    EXPECT_EQ(com_error_text(E_FAIL), "Link store refused (0x80004005)");
    // The same call again differs, because reading the error info consumes it.
    EXPECT_NE(com_error_text(E_FAIL), "Link store refused (0x80004005)");

    // An HRESULT the system has no message for: the code alone, upper case.
    EXPECT_EQ(com_error_text(static_cast<HRESULT>(0xA00BCDEFu)), "(0xA00BCDEF)");
}

class FilesWin : public ::testing::Test {
protected:
    // Gives each test its own root folder, and entries() lists a folder's names so leftover
    // temporaries would show.
    testing::WinTestFolder root;
};

TEST_F(FilesWin, AtomicReplaceWritesCreatesAndOverwritesUnderUnicodeNames) {
    const std::string folder = join_path(root.path(), "\xC3\x9Cn\xC3\xAF \xE4\xB8\xAD");
    EXPECT_EQ(folder, root.path() + "\\\xC3\x9Cn\xC3\xAF \xE4\xB8\xAD");
    // Mixed slashes are accepted, and every missing level of the path is created.
    ASSERT_TRUE(create_directories(join_path(folder, "a/b\\c")));
    EXPECT_EQ(entry_kind(folder + "\\a\\b/c"), Result<EntryKind>(EntryKind::Directory));
    // Creating what exists is no error.
    ASSERT_TRUE(create_directories(folder + "\\a\\"));

    const std::string file = join_path(folder, "velkaro.json");
    EXPECT_EQ(entry_kind(file), Result<EntryKind>(EntryKind::Missing));
    // A path below a file that does not exist counts as Missing, not as an error.
    EXPECT_EQ(entry_kind(join_path(file, "below")), Result<EntryKind>(EntryKind::Missing));
    ASSERT_TRUE(replace_file_atomically(file, "first"));
    EXPECT_EQ(read_whole_file(file), Result<std::string>("first"));
    const std::string big(300000, 'x');
    ASSERT_TRUE(replace_file_atomically(file, big));
    EXPECT_EQ(read_whole_file(file), Result<std::string>(big));
    EXPECT_EQ(entry_kind(file), Result<EntryKind>(EntryKind::File));
    // Only the folder and the target are left, so the two replacements, the 300000-byte one
    // included, left no temporary file.
    EXPECT_EQ(root.entries(folder), (std::vector<std::string>{"a", "velkaro.json"}));
}

TEST_F(FilesWin, AFailedReplaceKeepsTheTargetAndLeavesNoTemporary) {
    const std::string target = join_path(root.path(), "taken");
    ASSERT_TRUE(create_directories(target));
    auto replaced = replace_file_atomically(target, "data");
    // The target is a folder, so the replace must fail, and its error carries the os error code.
    ASSERT_FALSE(replaced);
    EXPECT_TRUE(ends_with(replaced.error(), ")")) << replaced.error();
    EXPECT_NE(replaced.error().find("(os error "), std::string::npos) << replaced.error();
    // After the failure the folder is unchanged and no temporary file sits beside it.
    EXPECT_EQ(root.entries(root.path()), std::vector<std::string>{"taken"});

    auto unreadable = read_whole_file(join_path(root.path(), "none"));
    ASSERT_FALSE(unreadable);
    EXPECT_TRUE(ends_with(unreadable.error(), " (os error 2)")) << unreadable.error();
}

// A sync client or a virus scanner holds a file it saw change for a moment,
// without sharing its deletion: the save waits for it, up to 2 s.
TEST_F(FilesWin, AFileHeldForAMomentIsWaitedForAndOneHeldLongerIsReported) {
    const std::string file = join_path(root.path(), "velkaro.json");
    ASSERT_TRUE(replace_file_atomically(file, "old"));
    const auto hold = [&] {
        // Opens the file without FILE_SHARE_DELETE, so a replace by rename must wait until this
        // handle closes.
        return win::FileHandle(::CreateFileW(utf8_to_wide(file)->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    };
    {
        win::FileHandle held = hold();
        ASSERT_TRUE(held.valid());
        std::thread release([&held] {
            ::Sleep(500);
            // Closes the handle after 500 ms, well within the 2 s the save waits.
            held.reset();
        });
        const Status saved = replace_file_atomically(file, "new");
        release.join();
        ASSERT_TRUE(saved) << saved.error();
        EXPECT_EQ(read_whole_file(file), Result<std::string>("new"));
    }
    win::FileHandle held = hold();
    ASSERT_TRUE(held.valid());
    const auto started = std::chrono::steady_clock::now();
    const Status refused = replace_file_atomically(file, "newer");
    ASSERT_FALSE(refused);
    // The save retries for about 2 s before giving up; 1900 ms leaves room for timer coarseness.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1900));
    EXPECT_NE(refused.error().find("(os error "), std::string::npos) << refused.error();
    held.reset();
    // The refused save left the previous content, and the directory listing shows no temporary
    // file.
    EXPECT_EQ(read_whole_file(file), Result<std::string>("new"));
    EXPECT_EQ(root.entries(root.path()), std::vector<std::string>{"velkaro.json"});
}

TEST_F(FilesWin, AFileInThePathStopsCreatingFolders) {
    const std::string plain = join_path(root.path(), "plain");
    ASSERT_TRUE(replace_file_atomically(plain, "x"));
    auto made = create_directories(join_path(plain, "sub"));
    ASSERT_FALSE(made);
    // A file where a folder is needed stops create_directories, and the system's code for that
    // case is reported.
    EXPECT_TRUE(ends_with(made.error(), " (os error 267)")) << made.error();
    EXPECT_FALSE(create_directories(""));
    // The name is invalid UTF-8, so entry_kind fails instead of reporting Missing.
    EXPECT_FALSE(entry_kind("bad \xFF name"));
}

TEST(LongPath, OnlyLongPathsTakeTheExtendedForm) {
    const std::wstring deep = L"C:\\" + std::wstring(300, L'd');
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"C:\\short\\a.lnk", L"C:\\short\\a.lnk"},
        {deep + L"\\.\\x/y.lnk", L"\\\\?\\" + deep + L"\\x\\y.lnk"},
        {L"\\\\?\\" + deep, L"\\\\?\\" + deep},
        {L"\\\\server\\share\\" + std::wstring(300, L's'), L"\\\\?\\UNC\\server\\share\\" + std::wstring(300, L's')},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(extended_length_path(path), expected);
}

// A desktop deep in a long profile path: files beyond the classic limit are
// written and found like any other.
TEST_F(FilesWin, PathsBeyondTheClassicLimitWork) {
    std::string folder = root.path();
    // Six levels of 60 characters each push the folder past 300 characters, beyond MAX_PATH.
    for (int i = 0; i < 6; ++i) folder = join_path(folder, std::string(60, static_cast<char>('a' + i)));
    ASSERT_GT(folder.size(), 300u);
    ASSERT_TRUE(create_directories(folder));
    const std::string link = join_path(folder, "App.lnk");
    ASSERT_TRUE(replace_file_atomically(link, "link"));
    EXPECT_EQ(entry_kind(link), Result<EntryKind>(EntryKind::File));
    EXPECT_EQ(read_whole_file(link), Result<std::string>("link"));
}

TEST(SystemLocale, NamesALanguageTag) {
    const std::string name = system_locale_name();
    ASSERT_GE(name.size(), 2u);
    EXPECT_TRUE(std::islower(static_cast<unsigned char>(name[0]))) << name;
    // The tag uses hyphens as separators, never underscores.
    EXPECT_EQ(name.find('_'), std::string::npos) << name;
    EXPECT_EQ(name.find('\0'), std::string::npos);
}

TEST(AppDataFolder, IsTheRoamingFolderWithTheIdentifier) {
    auto folder = app_data_folder(kAppIdentifier);
    ASSERT_TRUE(folder) << folder.error();
    const char* roaming = std::getenv("APPDATA");
    ASSERT_NE(roaming, nullptr);
    // The folder is the one APPDATA names, joined with the application's identifier.
    EXPECT_EQ(*folder, std::string(roaming) + "\\com.velkaro.app");
}

TEST(ComApartment, BalancesItsOwnInitialisationOnly) {
    {
        win::ComApartment outer(COINIT_APARTMENTTHREADED);
        ASSERT_EQ(outer.result(), S_OK);
        {
            // Another kind on the same thread: usable, and not undone.
            win::ComApartment inner(COINIT_MULTITHREADED);
            // A different mode on an already initialized thread gives RPC_E_CHANGED_MODE; COM
            // stays usable, and this object must not uninitialize.
            EXPECT_EQ(inner.result(), RPC_E_CHANGED_MODE);
            EXPECT_TRUE(inner.usable());
        }
        win::ComApartment again(COINIT_APARTMENTTHREADED);
        // A second start in the same mode gives S_FALSE, which still counts and must be balanced.
        EXPECT_EQ(again.result(), S_FALSE);
    }
    // Every successful start was balanced: the thread is free again.
    win::ComApartment fresh(COINIT_MULTITHREADED);
    // S_OK for another mode proves that both balanced starts were undone and the failed one was
    // not.
    EXPECT_EQ(fresh.result(), S_OK);
}

}  // namespace
}  // namespace velkaro
