// The whole program as a process (without its page): a second start hands
// over to the running one and ends with 0; Exit and closing the window end
// it with 0.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "host/shell/win32/single_instance_win.hpp"
#include "host/shell/win32/tray_win.hpp"
#include "host/system/win_handles.hpp"
#include "shell_test_support.hpp"

namespace velkaro {
namespace {

// This is a generous bound for a whole process start or end under Wine.
constexpr DWORD kProcessTimeoutMs = 20000;

// The process handle is owned by win::Handle. When CreateProcessW fails, the handle stays empty
// and id stays 0, which the tests catch by checking process.
struct Probe {
    win::Handle process;
    DWORD id = 0;
};

// Starts the probe program with its own instance key.
Probe start_probe(const std::wstring& key, const std::wstring& arguments = L"") {
    ::SetEnvironmentVariableW(L"VELKARO_PROBE_KEY", key.c_str());
    // The path is quoted so that a folder with spaces survives command-line parsing, and the
    // arguments follow after one space.
    std::wstring command = L"\"" + test::program_folder() + L"\\velkaro_shell_probe.exe\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    Probe probe;
    // The environment pointer is null, so the child inherits the VELKARO_PROBE_KEY just set. The
    // command buffer is passed writable because CreateProcessW may modify it. The thread handle is
    // closed at once, since only the process is waited on.
    if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        ::CloseHandle(info.hThread);
        probe.process = win::Handle(info.hProcess);
        probe.id = info.dwProcessId;
    }
    ::SetEnvironmentVariableW(L"VELKARO_PROBE_KEY", nullptr);
    // The variable has already been cleared, so a later start without a key, or this process, does
    // not keep it.
    return probe;
}

// This carries the process id into the EnumWindows callback and the found window back out through
// its LPARAM.
struct FindData {
    DWORD process;
    HWND found;
};

// The probe's main window, once it exists.
HWND main_window_of(DWORD process, DWORD timeout_ms) {
    const ULONGLONG until = ::GetTickCount64() + timeout_ms;
    for (;;) {
        FindData data{process, nullptr};
        ::EnumWindows(
            [](HWND window, LPARAM param) -> BOOL {
                auto* d = reinterpret_cast<FindData*>(param);
                DWORD owner = 0;
                ::GetWindowThreadProcessId(window, &owner);
                wchar_t name[64] = {};
                ::GetClassNameW(window, name, 64);
                // Both the owning process and the window class must match, so windows of other
                // probes and of this test are skipped. Returning FALSE ends the enumeration at the
                // first match.
                if (owner == d->process && std::wstring(name) == L"VelkaroMainWindow") {
                    d->found = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&data));
        // Once the deadline passes, the result is nullptr if no window was found.
        if (data.found || ::GetTickCount64() >= until) return data.found;
        ::Sleep(50);
    }
}

// The exit code, or -1 when the process has not ended in time.
int exit_code_of(const Probe& probe, DWORD timeout_ms) {
    // A process still running at the timeout is terminated with 99 so it does not outlive the
    // test. The caller then gets -1, which fails any check for 0.
    if (::WaitForSingleObject(probe.process.get(), timeout_ms) != WAIT_OBJECT_0) {
        ::TerminateProcess(probe.process.get(), 99);
        return -1;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(probe.process.get(), &code);
    return static_cast<int>(code);
}

bool wait_until_visible(HWND window, bool visible, DWORD timeout_ms) {
    const ULONGLONG until = ::GetTickCount64() + timeout_ms;
    // IsWindowVisible returns a BOOL, so it is turned into a bool before being compared with the
    // wanted state.
    while ((::IsWindowVisible(window) != FALSE) != visible) {
        if (::GetTickCount64() >= until) return false;
        ::Sleep(50);
    }
    return true;
}

std::wstring unique_key(const wchar_t* name) {
    // For example, name "handover" in process 1234 gives "com.velkaro.test.handover.1234".
    // Concurrent runs therefore use different instance keys and never hand over to each other.
    return std::wstring(L"com.velkaro.test.") + name + L"." + std::to_wstring(::GetCurrentProcessId());
}

TEST(ShellProgram, SecondStartHandsOverToTheRunningInstanceAndEndsWithZero) {
    const std::wstring key = unique_key(L"handover");
    Probe first = start_probe(key);
    ASSERT_TRUE(first.process);
    HWND window = main_window_of(first.id, kProcessTimeoutMs);
    ASSERT_NE(window, nullptr);

    // Hidden to the tray and minimized; a second start, with arguments,
    // brings it back and opens no window of its own.
    ::ShowWindow(window, SW_MINIMIZE);
    ::ShowWindow(window, SW_HIDE);
    ASSERT_TRUE(wait_until_visible(window, false, 2000));
    Probe second = start_probe(key, L"--ignored \"some file.lnk\"");
    ASSERT_TRUE(second.process);
    // The second process must end with 0 after handing over, not stay running with a window of its
    // own.
    EXPECT_EQ(exit_code_of(second, kProcessTimeoutMs), 0);
    EXPECT_TRUE(wait_until_visible(window, true, 5000));
    // The window was both minimized and hidden, and the hand-over restores it as well as showing
    // it.
    EXPECT_FALSE(::IsIconic(window));

    // Exit from the tray menu ends the first one with 0.
    ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(Win32Tray::kFirstCommand + 2, 0), 0);
    EXPECT_EQ(exit_code_of(first, kProcessTimeoutMs), 0);
}

TEST(ShellProgram, ClosingTheWindowEndsTheProgramWithZero) {
    Probe probe = start_probe(unique_key(L"close"));
    ASSERT_TRUE(probe.process);
    HWND window = main_window_of(probe.id, kProcessTimeoutMs);
    ASSERT_NE(window, nullptr);
    ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(exit_code_of(probe, kProcessTimeoutMs), 0);
}

TEST(ShellProgram, QuitWhileHiddenEndsTheProgramWithZero) {
    Probe probe = start_probe(unique_key(L"exit"));
    ASSERT_TRUE(probe.process);
    HWND window = main_window_of(probe.id, kProcessTimeoutMs);
    ASSERT_NE(window, nullptr);
    ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(Win32Tray::kFirstCommand + 1, 0), 0);
    // Command kFirstCommand + 1 is the tray menu's hide item. Exit, at +2, must still end the
    // hidden program with 0.
    EXPECT_TRUE(wait_until_visible(window, false, 5000));
    ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(Win32Tray::kFirstCommand + 2, 0), 0);
    EXPECT_EQ(exit_code_of(probe, kProcessTimeoutMs), 0);
}

TEST(ShellHandOver, PayloadKeepsFolderAndArgumentsAndRefusesAnUnendedOne) {
    // The arguments include an empty one and a path with spaces and a non-ASCII letter, so the
    // round trip must keep empty and wide-character entries intact.
    const HandOver data{{L"--x", L"", L"C:\\Users\\u\\Desktop\\App \u00e9.lnk"}, L"C:\\Work"};
    Result<HandOver> back = decode_hand_over(encode_hand_over(data));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->working_folder, data.working_folder);
    EXPECT_EQ(back->arguments, data.arguments);
    // A bare folder string, lacking the rest of what encode_hand_over writes, is refused, and so
    // is an empty view.
    EXPECT_FALSE(decode_hand_over(std::wstring_view(L"C:\\Work")));
    EXPECT_FALSE(decode_hand_over(std::wstring_view()));
}

}  // namespace
}  // namespace velkaro
