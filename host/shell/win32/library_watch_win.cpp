/*
 * Watches a folder for changes to one file and reports them, debounced, on the thread that called
 * start. Start opens the folder for overlapped reads, makes a stop and a ready event and a message
 * window, and only then starts the reader thread. The reader waits on ReadDirectoryChangesW,
 * matches the file's name without case and posts a message to the window; the window procedure
 * restarts a timer on each message and calls changed_ when it fires. The destructor signals stop
 * and joins the reader before destroying the window the reader posts to.
 */
#include "host/shell/win32/library_watch_win.hpp"

#include <cwchar>
#include <vector>

#include "host/shell/win32/message_window_win.hpp"
#include "host/system/long_path_win.hpp"
#include "host/system/os_error.hpp"
#include "host/system/utf16_win.hpp"

namespace velkaro {
namespace {

// A private message in the WM_APP range, posted by the reader thread.
constexpr UINT kChangedMessage = WM_APP + 41;
constexpr UINT_PTR kQuietTimer = 1;

}  // namespace

LibraryWatchWin::~LibraryWatchWin() {
    if (stop_) ::SetEvent(stop_.get());
    if (reader_.joinable()) reader_.join();
    if (window_) ::DestroyWindow(window_);
}

Status LibraryWatchWin::start(const std::string& folder, const std::string& file_name, std::function<void()> changed) {
    const std::optional<std::wstring> name = utf8_to_wide(file_name);
    const std::optional<std::wstring> wide_folder = utf8_to_wide(folder);
    // Both names are checked before anything is opened or stored.
    if (!name || !wide_folder) return fail(os_error_text(ERROR_INVALID_NAME));
    file_name_ = *name;
    changed_ = std::move(changed);
    // Shared every way, so that the watch never stands in the way of a
    // program that renames or removes the folder's files.
    folder_ = win::FileHandle(::CreateFileW(extended_length_path(*wide_folder).c_str(), FILE_LIST_DIRECTORY,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
    if (!folder_) return fail(last_os_error_text());
    // Manual-reset events: stop stays set once set, and watch resets ready itself before each
    // read.
    stop_ = win::Handle(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ready_ = win::Handle(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!stop_ || !ready_) return fail(last_os_error_text());
    Result<HWND> window = create_message_window(L"VelkaroLibraryWatch", procedure, L"", this);
    if (!window) return fail(window.error());
    window_ = *window;
    // Started last, since watch uses every handle made above.
    reader_ = std::thread([this] { watch(); });
    return {};
}

void LibraryWatchWin::watch() {
    // DWORD-aligned, as the records in it must be.
    std::vector<DWORD> words(4096);
    auto* const buffer_start = reinterpret_cast<unsigned char*>(words.data());
    const DWORD buffer_size = static_cast<DWORD>(words.size() * sizeof(DWORD));
    OVERLAPPED overlapped{};
    overlapped.hEvent = ready_.get();
    for (;;) {
        ::ResetEvent(ready_.get());
        // FALSE: changes in subfolders are not reported; only names, writes and size changes are.
        if (!::ReadDirectoryChangesW(folder_.get(), buffer_start, buffer_size, FALSE,
                                     FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE,
                                     nullptr, &overlapped, nullptr))
            return;
        const HANDLE waits[] = {stop_.get(), ready_.get()};
        const DWORD woke = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        // Stop or a failed wait: the pending read is cancelled and waited for, so the system no
        // longer writes into the buffer or the OVERLAPPED once this returns.
        if (woke != WAIT_OBJECT_0 + 1) {
            ::CancelIoEx(folder_.get(), &overlapped);
            DWORD ignored = 0;
            ::GetOverlappedResult(folder_.get(), &overlapped, &ignored, TRUE);
            return;
        }
        DWORD bytes = 0;
        if (!::GetOverlappedResult(folder_.get(), &overlapped, &bytes, FALSE)) return;
        // No names (the buffer overflowed): any change may be ours.
        bool ours = bytes == 0;
        // Records are chained by NextEntryOffset and FileNameLength counts bytes: a length of 20
        // is 10 characters. The walk stops at the first match.
        for (DWORD at = 0; !ours && at < bytes;) {
            const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer_start + at);
            const std::wstring_view name(info->FileName, info->FileNameLength / sizeof(wchar_t));
            ours = name.size() == file_name_.size() &&
                   ::CompareStringOrdinal(name.data(), static_cast<int>(name.size()), file_name_.data(),
                                          static_cast<int>(file_name_.size()), TRUE) == CSTR_EQUAL;
            if (info->NextEntryOffset == 0) break;
            at += info->NextEntryOffset;
        }
        // Posted rather than called, so changed_ runs on the window's thread, never the reader's.
        if (ours) ::PostMessageW(window_, kChangedMessage, 0, 0);
    }
}

LRESULT CALLBACK LibraryWatchWin::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<LibraryWatchWin*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && message == kChangedMessage) {
        // Every change starts the quiet time again.
        ::SetTimer(window, kQuietTimer, kQuietMs, nullptr);
        return 0;
    }
    if (self && message == WM_TIMER && wparam == kQuietTimer) {
        ::KillTimer(window, kQuietTimer);
        if (self->changed_) self->changed_();
        return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace velkaro
