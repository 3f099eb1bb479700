#pragma once
// Finding a WebView2 runtime without the SDK's static loader: the loader DLL
// beside the program when it is there, else the installed Evergreen runtime
// that EdgeUpdate records, whose own DLL creates the environment.
#include <string>
#include <vector>

#include "host/core/result.hpp"
#include "host/shell/win32/webview2_api_win.hpp"
#include "host/system/win_handles.hpp"

namespace velkaro::webview2 {

// A registry value naming the runtime's folder.
struct RegistryPlace {
    HKEY root;
    std::wstring key;
    REGSAM view;  // KEY_WOW64_32KEY, KEY_WOW64_64KEY or 0
    std::wstring value;
};

struct RuntimeSearch {
    std::wstring program_folder;        // where WebView2Loader.dll may lie
    std::vector<RegistryPlace> places;  // tried in order after it
};

// This program's folder, then the machine-wide and the per-user install.
RuntimeSearch default_runtime_search();

enum class RuntimeSource { Loader, InstalledRuntime };

struct Runtime {
    RuntimeSource source;
    std::wstring dll_path;
    win::Library module;
    FARPROC entry = nullptr;
};

// The first usable runtime in the search's order; an error naming what was
// looked for when there is none.
Result<Runtime> find_runtime(const RuntimeSearch& search);

// Starts creating the environment; the handler receives the result.
HRESULT create_environment(const Runtime& runtime, PCWSTR user_data_folder,
                           ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

inline constexpr wchar_t kLoaderDll[] = L"WebView2Loader.dll";
inline constexpr char kLoaderEntry[] = "CreateCoreWebView2EnvironmentWithOptions";
// Inside the runtime's folder, under the architecture of this process (an
// x64 program on an ARM64 machine runs emulated and needs the x64 DLL).
#if defined(__aarch64__) || defined(_M_ARM64)
inline constexpr wchar_t kRuntimeDll[] = L"EBWebView\\arm64\\EmbeddedBrowserWebView.dll";
#elif defined(__x86_64__) || defined(_M_X64)
inline constexpr wchar_t kRuntimeDll[] = L"EBWebView\\x64\\EmbeddedBrowserWebView.dll";
#else
inline constexpr wchar_t kRuntimeDll[] = L"EBWebView\\x86\\EmbeddedBrowserWebView.dll";
#endif
inline constexpr char kRuntimeEntry[] = "CreateWebViewEnvironmentWithOptionsInternal";

}  // namespace velkaro::webview2
