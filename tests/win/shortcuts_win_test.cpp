// The Win32 side of the shortcut services against the real shell (Wine):
// links written through the shell's own link object, icons, removal,
// launching, child processes and the Run value.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <chrono>
#include <string>
#include <thread>

#include "host/app/language.hpp"
#include "host/shortcuts/icon_pipeline.hpp"
#include "host/shortcuts/lnk_reader.hpp"
#include "host/shortcuts/shortcut_platform.hpp"
#include "host/shortcuts/shortcut_service.hpp"
#include "host/system/environment.hpp"
#include "host/system/files.hpp"
#include "host/system/long_path_win.hpp"
#include "host/system/process.hpp"
#include "host/system/remove_file.hpp"
#include "host/system/utf16_win.hpp"
#include "host/state/state_file.hpp"
#include "host/system/win_handles.hpp"
#include "i18n/host/catalog.hpp"
#include "tests/win/win_test_folder.hpp"

namespace velkaro {
namespace {

// value() is taken directly, as the strings the tests pass here are expected to convert.
std::wstring wide(const std::string& s) { return utf8_to_wide(s).value(); }

// GetSystemDirectoryW answers the length without its terminating zero, so exactly n characters are
// converted.
std::string system_folder() {
    wchar_t folder[MAX_PATH] = {};
    const UINT n = ::GetSystemDirectoryW(folder, MAX_PATH);
    return wide_to_utf8({folder, n});
}

// Braced lists below fill these fields by position, so their order matters. An empty icon_file
// means no icon location is written.
struct LinkSpec {
    std::wstring target, arguments, folder, icon_file, description;
    int icon_index = 0;
    WORD hotkey = 0;
    int show_command = SW_SHOWNORMAL;
};

// Writes a link with the shell's own link object, as Windows itself would.
void write_link(const std::string& path, const LinkSpec& wanted) {
    // The apartment is declared first so it outlives the COM pointers below, which are therefore
    // released before COM is shut down for this thread.
    win::ComApartment apartment;
    win::ComPtr<IShellLinkW> link;
    ASSERT_EQ(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void()), S_OK);
    link->SetPath(wanted.target.c_str());
    link->SetArguments(wanted.arguments.c_str());
    link->SetWorkingDirectory(wanted.folder.c_str());
    if (!wanted.icon_file.empty()) link->SetIconLocation(wanted.icon_file.c_str(), wanted.icon_index);
    link->SetDescription(wanted.description.c_str());
    link->SetHotkey(wanted.hotkey);
    link->SetShowCmd(wanted.show_command);
    win::ComPtr<IPersistFile> file;
    ASSERT_EQ(link.as(file), S_OK);
    // TRUE makes the saved file the object's current file. An ASSERT failure here only returns
    // from write_link, but it still fails the calling test.
    ASSERT_EQ(file->Save(wide(path).c_str(), TRUE), S_OK);
}

// The pixel size in a PNG data URL's header.
std::pair<int, int> png_size(const std::string& url) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string prefix = "data:image/png;base64,";
    // Anything that is not a PNG data URL gives {0, 0}, which no size comparison accepts.
    if (url.rfind(prefix, 0) != 0) return {0, 0};
    std::string bytes;
    unsigned buffer = 0;
    int bits = 0;
    // Only the first 24 bytes are decoded, which takes 32 base64 characters. They cover the 8-byte
    // signature, the IHDR chunk's length and type, then width and height.
    for (std::size_t i = prefix.size(); i < url.size() && bytes.size() < 24; ++i) {
        const auto v = alphabet.find(url[i]);
        if (v == std::string::npos) break;
        // Each character adds 6 bits, and once 8 are pending the top byte is taken. Unsigned
        // wrap-around of buffer drops only bits already emitted.
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    // Bytes 1 to 3 of the PNG signature spell PNG. Fewer than 24 bytes means the header was cut
    // short.
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
    auto be32 = [&](std::size_t at) {
        return (static_cast<unsigned char>(bytes[at]) << 24) | (static_cast<unsigned char>(bytes[at + 1]) << 16) |
               (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
    };
    // Width and height are big-endian 32-bit values at offsets 16 and 20.
    return {static_cast<int>(be32(16)), static_cast<int>(be32(20))};
}

class ShortcutsWin : public ::testing::Test {
protected:
    // The language is set before each test, so localized error texts compare against the en-US
    // catalog.
    void SetUp() override { normalize_language("en-US"); }
    testing::WinTestFolder root;
};

// The name holds a non-ASCII letter and an upper-case .LNK extension. The arguments hold quotes
// and accented text. Together they carry UTF-16 and UTF-8 conversion through every field.
TEST_F(ShortcutsWin, ReadsWhatTheShellWrote) {
    const std::string target = system_folder() + "\\notepad.exe";
    const std::string link = join_path(root.path(), "N\xC3\xB6tes.LNK");
    LinkSpec wanted{wide(target), L"/a \"two words\" \u00E9", wide(root.path()), wide(system_folder() + "\\shell32.dll"),
                  L"Comment \u4E2D\u6587", 3, 0x0641};
    write_link(link, wanted);

    auto info = parse_shortcut(link);
    ASSERT_TRUE(info) << info.error();
    // The name is the file name without its extension, whatever the extension's case.
    EXPECT_EQ(info->name, "N\xC3\xB6tes");
    EXPECT_EQ(info->originalShortcutPath, link);
    EXPECT_EQ(info->targetPath, target);
    EXPECT_EQ(info->arguments, "/a \"two words\" \xC3\xA9");
    EXPECT_EQ(info->workingDirectory, root.path());
    EXPECT_EQ(info->iconPath, system_folder() + "\\shell32.dll");
    EXPECT_EQ(info->iconIndex, 3);
    EXPECT_EQ(info->description, "Comment \xE4\xB8\xAD\xE6\x96\x87");
    // The hotkey is reported as its decimal number: 0x0641 is 6 × 256 + 65 = 1601.
    EXPECT_EQ(info->hotkey, "1601");
    // shell32's icon carries images up to 256 px: the icon is stored at its full stored size.
    EXPECT_EQ(png_size(info->iconDataUrl), std::make_pair(kIconRenderSize, kIconRenderSize))
        << info->iconDataUrl.substr(0, 60);
    // Reading changes nothing: a second read answers the same.
    EXPECT_EQ(parse_shortcut(link), info);

    // Without an icon location the icon comes from the target.
    const std::string bare = join_path(root.path(), "bare.lnk");
    // An empty icon_file means SetIconLocation is never called, so the link stores no icon
    // location at all.
    write_link(bare, LinkSpec{wide(target), L"", L"", L"", L""});
    auto plain = parse_shortcut(bare);
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_EQ(plain->iconPath, target);
    EXPECT_EQ(plain->iconIndex, 0);
    EXPECT_EQ(plain->hotkey, "");
    EXPECT_EQ(plain->arguments, "");
}

// Our own reader, which the Linux host uses, is a second opinion on the very
// files the shell wrote: both must give the same fields.
TEST_F(ShortcutsWin, ThePortableReaderAgreesWithTheShell) {
    const std::string target = system_folder() + "\\notepad.exe";
    const std::wstring long_arguments = L"--name \"\u00C5sa \u4E2D\" " + std::wstring(3000, L'x');
    // A long argument string with non-ASCII text, a negative icon index and non-default show
    // commands test the reader's string lengths and signed fields.
    const LinkSpec wanted_links[] = {
        {wide(target), long_arguments, wide(root.path()), wide(system_folder() + "\\shell32.dll"),
         L"Kommentar \u00FC", -7, 0x0374, SW_SHOWMINNOACTIVE},
        {wide(target), L"", L"", L"", L"", 0, 0, SW_SHOWMAXIMIZED},
    };
    int n = 0;
    for (const LinkSpec& wanted : wanted_links) {
        // n++ names the files second0 and second1 in list order. The check after the loop relies
        // on second0 holding the first spec.
        const std::string link = join_path(root.path(), "second" + std::to_string(n++) + ".lnk");
        write_link(link, wanted);
        auto shell = parse_shortcut(link);
        ASSERT_TRUE(shell) << shell.error();
        auto bytes = read_whole_file(link);
        ASSERT_TRUE(bytes);
        // read_lnk works on the raw bytes of the file, with no shell involved.
        auto ours = read_lnk(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
        ASSERT_TRUE(ours) << ours.error();
        // Wine counts a terminating zero into the stored strings; the API,
        // and our rules for the fields, read each only up to its first zero.
        ShortcutInfo portable = shortcut_info_from_fields(link, *ours);
        // iconDataUrl and showCommand are copied from the shell's result, so the comparison covers
        // every other field.
        portable.iconDataUrl = shell->iconDataUrl;
        portable.showCommand = shell->showCommand;
        EXPECT_EQ(portable, *shell);
        // Wine's GetShowCmd always answers 1 after loading; the file holds
        // the value that was set, which only our reader shows here.
        EXPECT_EQ(ours->show_command, static_cast<std::uint32_t>(wanted.show_command));
    }
    // The first spec's hotkey 0x0374 is 3 × 256 + 116 = 884 in decimal.
    EXPECT_EQ(parse_shortcut(join_path(root.path(), "second0.lnk"))->hotkey, "884");
}

// A file with the link extension but no link inside is reported with the shell's COM error, not as
// missing.
TEST_F(ShortcutsWin, ATextFileNamedLnkFailsWithTheComErrorText) {
    const std::string fake = join_path(root.path(), "x.lnk");
    ASSERT_TRUE(replace_file_atomically(fake, "not a link"));
    auto info = parse_shortcut(fake);
    ASSERT_FALSE(info);
    // Wine's message differs from Windows', so only the frame is compared.
    const std::string expected_start = localize_with("err.read_shortcut", "");
    EXPECT_EQ(info.error().rfind(expected_start, 0), 0u) << info.error();
    // The 13 characters are a space, two parentheses and 0x80004005, the code of E_FAIL.
    EXPECT_EQ(info.error().substr(info.error().size() - 13), " (0x80004005)") << info.error();

    // A path that does not exist gives the separate gone message instead.
    EXPECT_EQ(parse_shortcut(join_path(root.path(), "gone.lnk")).error(), localize("msg.shortcut_gone"));
}

TEST_F(ShortcutsWin, IconsComeFromResourcesThenFromTheShell) {
    const std::string shell32 = system_folder() + "\\shell32.dll";
    // The pair is an icon file and an index, as a link stores them.
    auto resource = candidate_icon_data_url({shell32, 3});
    ASSERT_TRUE(resource) << resource.error();
    EXPECT_EQ(png_size(*resource), std::make_pair(kIconRenderSize, kIconRenderSize));

    // A plain file has no icon resource; the shell's icon for it serves.
    const std::string text = join_path(root.path(), "notes.txt");
    ASSERT_TRUE(replace_file_atomically(text, "hello"));
    auto shell = candidate_icon_data_url({text, 0});
    ASSERT_TRUE(shell) << shell.error();
    // Only a lower bound is checked, as the size of the shell's icon for a text file is not fixed
    // here.
    EXPECT_GE(png_size(*shell).first, 16);

    // A missing file has neither a resource nor a shell icon, so there is no candidate.
    EXPECT_FALSE(candidate_icon_data_url({join_path(root.path(), "none.exe"), 0}));
    // With both the icon file and the fallback file missing, the error is the localized icon text.
    auto none = extract_icon_data_url(join_path(root.path(), "none.ico"), join_path(root.path(), "none.exe"), 0);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), localize("err.icon"));
}

// The first removal must succeed despite the read-only attribute.
TEST_F(ShortcutsWin, RemovalDeletesReadOnlyFilesAndReportsTheRest) {
    const std::string file = join_path(root.path(), "ro.lnk");
    ASSERT_TRUE(replace_file_atomically(file, "x"));
    ASSERT_TRUE(::SetFileAttributesW(wide(file).c_str(), FILE_ATTRIBUTE_READONLY));
    auto removed = remove_file(file);
    ASSERT_TRUE(removed) << removed.error().code;
    EXPECT_EQ(entry_kind(file), Result<EntryKind>(EntryKind::Missing));

    // A second removal finds nothing, and not-found is not flagged as a refusal of rights.
    auto missing = remove_file(file);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(missing.error().access_denied);

    // An open file that does not share deletion stays, and nothing else changes.
    const std::string held = join_path(root.path(), "held.lnk");
    ASSERT_TRUE(replace_file_atomically(held, "x"));
    // The handle shares reading but not deletion, so Windows refuses to delete the file while it
    // stays open.
    win::FileHandle open(::CreateFileW(wide(held).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(open);
    auto refused = remove_file(held);
    ASSERT_FALSE(refused);
    // A sharing violation is no refusal of rights: it is reported with its own code.
    EXPECT_EQ(refused.error().code, ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(refused.error().access_denied);
    // The failed removal leaves the file where it was.
    EXPECT_EQ(entry_kind(held), Result<EntryKind>(EntryKind::File));
}

TEST_F(ShortcutsWin, RemovesShortcutsBeyondTheClassicPathLimit) {
    std::string folder = root.path();
    // Six 60-character folders push the path past 360 characters, well over the classic
    // 260-character MAX_PATH.
    for (int i = 0; i < 6; ++i) folder = join_path(folder, std::string(60, static_cast<char>('a' + i)));
    ASSERT_TRUE(create_directories(folder));
    const std::string link = join_path(folder, "App.lnk");
    ASSERT_GT(link.size(), 300u);
    ASSERT_TRUE(replace_file_atomically(link, "link"));
    // SetFileAttributesW is given the extended-length form, since the plain path is too long for
    // it. remove_file then has to cope with both the length and the read-only flag.
    ASSERT_TRUE(::SetFileAttributesW(extended_length_path(*utf8_to_wide(link)).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(remove_file(link));
    EXPECT_EQ(entry_kind(link), Result<EntryKind>(EntryKind::Missing));
}

TEST_F(ShortcutsWin, LaunchPassesArgumentsAndWorkingFolder) {
    const std::string cmd = system_folder() + "\\cmd.exe";
    // The output file is named relatively, so it lands in root.path() only if the working folder
    // is passed on to the program.
    ASSERT_TRUE(launch_target(cmd, "/c echo launched>out.txt", root.path()));
    const std::string out = join_path(root.path(), "out.txt");
    std::string text;
    // Polls every 50 ms, up to 200 times or 10 seconds, until a line end shows that echo has
    // finished writing.
    for (int i = 0; i < 200 && text.find('\n') == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        text = read_whole_file(out).value_or("");
    }
    // The first 8 characters are the echoed word.
    EXPECT_EQ(text.substr(0, 8), "launched");

    // A missing program, started with no working folder, gives the localized launch failure.
    auto missing = launch_target(join_path(root.path(), "none.exe"), "", std::nullopt);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), localize("err.launch_failed"));
}

// Wine has no elevation prompt; its shell takes the administrator verb and
// starts the program, which is as far as a start here can go.
TEST_F(ShortcutsWin, LaunchAsAdministratorGoesThroughTheShell) {
    const std::string cmd = system_folder() + "\\cmd.exe";
    auto started = launch_target_elevated(cmd, "/c echo elevated>out.txt", root.path());
    ASSERT_TRUE(started) << started.error();
    // The inner true means the program started, as opposed to a declined prompt.
    EXPECT_TRUE(*started);
    const std::string out = join_path(root.path(), "out.txt");
    std::string text;
    for (int i = 0; i < 200 && text.find('\n') == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        text = read_whole_file(out).value_or("");
    }
    EXPECT_EQ(text.substr(0, 8), "elevated");

    auto missing = launch_target_elevated(join_path(root.path(), "none.exe"), "", std::nullopt);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), localize("err.launch_failed"));
}

// The Start menu is read from the system's own Programs folders: a folder of
// ours is put into the user's menu for the test and taken out again.
TEST_F(ShortcutsWin, TheStartMenuListsTheLinksOfTheUsersProgramsFolder) {
    // The first folder is taken as the user's own Programs folder.
    const auto folders = start_menu_folders();
    ASSERT_FALSE(folders.empty());
    const std::string ours = join_path(folders.front(), "Velkaro test " + std::to_string(::GetCurrentProcessId()));
    // The folder is removed when this scope ends, even when an ASSERT below ends the test early.
    struct Remove {
        std::string path;
        ~Remove() {
            std::error_code ec;
            std::filesystem::remove_all(testing::wide_path(path), ec);
        }
    } remove{ours};
    ASSERT_TRUE(create_directories(join_path(ours, "Nested")));
    const std::string notepad = system_folder() + "\\notepad.exe";
    write_link(join_path(ours, "Nested\\N\xC3\xB6tes.lnk"), LinkSpec{wide(notepad), L"/x \u00E9", L"", L"", L""});
    ASSERT_TRUE(replace_file_atomically(join_path(ours, "Site.url"), "[InternetShortcut]\r\nURL=https://example.com/\r\n"));

    std::vector<StartMenuApp> mine;
    // Only entries under our folder are kept, as the menu also lists whatever the system holds.
    for (auto& app : list_start_menu_apps().apps)
        if (app.path.rfind(ours, 0) == 0) mine.push_back(app);
    // Exactly two entries are expected: the link in the nested folder, listed first, and the .url
    // file.
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_EQ(mine[0].name, "N\xC3\xB6tes");
    EXPECT_EQ(mine[0].path, join_path(ours, "Nested\\N\xC3\xB6tes.lnk"));
    EXPECT_EQ(mine[0].targetPath, notepad);
    EXPECT_EQ(mine[0].arguments, "/x \xC3\xA9");
    EXPECT_EQ(mine[1].name, "Site");
    // For a .url file the target is its URL line.
    EXPECT_EQ(mine[1].targetPath, "https://example.com/");
}

// A URL scheme of the test's own whose handler is the recording program,
// registered as Windows keeps one: a class key with "URL Protocol" and the
// open command "program" "%1"; taken away again at the end.
class SchemeHandler {
public:
    // The scheme name carries the process id, so parallel runs register distinct classes.
    SchemeHandler() : scheme_(L"velkaro-test-" + std::to_wstring(::GetCurrentProcessId())) {
        wchar_t self[MAX_PATH] = {};
        // The recorder program is found relative to the test program's own folder.
        const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring folder(self, n);
        folder.resize(folder.find_last_of(L'\\'));
        program_ = folder + L"\\e2e\\velkaro_e2e_recorder.exe";
        set(L"", nullptr, L"URL:Velkaro test");
        set(L"", L"URL Protocol", L"");
        set(L"\\shell\\open\\command", nullptr, L"\"" + program_ + L"\" \"%1\"");
    }
    // Deleting the scheme's tree removes all three values set in the constructor.
    ~SchemeHandler() { ::RegDeleteTreeW(HKEY_CLASSES_ROOT, scheme_.c_str()); }
    std::string scheme() const { return wide_to_utf8(scheme_); }

private:
    // The size passed counts the terminating zero, as REG_SZ needs, and a null name sets the key's
    // default value. An ASSERT failure returns from set only, but it still fails the running test.
    void set(const std::wstring& under, const wchar_t* name, const std::wstring& value) {
        HKEY opened = nullptr;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CLASSES_ROOT, (scheme_ + under).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                    &opened, nullptr),
                  ERROR_SUCCESS);
        win::RegKey key(opened);
        ASSERT_EQ(::RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    std::wstring scheme_;
    std::wstring program_;
};

TEST_F(ShortcutsWin, ASchemesProgramIsNamedAsTheShellNamesIt) {
    SchemeHandler handler;
    ASSERT_TRUE(url_scheme_registered(handler.scheme()));
    // The recording program's version resource describes it as "Velkaro".
    EXPECT_EQ(url_scheme_handler_name(handler.scheme()), "Velkaro");
    // A scheme that is not registered gives an empty handler name.
    EXPECT_EQ(url_scheme_handler_name("velkaro-none-such"), "");
}

TEST_F(ShortcutsWin, AnAddressReachesItsHandlerAsOneUrl) {
    SchemeHandler handler;
    const std::string record = join_path(root.path(), "record.txt");
    // The recorder writes into the file this variable names, and a started child takes a copy of
    // this environment.
    ASSERT_TRUE(::SetEnvironmentVariableW(L"VELKARO_RECORD_FILE", wide(record).c_str()));
    // The state file is kept in the test folder.
    StateStore store([this]() -> Result<std::string> { return root.path(); });
    AppStateData state = default_state();
    ShortcutRecord game;
    game.id = "game";
    // The target holds a quote, spaces and é, which could split into several arguments if passed
    // unencoded.
    game.targetPath = handler.scheme() + ":run/1\" --flag \"x \xC3\xA9";
    state.shortcuts.push_back(game);
    ASSERT_TRUE(store.save_state(state));

    // Not allowed yet: nothing starts, the program is named.
    auto asked = launch_shortcut(store, "game");
    // Without the scheme given as consent, launch_shortcut succeeds but starts nothing. Instead it
    // asks for the scheme and names its handler.
    ASSERT_TRUE(asked) << asked.error();
    EXPECT_FALSE(asked->launched);
    EXPECT_EQ(asked->consentScheme, handler.scheme());
    EXPECT_EQ(asked->handler, "Velkaro");

    // Allowed: the handler gets one argument, the address encoded.
    auto opened = launch_shortcut(store, "game", handler.scheme());
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_TRUE(opened->launched);
    std::string text;
    // Polls until the record file has any content, for up to 10 seconds.
    for (int i = 0; i < 200 && text.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        text = read_whole_file(record).value_or("");
    }
    ::SetEnvironmentVariableW(L"VELKARO_RECORD_FILE", nullptr);
    // Only the text after the first line of the record is compared.
    const std::size_t first_line = text.find('\n');
    ASSERT_NE(first_line, std::string::npos) << text;
    // The quote becomes %22, each space %20, and é, bytes C3 A9 in UTF-8, becomes %C3%A9. So the
    // whole address reaches the handler as one argument.
    EXPECT_EQ(text.substr(first_line + 1), handler.scheme() + ":run/1%22%20--flag%20%22x%20%C3%A9\n");
}

// elevated_start_outcome turns the shell's success flag and error code into a result. Success
// gives true. ERROR_CANCELLED, a declined prompt, gives false without an error. Each other code
// tried gives the launch failure text.
TEST(ShortcutsWinElevation, ADeclinedPromptIsNoFailure) {
    EXPECT_EQ(elevated_start_outcome(true, ERROR_SUCCESS), Result<bool>(true));
    EXPECT_EQ(elevated_start_outcome(false, ERROR_CANCELLED), Result<bool>(false));
    for (unsigned long error : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_NO_ASSOCIATION}) {
        Result<bool> outcome = elevated_start_outcome(false, error);
        ASSERT_FALSE(outcome) << error;
        EXPECT_EQ(outcome.error(), localize("err.launch_failed"));
    }
}

TEST(ProcessWin, WaitsForExitCodesAndReportsMissingPrograms) {
    const std::string cmd = system_folder() + "\\cmd.exe";
    // exit 3 makes cmd end with code 3, and the wait is bounded by 30 seconds.
    auto exited = run_and_wait({cmd, {"/c", "exit 3"}, {}}, std::chrono::seconds(30));
    ASSERT_TRUE(exited) << exited.error();
    EXPECT_EQ(*exited, 3);
    auto missing = start_detached({"Z:\\no\\such\\program.exe", {}, {}});
    ASSERT_FALSE(missing);
    // Either code is accepted, as the missing drive or folder may be reported as either.
    EXPECT_TRUE(missing.error() == ERROR_FILE_NOT_FOUND || missing.error() == ERROR_PATH_NOT_FOUND) << missing.error();
}

TEST(EnvironmentWin, NamesAreCaseInsensitiveAndTheExecutableIsKnown) {
    ASSERT_TRUE(::SetEnvironmentVariableW(L"VELKARO_TEST_VALUE", L"\u00FC"));
    // The name is asked for in lower case and still found.
    EXPECT_EQ(environment_variable("velkaro_test_value"), std::optional<std::string>("\xC3\xBC"));
    // A lone high surrogate is not valid UTF-16, so the value cannot convert and reads as absent.
    ASSERT_TRUE(::SetEnvironmentVariableW(L"VELKARO_TEST_VALUE", L"\xD800"));
    EXPECT_EQ(environment_variable("VELKARO_TEST_VALUE"), std::nullopt);
    ::SetEnvironmentVariableW(L"VELKARO_TEST_VALUE", nullptr);
    EXPECT_EQ(environment_variable("VELKARO_TEST_VALUE"), std::nullopt);
    int code = 0;
    // code receives the error when the path cannot be found and is streamed on failure.
    auto exe = running_executable_path(code);
    ASSERT_TRUE(exe) << code;
    EXPECT_NE(exe->find("velkaro_shortcuts_win_tests.exe"), std::string::npos) << *exe;
}

std::optional<std::wstring> run_value() {
    wchar_t data[2048] = {};
    // RegGetValueW takes the buffer size in bytes, 4096 here. A missing value, another type or any
    // other failure gives nullopt.
    DWORD size = sizeof data;
    if (::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"Velkaro",
                       RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(data);
}

TEST(StartWithWindows, WritesAndDeletesTheQuotedRunValue) {
    int code = 0;
    const std::string exe = running_executable_path(code).value();
    ASSERT_TRUE(apply_launch_at_startup(true));
    // The Run value is the executable path in quotes.
    EXPECT_EQ(run_value(), std::optional<std::wstring>(L"\"" + wide(exe) + L"\""));
    ASSERT_TRUE(apply_launch_at_startup(false));
    EXPECT_EQ(run_value(), std::nullopt);
    // Deleting a value that is not there is no error.
    EXPECT_TRUE(apply_launch_at_startup(false));
}

// Each case writes the Run value directly, then checks both the query and the first state built
// from it.
TEST(StartWithWindows, AFirstStartShowsTheRunValueOfThisProgramAsSet) {
    int code = 0;
    const std::wstring exe = wide(running_executable_path(code).value());
    std::wstring upper = exe;
    // upper checks that the path comparison ignores case.
    for (wchar_t& c : upper) c = static_cast<wchar_t>(::towupper(c));
    const struct {
        std::optional<std::wstring> value;
        bool registered;
    } cases[] = {
        {std::nullopt, false},
        {L"\"" + exe + L"\"", true},
        {exe, true},
        {L"\"" + upper + L"\"", true},  // names compare the file system's way
        {L"\"C:\\Portable\\velkaro.exe\"", false},  // another copy starts, not this one
        {L"", false},
    };
    for (const auto& c : cases) {
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"Velkaro");
        if (c.value) {
            ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                                        L"Velkaro", REG_SZ, c.value->c_str(),
                                        static_cast<DWORD>((c.value->size() + 1) * sizeof(wchar_t))),
                      ERROR_SUCCESS);
        }
        EXPECT_EQ(launch_at_startup_registered(), Result<bool>(c.registered)) << (c.value ? wide_to_utf8(*c.value) : "none");
        // A first state's launchAtStartup follows whether this program's Run value is registered.
        EXPECT_EQ(first_state_as_installed().settings.launchAtStartup, c.registered);
    }
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"Velkaro");
}

}  // namespace
}  // namespace velkaro
