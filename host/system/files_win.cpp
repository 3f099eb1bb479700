#include "host/system/files.hpp"

#include <windows.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "host/system/long_path_win.hpp"
#include "host/system/os_error.hpp"
#include "host/system/utf.hpp"
#include "host/system/utf16_win.hpp"
#include "host/system/win_handles.hpp"

namespace velkaro {
namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The wide form of a path (extended-length when it is long), or the error
// for text that is no UTF-8.
Result<std::wstring> wide_path(const std::string& path) {
    auto wide = utf8_to_wide(path);
    if (!wide || wide->empty()) return fail(os_error_text(wide ? ERROR_PATH_NOT_FOUND : ERROR_NO_UNICODE_TRANSLATION));
    return extended_length_path(*wide);
}

// Where the folders a path names begin: after "C:\", after "\\?\C:\",
// after "\\server\share\", or at the start of a relative path.
std::size_t first_folder_start(const std::wstring& path) {
    std::size_t pos = 0;
    const auto separator_at = [&](std::size_t i) { return i < path.size() && is_separator(path[i]); };
    if (separator_at(0) && separator_at(1)) {
        if (path.size() >= 4 && (path[2] == L'?' || path[2] == L'.') && separator_at(3)) {
            pos = 4;  // a device path: a drive follows
        } else {
            pos = 2;  // server and share are no folders to create
            for (int part = 0; part < 2; ++part) {
                while (pos < path.size() && !is_separator(path[pos])) ++pos;
                if (pos < path.size()) ++pos;
            }
            return pos;
        }
    }
    if (path.size() >= pos + 2 && path[pos + 1] == L':') pos += 2;
    while (separator_at(pos)) ++pos;
    return pos;
}

DWORD attributes_of(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()); }

std::string parent_folder(const std::string& path) {
    const auto slash = path.find_last_of("\\/");
    if (slash == std::string::npos) return ".";
    return path.substr(0, slash + 1);
}

std::string base_name(const std::string& path) {
    const auto slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The process id a temporary's name carries ("<name>.tmp-<pid>-<n>").
std::optional<DWORD> temporary_owner(std::string_view suffix) {
    const auto dash = suffix.find('-');
    if (dash == std::string_view::npos || dash == 0) return std::nullopt;
    unsigned long value = 0;
    auto [end, ec] = std::from_chars(suffix.data(), suffix.data() + dash, value);
    if (ec != std::errc() || end != suffix.data() + dash || value == 0) return std::nullopt;
    return static_cast<DWORD>(value);
}

// Whether the process of that id may be the one that made a file at made:
// it runs and started no later. A process that started after the file is
// another program that got a dead writer's id.
bool may_have_made(DWORD pid, const FILETIME& made) {
    if (pid == ::GetCurrentProcessId()) return false;  // ours: left by an earlier process of the same id
    win::Handle process(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return ::GetLastError() == ERROR_ACCESS_DENIED;  // someone else's live process
    if (::WaitForSingleObject(process.get(), 0) != WAIT_TIMEOUT) return false;
    FILETIME started{}, ended{}, kernel{}, user{};
    if (!::GetProcessTimes(process.get(), &started, &ended, &kernel, &user)) return true;
    return ::CompareFileTime(&started, &made) <= 0;
}

}  // namespace

Result<EntryKind> entry_kind(const std::string& path) {
    auto wide = wide_path(path);
    if (!wide) return fail(wide.error());
    const DWORD attributes = attributes_of(*wide);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD err = ::GetLastError();
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return EntryKind::Missing;
        return fail(os_error_text(static_cast<int>(err)));
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::Directory;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::Other;
    return EntryKind::File;
}

Result<bool> name_taken(const std::string& path) {
    // The attributes of a link are its own, whether its target exists or not.
    Result<EntryKind> kind = entry_kind(path);
    if (!kind) return fail(kind.error());
    return *kind != EntryKind::Missing;
}

bool on_network_drive(const std::string& path) {
    // GetDriveTypeW asks the drive's root, which for a mapped drive the
    // system answers from its own table without reaching the server.
    const auto wide = utf8_to_wide(path);
    if (!wide) return false;
    const std::wstring& p = *wide;
    const bool drive = p.size() >= 2 && p[1] == L':' && ((p[0] >= L'A' && p[0] <= L'Z') || (p[0] >= L'a' && p[0] <= L'z'));
    if (!drive && p.size() >= 2 && is_separator(p[0]) && is_separator(p[1])) return true;  // a share, or a device path
    const std::wstring root = drive ? std::wstring{p[0], L':', L'\\'} : std::wstring();
    return ::GetDriveTypeW(drive ? root.c_str() : nullptr) == DRIVE_REMOTE;
}

Status create_directories(const std::string& path) {
    auto wide = wide_path(path);
    if (!wide) return fail(wide.error());
    std::size_t pos = first_folder_start(*wide);
    while (pos < wide->size()) {
        std::size_t end = pos;
        while (end < wide->size() && !is_separator((*wide)[end])) ++end;
        const std::wstring partial = wide->substr(0, end);
        pos = end + 1;
        if (end == 0 || is_separator(partial.back())) continue;
        // An existing folder is left alone, even one whose parent we may not
        // create in.
        const DWORD attributes = attributes_of(partial);
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            if (attributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            return fail(os_error_text(ERROR_DIRECTORY));
        }
        if (::CreateDirectoryW(partial.c_str(), nullptr)) continue;
        const DWORD err = ::GetLastError();
        // Made by someone else between the two calls.
        const DWORD now = attributes_of(partial);
        if (err == ERROR_ALREADY_EXISTS && now != INVALID_FILE_ATTRIBUTES && (now & FILE_ATTRIBUTE_DIRECTORY)) continue;
        return fail(os_error_text(static_cast<int>(err)));
    }
    return {};
}

Result<std::string> read_whole_file(const std::string& path, std::size_t limit) {
    auto wide = wide_path(path);
    if (!wide) return fail(wide.error());
    win::FileHandle file(::CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return fail(last_os_error_text());
    // A console, a pipe or a device would wait for input.
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) return fail(std::string("not a regular file"));
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size)) return fail(last_os_error_text());
    if (static_cast<std::uint64_t>(size.QuadPart) > limit) return fail(os_error_text(ERROR_FILE_TOO_LARGE));
    std::string content;
    content.reserve(static_cast<std::size_t>(size.QuadPart));
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return fail(last_os_error_text());
        if (got == 0) break;
        content.append(buffer, got);
        if (content.size() > limit) return fail(os_error_text(ERROR_FILE_TOO_LARGE));  // grew while read
    }
    return content;
}

