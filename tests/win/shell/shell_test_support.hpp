#pragma once
// Small helpers for the shell tests: pumping this thread's messages, and the
// folder the test program lies in.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>

namespace velkaro::test {

// Dispatches this thread's messages for about ms; a WM_QUIT seen meanwhile
// is returned (its exit code) instead of ending anything.
inline std::optional<int> pump(unsigned ms) {
    std::optional<int> quit;
    const ULONGLONG until = ::GetTickCount64() + ms;
    do {
        MSG message{};
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                quit = static_cast<int>(message.wParam);
                continue;
            }
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        ::Sleep(5);
    } while (::GetTickCount64() < until);
    return quit;
}

// Pumps until condition holds or timeout_ms pass; the condition's last answer.
inline bool pump_until(const std::function<bool()>& condition, unsigned timeout_ms) {
    const ULONGLONG until = ::GetTickCount64() + timeout_ms;
    while (!condition()) {
        if (::GetTickCount64() >= until) return false;
        pump(20);
    }
    return true;
}

inline std::wstring program_folder() {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L"\\/"));
}

}  // namespace velkaro::test
