// The Windows installer and the portable copy, run for real under Wine: a
// silent install puts the program, its shortcut and its uninstall entry in
// place and the installed program starts; installing over an older version
// closes the running program and keeps the library; the start-with-Windows
// option is the program's own Run value and setting; a silent uninstall
// leaves only the user's data, or nothing when asked to remove it.
//
// The installers, the unpacked portable copy and the program without its page
// (standing in for a running Velkaro) lie beside this test program.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/state/state_json.hpp"
#include "host/system/utf16_win.hpp"
#include "host/system/win_handles.hpp"

namespace velkaro {
namespace {

constexpr DWORD kProcessTimeoutMs = 120000;
constexpr wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velkaro";
constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::wstring program_folder() {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L'\\'));
}

std::wstring known_folder(REFKNOWNFOLDERID id) {
    PWSTR raw = nullptr;
    const HRESULT hr = ::SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &raw);
    win::CoTaskText owned(raw);
    return SUCCEEDED(hr) ? std::wstring(raw) : std::wstring();
}

std::wstring install_folder() { return known_folder(FOLDERID_LocalAppData) + L"\\Programs\\Velkaro"; }
std::wstring library_folder() { return known_folder(FOLDERID_RoamingAppData) + L"\\com.velkaro.app"; }
std::wstring state_file() { return library_folder() + L"\\velkaro.json"; }
std::wstring web_view_folder() { return known_folder(FOLDERID_LocalAppData) + L"\\com.velkaro.app"; }
std::wstring start_menu_shortcut() { return known_folder(FOLDERID_Programs) + L"\\Velkaro.lnk"; }

