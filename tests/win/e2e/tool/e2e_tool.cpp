// The end-to-end flows' hands on the Windows side, one command per run, each
// answering one JSON line:
//   window                       the program's main window: shown, minimized, outer rectangle,
//                                client size
//   move X Y                     moves it (as a user dragging it would), then as "window"
//   tray                         whether its tray icon is there
//   end                          ends the program's process at once (a flow that failed)
//   dialog [BUTTON]              the program's open message box: title and text; with
//                                BUTTON (a command id such as IDRETRY), presses it
//   tray-menu [POSITION]         opens the tray menu as a right click does and reads its
//                                labels; with POSITION, chooses that item by keyboard
//   close                        closes the window as Alt+F4 does (the system's close command)
//   hot-key                      the global hot key as the system reports it to the program
//   type TEXT                    types TEXT into the window that has the keyboard focus on the
//                                program's window thread; answers that window's class
//   save-as PATH                 the program's open Save dialog: types PATH as the file name and
//                                presses Save; answers the dialog's title
//   link PATH TARGET ARGUMENTS FOLDER ICONFILE ICONINDEX
//                                writes a shell link with the system's IShellLinkW
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <string>

#include "host/system/win_handles.hpp"
#include "json_text.hpp"
#include "tests/win/file_name_box.hpp"

namespace {

constexpr wchar_t kMainWindowClass[] = L"VelkaroMainWindow";
// The tray icon's id and callback message (WM_APP + 20) of the program.
constexpr UINT kTrayIconId = 1;
constexpr UINT kTrayCallback = WM_APP + 20;

int answer(const std::string& json) {
    std::fwrite(json.data(), 1, json.size(), stdout);
    std::fputc('\n', stdout);
    return 0;
}

int refuse(const std::string& why) {
    answer("{\"error\":\"" + why + "\"}");
    return 1;
}

std::wstring beside_program(const wchar_t* name) {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1) + name;
}

int window_state(HWND window) {
    RECT rect{};
    ::GetWindowRect(window, &rect);
    RECT client{};
    ::GetClientRect(window, &client);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    char text[256];
    std::snprintf(text, sizeof text,
                  "{\"visible\":%s,\"minimized\":%s,\"rect\":[%ld,%ld,%ld,%ld],\"client\":[%ld,%ld],\"pid\":%lu}",
                  ::IsWindowVisible(window) ? "true" : "false", ::IsIconic(window) ? "true" : "false", rect.left,
                  rect.top, rect.right, rect.bottom, client.right, client.bottom, process);
    return answer(text);
}

bool tray_present(HWND owner) {
    // Modifying succeeds only for an icon that is there; the tip stays the program's.
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = owner;
    data.uID = kTrayIconId;
    data.uFlags = NIF_TIP;
    wcscpy(data.szTip, L"Velkaro");
    return ::Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

std::string read_all(const std::wstring& path) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    velkaro::win::Handle owned(file);
    std::string text;
    char buffer[4096];
    DWORD read = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) text.append(buffer, read);
    return text;
}

int tray_menu(HWND window, const wchar_t* position) {
    const std::wstring dll_path = beside_program(L"velkaro_e2e_menu_hook.dll");
    const std::wstring labels_path = dll_path + L".menu.json";
    const std::wstring choice_path = dll_path + L".choose";
    ::DeleteFileW(labels_path.c_str());
    ::DeleteFileW(choice_path.c_str());
    if (position != nullptr) {
        const std::string text = std::to_string(_wtoi(position));
        HANDLE file = ::CreateFileW(choice_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return refuse("cannot write the choice");
        DWORD written = 0;
        ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        ::CloseHandle(file);
    }
    velkaro::win::Library dll(::LoadLibraryW(dll_path.c_str()));
    if (!dll) return refuse("cannot load the menu hook");
    auto proc = reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(::GetProcAddress(dll.get(), "menu_hook")));
    const DWORD thread = ::GetWindowThreadProcessId(window, nullptr);
    HHOOK hook = ::SetWindowsHookExW(WH_CALLWNDPROC, proc, dll.get(), thread);
    if (hook == nullptr) return refuse("cannot place the menu hook");
    ::PostMessageW(window, kTrayCallback, kTrayIconId, WM_RBUTTONUP);
    std::string labels;
    for (int i = 0; i < 200 && labels.empty(); ++i) {
        ::Sleep(25);
        labels = read_all(labels_path);
    }
    // Give the keys time to reach the menu before the hook goes.
    ::Sleep(200);
    ::UnhookWindowsHookEx(hook);
    ::DeleteFileW(choice_path.c_str());
    if (labels.empty()) return refuse("the tray menu did not open");
    return answer("{\"labels\":" + labels + "}");
}

// The program's hot key receiver (a message-only window) and the id it registers under.
constexpr wchar_t kHotKeyReceiverClass[] = L"VelkaroHotKeyReceiver";
constexpr int kHotKeyId = 1;

