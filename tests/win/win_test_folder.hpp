#pragma once
// A scratch folder for one Windows test, removed with everything in it.
// Paths are UTF-8 like the host's; std::filesystem gets them as wide text,
// since its narrow form would read them in the ANSI code page.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "host/system/utf16_win.hpp"

namespace velkaro::testing {

inline std::filesystem::path wide_path(const std::string& utf8) { return {utf8_to_wide(utf8).value_or(L"")}; }

class WinTestFolder {
public:
    WinTestFolder() {
        static std::atomic<unsigned> counter{0};
        wchar_t temp[MAX_PATH + 1] = {};
        const DWORD n = ::GetTempPathW(MAX_PATH, temp);
        std::wstring base(temp, n);
        if (!base.empty() && base.back() == L'\\') base.pop_back();
        const std::wstring name = base + L"\\velkaro-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(counter++);
        ::CreateDirectoryW(name.c_str(), nullptr);
        path_ = wide_to_utf8(name);
    }
    ~WinTestFolder() {
        std::error_code ec;
        // Read-only files inside would stop remove_all.
        for (auto it = std::filesystem::recursive_directory_iterator(wide_path(path_), ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            ::SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
        std::filesystem::remove_all(wide_path(path_), ec);
    }
    WinTestFolder(const WinTestFolder&) = delete;
    WinTestFolder& operator=(const WinTestFolder&) = delete;

    const std::string& path() const { return path_; }

    // The names in a folder, sorted.
    std::vector<std::string> entries(const std::string& folder) const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(wide_path(folder), ec))
            names.push_back(wide_to_utf8(entry.path().filename().wstring()));
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string path_;
};

}  // namespace velkaro::testing