bool exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::optional<std::wstring> registry_text(const wchar_t* key, const wchar_t* value) {
    DWORD bytes = 0;
    if (::RegGetValueW(HKEY_CURRENT_USER, key, value, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::wstring text(bytes / sizeof(wchar_t), L'\0');
    if (::RegGetValueW(HKEY_CURRENT_USER, key, value, RRF_RT_REG_SZ, nullptr, text.data(), &bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    text.resize(bytes / sizeof(wchar_t) > 0 ? bytes / sizeof(wchar_t) - 1 : 0);
    return text;
}

std::optional<DWORD> registry_number(const wchar_t* key, const wchar_t* value) {
    DWORD number = 0;
    DWORD bytes = sizeof number;
    if (::RegGetValueW(HKEY_CURRENT_USER, key, value, RRF_RT_REG_DWORD, nullptr, &number, &bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return number;
}

bool key_exists(const wchar_t* key) {
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    ::RegCloseKey(opened);
    return true;
}

std::string read_file(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::wstring& path, const std::string& content) {
    ::SHCreateDirectoryExW(nullptr, path.substr(0, path.find_last_of(L'\\')).c_str(), nullptr);
    std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    out << content;
}

void remove_tree(const std::wstring& folder) {
    if (!exists(folder)) return;
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(folder), ignored);
}

struct Process {
    win::Handle handle;
    DWORD id = 0;
};

Process start(const std::wstring& program, const std::wstring& arguments = L"") {
    std::wstring command = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    Process process;
    if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        ::CloseHandle(info.hThread);
        process.handle = win::Handle(info.hProcess);
        process.id = info.dwProcessId;
    }
    return process;
}

// The exit code, or -1 when the process did not end in time (it is ended).
int exit_code(const Process& process, DWORD timeout_ms) {
    if (!process.handle) return -2;
    if (::WaitForSingleObject(process.handle.get(), timeout_ms) != WAIT_OBJECT_0) {
        ::TerminateProcess(process.handle.get(), 99);
        return -1;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process.handle.get(), &code);
    return static_cast<int>(code);
}

int run(const std::wstring& program, const std::wstring& arguments) {
    return exit_code(start(program, arguments), kProcessTimeoutMs);
}

bool wait_for(const std::function<bool()>& condition, DWORD timeout_ms) {
    const ULONGLONG until = ::GetTickCount64() + timeout_ms;
    while (!condition()) {
        if (::GetTickCount64() >= until) return false;
        ::Sleep(100);
    }
    return true;
}

std::wstring installer() { return program_folder() + L"\\velkaro-setup.exe"; }
std::wstring older_installer() { return program_folder() + L"\\velkaro-older-setup.exe"; }

// A silent uninstall runs from a copy of the uninstaller in the temporary
// folder and returns at once: done when the entry and the program are gone.
bool uninstall(const std::wstring& arguments = L"") {
    if (run(install_folder() + L"\\uninstall.exe", L"/S " + arguments) != 0) return false;
    return wait_for([] { return !key_exists(kUninstallKey) && !exists(install_folder()); }, 60000);
}

// A window of the process: its main window, or the message box in which it
// says why it cannot run (Wine has no WebView2 runtime).
struct FoundWindow {
    HWND window = nullptr;
    std::wstring class_name;
    std::wstring text;
};

FoundWindow window_of(DWORD process) {
    struct Search {
        DWORD process;
        FoundWindow found;
    } search{process, {}};
    ::EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            if (owner != s->process || !::IsWindowVisible(window)) return TRUE;
            wchar_t name[64] = {};
            ::GetClassNameW(window, name, 64);
            s->found.window = window;
            s->found.class_name = name;
            // The message box's text is its static child's.
            ::EnumChildWindows(
                window,
                [](HWND child, LPARAM p) -> BOOL {
                    wchar_t text[512] = {};
                    ::GetWindowTextW(child, text, 512);
                    auto* found = reinterpret_cast<FoundWindow*>(p);
                    if (std::wstring(text).find(L"Velkaro") != std::wstring::npos) found->text = text;
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&s->found));
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Starts the program, checks that it comes up and that a second start hands
// over to it, then ends it.
void expect_starts_and_hands_over(const std::wstring& program) {
    Process first = start(program);
    ASSERT_TRUE(first.handle);

    FoundWindow shown;
    ASSERT_TRUE(wait_for([&] { return (shown = window_of(first.id)).window != nullptr; }, 30000))
        << "the program shows no window";
    if (shown.class_name != L"VelkaroMainWindow") {
        EXPECT_EQ(shown.text.rfind(L"failed to run Velkaro", 0), 0u)
            << "neither the main window nor the program's own report: " << wide_to_utf8(shown.text);
    }

    // A second start hands over to the running one and ends with 0.
    EXPECT_EQ(exit_code(start(program, L"--ignored"), 30000), 0);
    EXPECT_EQ(::WaitForSingleObject(first.handle.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the running program ended on the second start";

    // Closing its window ends it (the report's box, when that is what it shows).
    const bool ended = wait_for(
        [&] {
            const FoundWindow now = window_of(first.id);
            if (now.window) ::PostMessageW(now.window, WM_CLOSE, 0, 0);
            return ::WaitForSingleObject(first.handle.get(), 200) == WAIT_OBJECT_0;
        },
        30000);
    EXPECT_TRUE(ended) << "the program did not end when its window was closed";
    if (!ended) ::TerminateProcess(first.handle.get(), 99);
}

std::string file_version(const std::wstring& path) {
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) return {};
    std::vector<unsigned char> data(size);
    if (!::GetFileVersionInfoW(path.c_str(), 0, size, data.data())) return {};
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) || info == nullptr) return {};
    std::ostringstream out;
    out << HIWORD(info->dwFileVersionMS) << '.' << LOWORD(info->dwFileVersionMS) << '.'
        << HIWORD(info->dwFileVersionLS) << '.' << LOWORD(info->dwFileVersionLS);
    return out.str();
}

std::wstring shortcut_target(const std::wstring& link) {
    win::ComPtr<IShellLinkW> shell_link;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(shell_link.put())))) {
        return {};
    }
    win::ComPtr<IPersistFile> file;
    if (FAILED(shell_link->QueryInterface(IID_PPV_ARGS(file.put()))) || FAILED(file->Load(link.c_str(), STGM_READ))) {
        return {};
    }
    wchar_t target[MAX_PATH] = {};
    if (FAILED(shell_link->GetPath(target, MAX_PATH, nullptr, 0))) return {};
    return target;
}

bool same_path(const std::wstring& a, const std::wstring& b) { return ::lstrcmpiW(a.c_str(), b.c_str()) == 0; }

// A library as the program writes it, with one entry and the given setting.
std::string library_document(bool launch_at_startup) {
    AppStateData state;
    ShortcutRecord entry;
    entry.id = "5b0f0c8e-1c55-4d37-9d0a-3f1b7c2e9a10";
    entry.name = "Editor \xC3\xA9t\xC3\xA9";
    entry.originalShortcutPath = "C:\\Users\\u\\Desktop\\Editor.lnk";
    entry.targetPath = "C:\\Tools\\editor.exe";
    entry.remark = "\"launchAtStartup\": false";
    entry.groupId = "group-ungrouped";
    state.shortcuts.push_back(entry);
    GroupRecord group;
    group.id = "group-ungrouped";
    group.name = "Ungrouped";
    state.groups.push_back(group);
    state.settings.launchAtStartup = launch_at_startup;
    return write_state_document(state);
}

// Each case starts and ends without an installation and without a library;
// a library that was there before is put back afterwards.
class Installer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(exists(installer())) << "the installer was not built";
        ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        kept_library_ = library_folder() + L".kept-by-installer-test";
        if (exists(library_folder())) ::MoveFileW(library_folder().c_str(), kept_library_.c_str());
        clean();
    }
    void TearDown() override {
        if (exists(install_folder() + L"\\uninstall.exe")) uninstall(L"/RemoveLibrary");
        clean();
        if (exists(kept_library_)) ::MoveFileW(kept_library_.c_str(), library_folder().c_str());
        ::CoUninitialize();
    }
    static void clean() {
        remove_tree(install_folder());
        remove_tree(library_folder());
        remove_tree(web_view_folder());
        ::DeleteFileW(start_menu_shortcut().c_str());
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kUninstallKey);
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, L"Velkaro");
    }

    std::wstring kept_library_;
};

