/*
 * Finds a WebView2 runtime DLL, loads it and starts environment creation through its exported
 * entry point. default_runtime_search builds the search: the running executable's folder, then
 * three registry places (the machine's 32-bit and 64-bit views, then the current user).
 * find_runtime tries the loader DLL beside the program first, then the folder each registry place
 * names. It returns the first DLL that loads and exports the expected entry, and otherwise gathers
 * every failure into its error text. create_environment casts the stored entry to the signature
 * that matches its source before calling it.
 */
#include "host/shell/win32/webview2_loader_win.hpp"

#include "host/system/utf16_win.hpp"

namespace velkaro::webview2 {
namespace {

// EdgeUpdate's record of the WebView2 runtime (its product id).
constexpr wchar_t kClientStateKey[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t kClientStateValue[] = L"EBWebView";

// The installed runtime's entry point: the loader's function with two more
// leading parameters (whether to look for a running browser process to share,
// and the kind of runtime: 0 for an installed one).
using CreateEnvironmentInternal = HRESULT(STDMETHODCALLTYPE*)(
    bool check_running_instance, int runtime_kind, PCWSTR user_data_folder, IUnknown* environment_options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

bool is_file(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    // A directory with the DLL's name counts as absent, so it is never passed to LoadLibraryExW.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring joined(std::wstring folder, std::wstring_view name) {
    // A separator is added only when one is missing: "C:\App" and "x.dll" give "C:\App\x.dll", and
    // an empty folder gives just the name.
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder.push_back(L'\\');
    return folder + std::wstring(name);
}

std::wstring read_text_value(const RegistryPlace& place) {
    win::RegKey key;
    // An empty result means "not here", and callers skip such a place without an error.
    if (::RegOpenKeyExW(place.root, place.key.c_str(), 0, KEY_QUERY_VALUE | place.view, key.put()) != ERROR_SUCCESS) {
        return {};
    }
    DWORD type = 0;
    DWORD bytes = 0;
    // This first query passes no buffer, so it only reports the type and the size in bytes;
    // non-string or empty values are rejected here.
    if (::RegQueryValueExW(key.get(), place.value.c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ) || bytes == 0) {
        return {};
    }
    // One spare character keeps the text terminated even if the stored value lacks its NUL: 10
    // bytes give 6 characters.
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    if (::RegQueryValueExW(key.get(), place.value.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text.data()),
                           &bytes) != ERROR_SUCCESS) {
        return {};
    }
    // Cuts at the first NUL, which drops the stored terminator and the spare character.
    text.resize(wcsnlen(text.c_str(), text.size()));
    return text;
}

// Loads a DLL by its full path only; its own dependencies come from its folder.
Result<Runtime> load(RuntimeSource source, const std::wstring& path, const char* entry_name) {
    win::Library module(::LoadLibraryExW(path.c_str(), nullptr,
                                         LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!module) return fail("cannot load " + wide_to_utf8(path));
    FARPROC entry = ::GetProcAddress(module.get(), entry_name);
    if (!entry) return fail(wide_to_utf8(path) + " has no " + entry_name);
    return Runtime{source, path, std::move(module), entry};
}

}  // namespace

RuntimeSearch default_runtime_search() {
    RuntimeSearch search;
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        // A length equal to the buffer size means the path was truncated, so the loop doubles the
        // buffer and asks again; only a shorter length means the whole path fit.
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            path.clear();
            break;
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t slash = path.find_last_of(L"\\/");
    // "C:\App\prog.exe" gives "C:\App"; a path with no separator leaves the folder empty, which
    // skips the loader check.
    search.program_folder = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
    search.places = {
        {HKEY_LOCAL_MACHINE, kClientStateKey, KEY_WOW64_32KEY, kClientStateValue},
        {HKEY_LOCAL_MACHINE, kClientStateKey, KEY_WOW64_64KEY, kClientStateValue},
        {HKEY_CURRENT_USER, kClientStateKey, 0, kClientStateValue},
    };
    return search;
}

Result<Runtime> find_runtime(const RuntimeSearch& search) {
    std::string tried;
    if (!search.program_folder.empty()) {
        const std::wstring loader = joined(search.program_folder, kLoaderDll);
        if (is_file(loader)) {
            Result<Runtime> runtime = load(RuntimeSource::Loader, loader, kLoaderEntry);
            if (runtime) return runtime;
            // A loader beside the program that fails to load does not stop the search; the
            // registry places are still tried.
            tried += runtime.error() + "; ";
        }
    }
    for (const RegistryPlace& place : search.places) {
        const std::wstring folder = read_text_value(place);
        if (folder.empty()) continue;
        const std::wstring dll = joined(folder, kRuntimeDll);
        if (!is_file(dll)) {
            tried += wide_to_utf8(dll) + " is missing; ";
            continue;
        }
        Result<Runtime> runtime = load(RuntimeSource::InstalledRuntime, dll, kRuntimeEntry);
        if (runtime) return runtime;
        tried += runtime.error() + "; ";
    }
    // Each entry in tried ends with "; ", so the final clause follows on cleanly.
    return fail("no WebView2 runtime is installed (" + tried + "WebView2Loader.dll is not beside the program)");
}

HRESULT create_environment(const Runtime& runtime, PCWSTR user_data_folder,
                           ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    // Guards against a Runtime whose entry was never set.
    if (runtime.entry == nullptr) return E_POINTER;
    if (runtime.source == RuntimeSource::Loader) {
        auto create = reinterpret_cast<CreateEnvironmentWithOptions>(reinterpret_cast<void*>(runtime.entry));
        return create(nullptr, user_data_folder, nullptr, handler);
    }
    auto create = reinterpret_cast<CreateEnvironmentInternal>(reinterpret_cast<void*>(runtime.entry));
    // Passes true to share a running browser process, 0 for an installed runtime, and no
    // environment options.
    return create(true, 0, user_data_folder, nullptr, handler);
}

}  // namespace velkaro::webview2
