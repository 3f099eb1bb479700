#include "host/system/remove_file.hpp"

#include <windows.h>

#include "host/system/long_path_win.hpp"
#include "host/system/utf16_win.hpp"
#include "host/system/win_handles.hpp"

namespace velkaro {
namespace {

// MinGW's headers hide FILE_DISPOSITION_INFO_EX behind a version guard no
// build can meet, so its class value and flags are spelled out here.
constexpr int kFileDispositionInfoEx = 21;
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionPosixSemantics = 0x2;
constexpr DWORD kDispositionIgnoreReadOnly = 0x10;
struct DispositionInfoEx {
    DWORD flags;
};

// Deletes a file the read-only attribute protects, without touching the
// attribute: Windows 10 1809 and later.
DWORD delete_ignoring_read_only(const std::wstring& path) {
    win::FileHandle file(::CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) return ::GetLastError();
    DispositionInfoEx info{kDispositionDelete | kDispositionPosixSemantics | kDispositionIgnoreReadOnly};
    if (!::SetFileInformationByHandle(file.get(), static_cast<FILE_INFO_BY_HANDLE_CLASS>(kFileDispositionInfoEx),
                                      &info, sizeof info))
        return ::GetLastError();
    return ERROR_SUCCESS;
}

// Systems without that class (older Windows 10, Wine) answer
// ERROR_INVALID_PARAMETER; there the attribute is cleared for the delete and
// put back when the delete still fails.
DWORD delete_clearing_read_only(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return ::GetLastError();
    if (!(attributes & FILE_ATTRIBUTE_READONLY)) return ERROR_ACCESS_DENIED;
    if (!::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) return ::GetLastError();
    if (::DeleteFileW(path.c_str())) return ERROR_SUCCESS;
    const DWORD err = ::GetLastError();
    ::SetFileAttributesW(path.c_str(), attributes);
    return err;
}

}  // namespace

std::expected<void, RemoveFailure> remove_file(const std::string& path) {
    auto text = utf8_to_wide(path);
    if (!text) return std::unexpected(RemoveFailure{ERROR_NO_UNICODE_TRANSLATION, false});
    // A desktop folder deep enough puts a shortcut beyond the classic limit.
    const std::wstring wide = extended_length_path(*text);
    if (::DeleteFileW(wide.c_str())) return {};
    const DWORD err = ::GetLastError();
    if (err != ERROR_ACCESS_DENIED) return std::unexpected(RemoveFailure{static_cast<int>(err), false});
    const DWORD retry = delete_ignoring_read_only(wide);
    if (retry == ERROR_SUCCESS) return {};
    if ((retry == ERROR_INVALID_PARAMETER || retry == ERROR_NOT_SUPPORTED) &&
        delete_clearing_read_only(wide) == ERROR_SUCCESS)
        return {};
    // A failed retry reports the first refusal.
    return std::unexpected(RemoveFailure{ERROR_ACCESS_DENIED, true});
}

}  // namespace velkaro
