// The Zone.Identifier stream that Windows and browsers write beside what
// they download.
#include "host/shortcuts/download_mark.hpp"

#include <windows.h>

#include "host/system/long_path_win.hpp"
#include "host/system/utf16_win.hpp"
#include "host/system/win_handles.hpp"

namespace velkaro {

std::optional<std::string> download_origin(const std::string& path) {
    const auto wide = utf8_to_wide(path);
    if (!wide || wide->empty()) return std::nullopt;
    const std::wstring file = extended_length_path(*wide);
    // Only a file on a disk has streams; a pipe or a device would wait.
    win::FileHandle whole(::CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!whole || ::GetFileType(whole.get()) != FILE_TYPE_DISK) return std::nullopt;
    const std::wstring stream_name = file + L":Zone.Identifier";
    win::FileHandle stream(::CreateFileW(stream_name.c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!stream) {
        const DWORD error = ::GetLastError();
        // No stream, or a file system without streams (FAT, some shares).
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
            error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED)
            return std::nullopt;
        return std::string();  // there, but held or denied: a mark all the same
    }
    if (::GetFileType(stream.get()) != FILE_TYPE_DISK) return std::string();
    std::string text(kMaxDownloadMarkBytes, '\0');
    std::size_t filled = 0;
    while (filled < text.size()) {
        DWORD read = 0;
        if (!::ReadFile(stream.get(), text.data() + filled, static_cast<DWORD>(text.size() - filled), &read, nullptr))
            return std::string();
        if (read == 0) break;
        filled += read;
    }
    text.resize(filled);
    return zone_identifier_origin(text);
}

}  // namespace velkaro
