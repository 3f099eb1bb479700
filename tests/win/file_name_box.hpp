#pragma once
// The file name box of a file dialog (the system's Open or Save dialog): its
// first visible edit control. Tests type a path there, as a user would.
#include <windows.h>

#include <cwchar>

namespace velkaro::testing {

inline HWND file_name_box(HWND dialog) {
    HWND found = nullptr;
    ::EnumChildWindows(
        dialog,
        [](HWND child, LPARAM data) -> BOOL {
            wchar_t name[32] = {};
            ::GetClassNameW(child, name, 32);
            if (_wcsicmp(name, L"Edit") != 0 || !::IsWindowVisible(child)) return TRUE;
            *reinterpret_cast<HWND*>(data) = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

}  // namespace velkaro::testing
