/*
 * Turns a long wide path into its full extended-length form via GetFullPathNameW, prefixing drive
 * paths and server shares differently.
 */
#include "host/system/long_path_win.hpp"

#include <windows.h>

namespace velkaro {

std::wstring extended_length_path(const std::wstring& path) {
    // CreateDirectoryW's limit (MAX_PATH less room for an 8.3 name) is the
    // lowest of the classic limits.
    constexpr std::size_t kClassicLimit = MAX_PATH - 12;
    if (path.size() < kClassicLimit) return path;
    if (path.rfind(L"\\\\?\\", 0) == 0 || path.rfind(L"\\\\.\\", 0) == 0) return path;

    const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return path;
    std::wstring full(needed, L'\0');
    const DWORD written = ::GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    // A count of needed or more means the buffer was too small; the path is then returned
    // unchanged.
    if (written == 0 || written >= needed) return path;
    full.resize(written);

    if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
    // \\server\share\x becomes \\?\UNC\server\share\x: the two leading separators give way to the
    // UNC prefix.
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return full;
}

}  // namespace velkaro
