#include "host/shell/win32/start_menu_reader_win.hpp"

#include <mutex>

#include "host/shortcuts/shortcut_commands.hpp"
#include "host/system/win_handles.hpp"

namespace velkaro {

struct StartMenuReader::Mailbox {
    std::mutex mutex;
    std::optional<Result<std::string>> answer;
};

namespace {

constexpr UINT kReadingDone = WM_APP + 1;
constexpr wchar_t kWindowClass[] = L"VelkaroStartMenuReader";

}  // namespace

StartMenuReader::StartMenuReader() : mailbox_(std::make_shared<Mailbox>()) {
    static const ATOM atom = [] {
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof window_class;
        window_class.lpfnWndProc = window_proc;
        window_class.hInstance = ::GetModuleHandleW(nullptr);
        window_class.lpszClassName = kWindowClass;
        return ::RegisterClassExW(&window_class);
    }();
    (void)atom;
    window_ = ::CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                ::GetModuleHandleW(nullptr), nullptr);
    if (window_) ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

StartMenuReader::~StartMenuReader() {
    // The reading stops before its next file, and its thread has ended (and
    // released its link objects) before the window that would get the
    // answer goes.
    worker_ = std::jthread();
    if (window_) ::DestroyWindow(window_);
}

void StartMenuReader::list(Reply reply) {
    if (window_ == nullptr) {  // nowhere to be told of the end: read here
        reply(start_menu_apps_answer());
        return;
    }
    waiting_.push_back(std::move(reply));
    if (worker_.joinable()) return;
    worker_ = std::jthread([mailbox = mailbox_, window = window_](std::stop_token stop) {
        std::optional<Result<std::string>> answer;
        {
            // The shell's link objects live in a single-threaded apartment;
            // each is made and released on this thread.
            win::ComApartment apartment(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
            answer = start_menu_apps_answer([&stop] { return stop.stop_requested(); });
        }
        {
            std::lock_guard lock(mailbox->mutex);
            mailbox->answer = std::move(answer);
        }
        ::PostMessageW(window, kReadingDone, 0, 0);
    });
}

void StartMenuReader::deliver() {
    std::optional<Result<std::string>> answer;
    {
        std::lock_guard lock(mailbox_->mutex);
        answer.swap(mailbox_->answer);
    }
    if (!answer) return;
    worker_ = std::jthread();  // it has ended, or is about to
    std::vector<Reply> replies = std::move(waiting_);
    waiting_.clear();
    for (Reply& reply : replies) reply(*answer);
}

LRESULT CALLBACK StartMenuReader::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<StartMenuReader*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == kReadingDone && self) {
        self->deliver();
        return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace velkaro
