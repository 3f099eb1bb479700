// Wine starts its virtual desktop with the first program that makes a window
// (a single-threaded COM apartment does), which takes seconds, and stops it
// again once no window has been left for a while. Run once, this pays the
// start outside the tests; run with --hold in the background, it keeps the
// desktop until the Wine server is stopped.
#include <windows.h>
#include <objbase.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(hr)) return 1;
    if (argc > 1 && std::wcscmp(argv[1], L"--hold") == 0) {
        // A hidden top-level window keeps the desktop, and with it every
        // later program's start, quick.
        ::CreateWindowExW(0, L"STATIC", L"velkaro-wine-hold", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                          ::GetModuleHandleW(nullptr), nullptr);
        MSG msg;
        while (::GetMessageW(&msg, nullptr, 0, 0) > 0) ::DispatchMessageW(&msg);
    }
    ::CoUninitialize();
    return 0;
}