Status replace_file_atomically(const std::string& path, std::string_view bytes) {
    return replace_file_atomically(path, [bytes](const ByteSink& sink) { return sink(bytes); });
}

namespace {

// A sync client, a virus scanner or an indexer holds a file it has just seen
// change for a moment, without sharing its deletion: the name can't be
// replaced while it does. Such a hold is waited out, up to 2 s in all.
bool held_by_another(DWORD err) {
    return err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION || err == ERROR_ACCESS_DENIED ||
           err == ERROR_USER_MAPPED_FILE;
}

template <class Attempt>
bool retry_while_held(Attempt attempt) {
    DWORD waited = 0;
    DWORD pause = 10;
    for (;;) {
        if (attempt()) return true;
        if (!held_by_another(::GetLastError()) || waited >= 2000) return false;
        ::Sleep(pause);
        waited += pause;
        pause = pause * 2 > 250 ? 250 : pause * 2;
    }
}

Status save_atomically(const std::string& path, const std::function<Status(const ByteSink&)>& fill, bool replace,
                       const BeforeRename& before_rename = {}) {
    static std::atomic<unsigned> counter{0};
    auto target = wide_path(path);
    if (!target) return fail(target.error());
    const std::string prefix = path + ".tmp-" + std::to_string(::GetCurrentProcessId()) + "-";
    std::wstring temp;
    std::string temp_name;
    win::FileHandle file;
    // A leftover of an earlier process with the same id may hold the next
    // name: step over it rather than fail the save. No sharing, so that a
    // sibling tidying the folder can't remove it while it is written.
    DWORD err = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 64 && !file && (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS); ++attempt) {
        unsigned n = counter++;
        if (attempt > 0)
            n += static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()) & 0xFFFFF;
        temp_name = prefix + std::to_string(n);
        auto name = wide_path(temp_name);
        if (!name) return fail(name.error());
        temp = *name;
        file = win::FileHandle(
            ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) err = ::GetLastError();
    }
    if (!file) return fail(os_error_text(static_cast<int>(err)));
    auto abandon = [&](DWORD code) {
        file.reset();
        ::DeleteFileW(temp.c_str());
        return fail(os_error_text(static_cast<int>(code)));
    };
    const ByteSink sink = [&](std::string_view piece) -> Status {
        const char* data = piece.data();
        std::size_t left = piece.size();
        while (left > 0) {
            const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
            DWORD written = 0;
            if (!::WriteFile(file.get(), data, chunk, &written, nullptr))
                return fail(os_error_text(static_cast<int>(::GetLastError())));
            data += written;
            left -= written;
        }
        return {};
    };
    if (Status filled = fill(sink); !filled) {
        file.reset();
        ::DeleteFileW(temp.c_str());
        return filled;
    }
    if (!::FlushFileBuffers(file.get())) return abandon(::GetLastError());
    if (!file.close_checked()) return abandon(::GetLastError());
    if (before_rename) {
        if (Status checked = before_rename(temp_name); !checked) {
            ::DeleteFileW(temp.c_str());
            return checked;
        }
    }
    // The write-through flag returns only once the new name is on disk.
    const DWORD how = replace ? MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH : MOVEFILE_WRITE_THROUGH;
    if (!retry_while_held([&] { return ::MoveFileExW(temp.c_str(), target->c_str(), how) != 0; }))
        return abandon(::GetLastError());
    return {};
}

}  // namespace