int hot_key() {
    HWND receiver = ::FindWindowExW(HWND_MESSAGE, nullptr, kHotKeyReceiverClass, nullptr);
    if (receiver == nullptr) return refuse("no hot key receiver");
    ::PostMessageW(receiver, WM_HOTKEY, kHotKeyId, MAKELPARAM(MOD_CONTROL | MOD_ALT | MOD_SHIFT, 'V'));
    return answer("{\"ok\":true}");
}

// Characters go where the keyboard focus is, as typed keys do.
int type_text(HWND window, const wchar_t* text) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info) || info.hwndFocus == nullptr) {
        return answer("{\"focus\":null}");
    }
    for (const wchar_t* c = text; *c != L'\0'; ++c) ::PostMessageW(info.hwndFocus, WM_CHAR, *c, 1);
    wchar_t name[128] = {};
    ::GetClassNameW(info.hwndFocus, name, 128);
    return answer("{\"focus\":" + velkaro::e2e::json_text(name) + "}");
}

struct DialogSearch {
    DWORD process;
    HWND found;
};

// The program's open dialog (a message box, a file dialog), or null.
HWND open_dialog(HWND window) {
    DialogSearch search{0, nullptr};
    ::GetWindowThreadProcessId(window, &search.process);
    ::EnumWindows(
        [](HWND candidate, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<DialogSearch*>(data);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(candidate, &owner);
            wchar_t name[16] = {};
            ::GetClassNameW(candidate, name, 16);
            if (owner != s->process || std::wstring(name) != L"#32770" || !::IsWindowVisible(candidate)) return TRUE;
            s->found = candidate;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

int save_as(HWND window, const wchar_t* path) {
    HWND dialog = open_dialog(window);
    if (dialog == nullptr) return refuse("no dialog");
    HWND box = velkaro::testing::file_name_box(dialog);
    if (box == nullptr) return refuse("no file name box");
    ::SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path));
    wchar_t title[256] = {};
    ::GetWindowTextW(dialog, title, 256);
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDOK)));
    return answer("{\"title\":" + velkaro::e2e::json_text(title) + "}");
}

int dialog(HWND window, const wchar_t* button) {
    HWND found = open_dialog(window);
    if (found == nullptr) return answer("{\"open\":false}");
    wchar_t title[256] = {};
    ::GetWindowTextW(found, title, 256);
    // The message box's text is its static control 0xFFFF.
    wchar_t text[1024] = {};
    ::GetDlgItemTextW(found, 0xFFFF, text, 1024);
    if (button != nullptr) {
        const int id = _wtoi(button);
        ::PostMessageW(found, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(found, id)));
    }
    return answer("{\"open\":true,\"title\":" + velkaro::e2e::json_text(title) +
                  ",\"text\":" + velkaro::e2e::json_text(text) + "}");
}

int write_link(wchar_t** argv) {
    velkaro::win::ComApartment apartment(COINIT_APARTMENTTHREADED);
    velkaro::win::ComPtr<IShellLinkW> link;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void()))) {
        return refuse("no shell link object");
    }
    link->SetPath(argv[0]);
    link->SetArguments(argv[1]);
    link->SetWorkingDirectory(argv[2]);
    if (argv[3][0] != L'\0') link->SetIconLocation(argv[3], _wtoi(argv[4]));
    velkaro::win::ComPtr<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, file.put_void()))) return refuse("no persist interface");
    return SUCCEEDED(file->Save(argv[5], TRUE)) ? answer("{\"ok\":true}") : refuse("cannot save the link");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return refuse("no command");
    const std::wstring command = argv[1];
    if (command == L"link") {
        if (argc != 8) return refuse("link PATH TARGET ARGUMENTS FOLDER ICONFILE ICONINDEX");
        wchar_t* ordered[] = {argv[3], argv[4], argv[5], argv[6], argv[7], argv[2]};
        return write_link(ordered);
    }

    HWND window = ::FindWindowW(kMainWindowClass, nullptr);
    if (window == nullptr) return refuse("no main window");
    if (command == L"window") return window_state(window);
    if (command == L"move" && argc == 4) {
        ::SetWindowPos(window, nullptr, _wtoi(argv[2]), _wtoi(argv[3]), 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return window_state(window);
    }
    if (command == L"end") {
        DWORD process = 0;
        ::GetWindowThreadProcessId(window, &process);
        velkaro::win::Handle handle(::OpenProcess(PROCESS_TERMINATE, FALSE, process));
        return handle && ::TerminateProcess(handle.get(), 99) ? answer("{\"ok\":true}") : refuse("cannot end it");
    }
    if (command == L"close") {
        ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return answer("{\"ok\":true}");
    }
    if (command == L"hot-key") return hot_key();
    if (command == L"type" && argc == 3) return type_text(window, argv[2]);
    if (command == L"save-as" && argc == 3) return save_as(window, argv[2]);
    if (command == L"dialog") return dialog(window, argc > 2 ? argv[2] : nullptr);
    if (command == L"tray") return answer(tray_present(window) ? "{\"present\":true}" : "{\"present\":false}");
    if (command == L"tray-menu") return tray_menu(window, argc > 2 ? argv[2] : nullptr);
    return refuse("unknown command");
}
