// Placed in the program's window thread by velkaro_e2e_tool: when a popup
// menu opens there (the tray menu), writes its labels as a JSON array to
// "<this DLL>.menu.json", then either closes the menu with Escape or, when
// "<this DLL>.choose" names an item's position, walks down to that item and
// presses Enter, the way a user at the keyboard does.
#include <windows.h>

#include <string>

#include "json_text.hpp"

namespace {

HMODULE self = nullptr;

std::wstring beside_self(const wchar_t* suffix) {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(self, path, MAX_PATH);
    return std::wstring(path) + suffix;
}

void write_file(const std::wstring& path, const std::string& content) {
    const std::wstring temp = path + L".part";
    HANDLE file = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    ::CloseHandle(file);
    ::MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

// The position to choose, or -1.
int take_choice() {
    const std::wstring path = beside_self(L".choose");
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    char text[16] = {};
    DWORD read = 0;
    ::ReadFile(file, text, sizeof text - 1, &read, nullptr);
    ::CloseHandle(file);
    ::DeleteFileW(path.c_str());
    int value = 0;
    for (DWORD i = 0; i < read && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
    return read > 0 ? value : -1;
}

void press(HWND window, UINT key) {
    ::PostMessageW(window, WM_KEYDOWN, key, 1);
    ::PostMessageW(window, WM_KEYUP, key, 0xC0000001);
}

void report(HWND owner, HMENU menu) {
    std::string labels = "[";
    const int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        wchar_t text[256] = {};
        ::GetMenuStringW(menu, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
        if (i > 0) labels += ",";
        labels += velkaro::e2e::json_text(text);
    }
    labels += "]";
    const int choice = take_choice();
    // The menu's own loop takes these keys from the thread's queue once it runs.
    if (choice >= 0 && choice < count) {
        for (int i = 0; i <= choice; ++i) press(owner, VK_DOWN);
        press(owner, VK_RETURN);
    } else {
        press(owner, VK_ESCAPE);
    }
    write_file(beside_self(L".menu.json"), labels);
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK menu_hook(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HC_ACTION) {
        const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lparam);
        if (sent->message == WM_INITMENUPOPUP) report(sent->hwnd, reinterpret_cast<HMENU>(sent->wParam));
    }
    return ::CallNextHookEx(nullptr, code, wparam, lparam);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) self = instance;
    return TRUE;
}
