/*
 * Lets one process per key run while later starts pass their command line and working folder to
 * it. acquire uses a named mutex to tell the first start from later ones. The first start calls
 * listen, which makes a message-only window titled with the key. A later start calls hand_over,
 * which finds that window by class and title and sends the encoded payload in WM_COPYDATA. The
 * window procedure checks and queues each payload, then posts itself kDeliver, so the receiver
 * runs after the sender has been answered.
 */
#include "host/shell/win32/single_instance_win.hpp"

#include <shellapi.h>

#include "host/shell/win32/message_window_win.hpp"
#include "host/system/os_error.hpp"

namespace velkaro {
namespace {

constexpr wchar_t kReceiverClass[] = L"VelkaroHandOver";
// Marks our payload among WM_COPYDATA messages ('VKHO').
constexpr ULONG_PTR kHandOverTag = 0x564B484F;
// Posted to the receiving window itself, so the queued hand-overs are delivered outside the
// WM_COPYDATA call.
constexpr UINT kDeliver = WM_APP + 1;
// Nothing a second start sends is this large; a bigger payload is not ours.
constexpr DWORD kMaxPayloadBytes = 1 << 20;

// "Local\" scopes the mutex to the logon session; key "abc" gives "Local\abc.instance".
std::wstring mutex_name(std::wstring_view key) { return L"Local\\" + std::wstring(key) + L".instance"; }

}  // namespace

// Writes the working folder, then each argument, each followed by one NUL, so a start with no
// arguments still gives the folder plus a NUL.
std::wstring encode_hand_over(const HandOver& data) {
    std::wstring out = data.working_folder;
    out.push_back(L'\0');
    for (const std::wstring& argument : data.arguments) {
        out += argument;
        out.push_back(L'\0');
    }
    return out;
}

// Because the last unit is a NUL, find always meets a terminator and never returns npos; "C:\w",
// NUL, "a", NUL, NUL decodes to folder "C:\w" with arguments "a" and "".
Result<HandOver> decode_hand_over(std::wstring_view payload) {
    if (payload.empty() || payload.back() != L'\0') return fail("the hand-over is not NUL-terminated");
    HandOver data;
    bool first = true;
    std::size_t start = 0;
    while (start < payload.size()) {
        const std::size_t end = payload.find(L'\0', start);
        std::wstring part(payload.substr(start, end - start));
        if (first) {
            data.working_folder = std::move(part);
            first = false;
        } else {
            data.arguments.push_back(std::move(part));
        }
        start = end + 1;
    }
    return data;
}

// GetLastError is read right after CreateMutexW because an existing mutex still yields a handle,
// and only the error marks a later start. The handle stays in the object for its whole life.
Result<std::unique_ptr<SingleInstance>> SingleInstance::acquire(std::wstring_view key) {
    win::Handle mutex(::CreateMutexW(nullptr, FALSE, mutex_name(key).c_str()));
    const DWORD error = ::GetLastError();
    if (!mutex) return fail(os_error_text(static_cast<int>(error)));
    const bool first = error != ERROR_ALREADY_EXISTS;
    return std::unique_ptr<SingleInstance>(new SingleInstance(std::wstring(key), std::move(mutex), first));
}

// Destroying the window sends WM_NCDESTROY, which clears the pointer stored in it.
SingleInstance::~SingleInstance() {
    if (window_) ::DestroyWindow(window_);
}

Status SingleInstance::listen(Receiver receiver) {
    receiver_ = std::move(receiver);
    // Passing this as the creation parameter lets window_proc find the object, and the key as
    // title is what hand_over searches for.
    Result<HWND> made = create_message_window(kReceiverClass, &SingleInstance::window_proc, key_.c_str(), this);
    if (!made) return fail(made.error());
    window_ = *made;
    return {};
}

LRESULT CALLBACK SingleInstance::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Stores the object pointer from the creation parameter; messages arriving before WM_NCCREATE
    // find none and go to the default procedure.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<SingleInstance*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
    switch (message) {
        case WM_COPYDATA: {
            const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
            // Rejects a payload with another tag, one over the size cap, an odd byte count that
            // cannot be whole wchar_t units, or a non-empty size without data; FALSE tells the
            // sender it was not taken.
            if (copy == nullptr || copy->dwData != kHandOverTag || copy->cbData > kMaxPayloadBytes ||
                copy->cbData % sizeof(wchar_t) != 0 || (copy->cbData > 0 && copy->lpData == nullptr)) {
                return FALSE;
            }
            Result<HandOver> data = decode_hand_over(
                std::wstring_view(static_cast<const wchar_t*>(copy->lpData), copy->cbData / sizeof(wchar_t)));
            if (!data) return FALSE;
            // The sender waits inside SendMessage: answer now, act later.
            self->pending_.push_back(std::move(*data));
            ::PostMessageW(window, kDeliver, 0, 0);
            // TRUE is the answer hand_over waits for.
            return TRUE;
        }
        case kDeliver: {
            // The queue is moved out before any receiver runs, so a hand-over queued meanwhile
            // lands in the fresh vector and is delivered by its own kDeliver; clear leaves that
            // vector known to be empty.
            std::vector<HandOver> pending = std::move(self->pending_);
            self->pending_.clear();
            for (HandOver& data : pending) {
                if (self->receiver_) self->receiver_(std::move(data));
            }
            return 0;
        }
        case WM_NCDESTROY:
            ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            // Cleared so the destructor does not destroy a window that is already gone.
            self->window_ = nullptr;
            break;
        default:
            break;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

// Retries because the receiving window may not exist yet while the running instance is still
// starting.
Status SingleInstance::hand_over(const HandOver& data, unsigned timeout_ms) const {
    const std::wstring payload = encode_hand_over(data);
    COPYDATASTRUCT copy{};
    copy.dwData = kHandOverTag;
    copy.cbData = static_cast<DWORD>(payload.size() * sizeof(wchar_t));
    copy.lpData = const_cast<wchar_t*>(payload.data());
    const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
    for (;;) {
        HWND receiver = ::FindWindowExW(HWND_MESSAGE, nullptr, kReceiverClass, key_.c_str());
        if (receiver) {
            // The running instance is about to bring its window to the front:
            // let it, since this start is what the user just asked for.
            DWORD process = 0;
            ::GetWindowThreadProcessId(receiver, &process);
            if (process != 0) ::AllowSetForegroundWindow(process);
            DWORD_PTR answer = 0;
            // SMTO_ABORTIFHUNG gives up at once on a hung receiver, but each try can still wait up
            // to timeout_ms, so the whole call may outlast timeout_ms.
            if (::SendMessageTimeoutW(receiver, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy),
                                      SMTO_ABORTIFHUNG | SMTO_BLOCK, timeout_ms, &answer) &&
                answer == TRUE) {
                return {};
            }
        }
        // With 5000 ms and no window found, it looks again every 50 ms until the deadline has
        // passed.
        if (::GetTickCount64() >= deadline) return fail("the running instance did not answer");
        ::Sleep(50);
    }
}

HandOver current_process_hand_over() {
    HandOver data;
    int count = 0;
    LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    const win::LocalText owned(arguments);
    // Starts at 1 to leave out argv[0], the program's own path.
    for (int i = 1; arguments != nullptr && i < count; ++i) data.arguments.emplace_back(arguments[i]);
    // The first call returns the length with the terminator: for "C:\w" it returns 5, and the
    // second call writes 4 characters and returns 4. If the folder grew between the calls, written
    // is not below length and the folder is left empty.
    const DWORD length = ::GetCurrentDirectoryW(0, nullptr);
    if (length > 0) {
        std::wstring folder(length, L'\0');
        const DWORD written = ::GetCurrentDirectoryW(length, folder.data());
        folder.resize(written < length ? written : 0);
        data.working_folder = std::move(folder);
    }
    return data;
}

}  // namespace velkaro