TEST_F(Installer, SilentInstallPutsEverythingInPlaceAndSilentUninstallLeavesOnlyTheLibrary) {
    const std::wstring folder = install_folder();
    const std::wstring program = folder + L"\\velkaro.exe";
    ASSERT_EQ(run(installer(), L"/S"), 0);

    for (const wchar_t* name :
         {L"velkaro.exe", L"README.txt", L"LICENSE.txt", L"THIRD-PARTY-NOTICES.txt", L"uninstall.exe"}) {
        EXPECT_TRUE(exists(folder + L"\\" + name)) << wide_to_utf8(name);
    }
    EXPECT_EQ(file_version(program), VELKARO_VERSION_QUAD);
    EXPECT_EQ(file_version(installer()), VELKARO_VERSION_QUAD);
    EXPECT_TRUE(same_path(shortcut_target(start_menu_shortcut()), program));

    EXPECT_EQ(registry_text(kUninstallKey, L"DisplayName"), L"Velkaro");
    EXPECT_EQ(registry_text(kUninstallKey, L"DisplayVersion"), utf8_to_wide(VELKARO_VERSION));
    EXPECT_EQ(registry_text(kUninstallKey, L"Publisher"), L"Velkaro developers");
    EXPECT_EQ(registry_text(kUninstallKey, L"DisplayIcon"), program + L",0");
    EXPECT_EQ(registry_text(kUninstallKey, L"UninstallString"), L"\"" + folder + L"\\uninstall.exe\"");
    EXPECT_EQ(registry_text(kUninstallKey, L"QuietUninstallString"), L"\"" + folder + L"\\uninstall.exe\" /S");
    EXPECT_EQ(registry_text(kUninstallKey, L"InstallLocation"), folder);
    // The size in KiB: at least the program itself.
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    ASSERT_TRUE(::GetFileAttributesExW(program.c_str(), GetFileExInfoStandard, &attributes));
    EXPECT_GE(registry_number(kUninstallKey, L"EstimatedSize").value_or(0), attributes.nFileSizeLow / 1024);
    // A silent install without a start option leaves the start with Windows alone.
    EXPECT_FALSE(registry_text(kRunKey, L"Velkaro"));

    // Started as its Start menu shortcut starts it.
    expect_starts_and_hands_over(shortcut_target(start_menu_shortcut()));

    // The user's library and the program's Run value are there when it goes.
    const std::string library = library_document(true);
    write_file(state_file(), library);
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, L"Velkaro", REG_SZ, (L"\"" + program + L"\"").c_str(),
                                static_cast<DWORD>((program.size() + 3) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    write_file(web_view_folder() + L"\\WebView2\\Local State", "{}");

    // The uninstaller asks the running program to quit first (under Wine: the
    // program showing its report that it cannot run).
    Process running = start(program);
    ASSERT_TRUE(wait_for([&] { return window_of(running.id).window != nullptr; }, 30000));
    ASSERT_TRUE(uninstall()) << "the silent uninstall did not finish";
    EXPECT_GE(exit_code(running, 30000), 0);
    EXPECT_FALSE(exists(folder));
    EXPECT_FALSE(exists(start_menu_shortcut()));
    EXPECT_FALSE(key_exists(kUninstallKey));
    EXPECT_FALSE(registry_text(kRunKey, L"Velkaro"));
    EXPECT_FALSE(exists(web_view_folder()));
    EXPECT_EQ(read_file(state_file()), library);
}

TEST_F(Installer, OverAnOlderVersionClosesTheRunningProgramAndKeepsTheLibrary) {
    ASSERT_EQ(run(older_installer(), L"/S"), 0);
    EXPECT_NE(registry_text(kUninstallKey, L"DisplayVersion"), utf8_to_wide(VELKARO_VERSION));
    const std::string library = library_document(false);
    write_file(state_file(), library);

    // A running Velkaro (the program without its page, under the program's
    // own instance key) is asked to quit, and quits with 0.
    Process running = start(program_folder() + L"\\velkaro_shell_probe.exe");
    ASSERT_TRUE(wait_for([&] { return window_of(running.id).class_name == L"VelkaroMainWindow"; }, 30000));

    ASSERT_EQ(run(installer(), L"/S"), 0);
    EXPECT_EQ(exit_code(running, 30000), 0);
    EXPECT_EQ(registry_text(kUninstallKey, L"DisplayVersion"), utf8_to_wide(VELKARO_VERSION));
    EXPECT_EQ(read_file(state_file()), library);

    // Asked to, the uninstaller removes the library too.
    ASSERT_TRUE(uninstall(L"/RemoveLibrary"));
    EXPECT_FALSE(exists(library_folder()));
    EXPECT_FALSE(exists(web_view_folder()));
}

TEST_F(Installer, StartWithWindowsIsTheProgramsOwnRunValueAndSetting) {
    const std::wstring program = install_folder() + L"\\velkaro.exe";
    const std::string off = library_document(false);
    write_file(state_file(), off);

    // On: the Run value the program itself writes, and the library's setting,
    // with nothing else in the library changed.
    ASSERT_EQ(run(installer(), L"/S /StartWithWindows"), 0);
    EXPECT_EQ(registry_text(kRunKey, L"Velkaro"), L"\"" + program + L"\"");
    const std::string on = read_file(state_file());
    ASSERT_EQ(on.size(), off.size());
    Result<AppStateData> parsed = parse_state_document(on);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_TRUE(parsed->settings.launchAtStartup);
    AppStateData expected = *parse_state_document(off);
    expected.settings.launchAtStartup = true;
    EXPECT_EQ(write_state_document(*parsed), write_state_document(expected));

    // Off again: the value goes and the setting follows.
    ASSERT_EQ(run(installer(), L"/S /NoStartWithWindows"), 0);
    EXPECT_FALSE(registry_text(kRunKey, L"Velkaro"));
    parsed = parse_state_document(read_file(state_file()));
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_FALSE(parsed->settings.launchAtStartup);
    EXPECT_EQ(write_state_document(*parsed), off);

    // A Run value of another copy that still exists is that copy's: the
    // uninstaller leaves it.
    const std::wstring other = program_folder() + L"\\velkaro_shell_probe.exe";
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, L"Velkaro", REG_SZ, (L"\"" + other + L"\"").c_str(),
                                static_cast<DWORD>((other.size() + 3) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    ASSERT_TRUE(uninstall());
    EXPECT_EQ(registry_text(kRunKey, L"Velkaro"), L"\"" + other + L"\"");
}

// The portable copy leaves its library where the installed one does: the
// same clean start and end.
using PortableCopy = Installer;

TEST_F(PortableCopy, HoldsTheProgramReadmeAndLicencesAndStarts) {
    const std::wstring folder = program_folder() + L"\\portable\\Velkaro";
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE) << "the portable zip was not unpacked";
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::wstring>{L"LICENSE.txt", L"README.txt", L"THIRD-PARTY-NOTICES.txt", L"velkaro.exe"}));
    EXPECT_EQ(file_version(folder + L"\\velkaro.exe"), VELKARO_VERSION_QUAD);
    expect_starts_and_hands_over(folder + L"\\velkaro.exe");
}

}  // namespace
}  // namespace velkaro