Status replace_file_atomically(const std::string& path, const std::function<Status(const ByteSink&)>& fill) {
    return save_atomically(path, fill, true);
}

Status replace_file_atomically(const std::string& path, const std::function<Status(const ByteSink&)>& fill,
                               const BeforeRename& before_rename) {
    return save_atomically(path, fill, true, before_rename);
}

Status create_file_atomically(const std::string& path, const std::function<Status(const ByteSink&)>& fill) {
    return save_atomically(path, fill, false);
}

Result<std::optional<FileStamp>> file_stamp(const std::string& path) {
    auto wide = wide_path(path);
    if (!wide) return fail(wide.error());
    // No access asked for, every sharing allowed: a file a sync client holds
    // open can still be told apart.
    win::FileHandle file(::CreateFileW(wide->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) {
        const DWORD err = ::GetLastError();
        if (err == ERROR_FILE_NOT_FOUND) return std::optional<FileStamp>{};
        return fail(os_error_text(static_cast<int>(err)));
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info)) return fail(last_os_error_text());
    return FileStamp{
        FileIdentity{info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow},
        (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
        static_cast<std::int64_t>((static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                  info.ftLastWriteTime.dwLowDateTime)};
}

Result<FileIdentity> file_identity(const std::string& path) {
    auto wide = wide_path(path);
    if (!wide) return fail(wide.error());
    // No access asked for: the identity of a file another process writes
    // can still be read. The link itself, not what it points to.
    win::FileHandle file(::CreateFileW(wide->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) return fail(last_os_error_text());
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info)) return fail(last_os_error_text());
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

namespace {

// Calls visit with each name that matches the pattern; a pattern that
// matches nothing is no error.
Status for_each_match(const std::string& pattern, const std::function<void(const WIN32_FIND_DATAW&)>& visit) {
    auto wide = wide_path(pattern);
    if (!wide) return fail(wide.error());
    WIN32_FIND_DATAW found{};
    win::FindHandle search(::FindFirstFileExW(wide->c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                              nullptr, 0));
    if (!search) {
        const DWORD err = ::GetLastError();
        if (err == ERROR_FILE_NOT_FOUND) return {};
        return fail(os_error_text(static_cast<int>(err)));
    }
    do {
        visit(found);
    } while (::FindNextFileW(search.get(), &found));
    return {};
}

}  // namespace

Result<std::size_t> remove_stale_temporaries(const std::string& path) {
    const std::string folder = parent_folder(path);
    const std::string prefix = base_name(path) + ".tmp-";
    std::size_t removed = 0;
    auto searched = for_each_match(folder + prefix + "*", [&](const WIN32_FIND_DATAW& found) {
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return;
        const std::string name = wide_to_utf8(found.cFileName);
        if (name.compare(0, prefix.size(), prefix) != 0) return;
        const auto owner = temporary_owner(std::string_view(name).substr(prefix.size()));
        if (!owner || may_have_made(*owner, found.ftCreationTime)) return;
        // A temporary still open for writing has no delete sharing: it stays.
        auto file = wide_path(folder + name);
        if (file && ::DeleteFileW(file->c_str())) ++removed;
    });
    if (!searched) return fail(searched.error());
    return removed;
}

Result<std::vector<FolderItem>> list_folder(const std::string& path) {
    std::vector<FolderItem> items;
    auto searched = for_each_match(join_path(path, "*"), [&](const WIN32_FIND_DATAW& found) {
        const std::wstring_view name(found.cFileName);
        if (name == L"." || name == L".." || utf::holds_unpaired_surrogate(name)) return;
        FolderItem item{wide_to_utf8(name), EntryKind::File};
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            item.kind = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? EntryKind::Other : EntryKind::Directory;
        else if (found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)
            item.kind = EntryKind::Other;
        items.push_back(std::move(item));
    });
    if (!searched) return fail(searched.error());
    return items;
}

std::string join_path(const std::string& folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    std::string out = folder;
    if (out.back() != '\\' && out.back() != '/') out.push_back('\\');
    out.append(name);
    return out;
}

Status rename_without_replacing(const std::string& from, const std::string& to) {
    auto source = wide_path(from);
    if (!source) return fail(source.error());
    auto target = wide_path(to);
    if (!target) return fail(target.error());
    // Without MOVEFILE_REPLACE_EXISTING an existing target is an error.
    if (!::MoveFileExW(source->c_str(), target->c_str(), MOVEFILE_WRITE_THROUGH)) return fail(last_os_error_text());
    return {};
}

}  // namespace velkaro
