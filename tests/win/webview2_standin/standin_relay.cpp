#include "standin_relay.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

namespace velkaro::standin {
namespace {

constexpr UINT kLineMessage = WM_APP + 1;
constexpr UINT kCallMessage = WM_APP + 2;
constexpr wchar_t kWindowClass[] = L"VelkaroWebView2StandinRelay";

struct Relay {
    std::mutex send_mutex;
    SOCKET socket = INVALID_SOCKET;
    HWND window = nullptr;
    std::function<void(std::string)> on_line;
    // Events and completions waiting for the program's running handler to
    // return (receiving thread only).
    std::deque<std::function<void()>> held;
    bool delivering = false;
};

Relay& relay() {
    static Relay* instance = new Relay();  // lives until the process ends, like the reader thread
    return *instance;
}

HMODULE this_module() {
    HMODULE module = nullptr;
    // Pinned: the program may free the runtime DLL while the reader thread
    // still waits for the harness inside it.
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                         reinterpret_cast<LPCWSTR>(&relay), &module);
    return module;
}

// The real runtime raises one event at a time and none while a handler of
// the program still runs: a handler that runs a loop of its own (a dialog)
// sees nothing more from the runtime until it has returned. What comes
// meanwhile is held and delivered in order afterwards.
void deliver(std::function<void()> event) {
    Relay& r = relay();
    r.held.push_back(std::move(event));
    if (r.delivering) return;
    r.delivering = true;
    while (!r.held.empty()) {
        std::function<void()> next = std::move(r.held.front());
        r.held.pop_front();
        if (next) next();
    }
    r.delivering = false;
}

LRESULT CALLBACK relay_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kLineMessage) {
        std::string* line = reinterpret_cast<std::string*>(lparam);
        std::string text = std::move(*line);
        delete line;
        deliver([text = std::move(text)]() mutable {
            if (relay().on_line) relay().on_line(std::move(text));
        });
        return 0;
    }
    if (message == kCallMessage) {
        auto* fn = reinterpret_cast<std::function<void()>*>(lparam);
        std::function<void()> call = std::move(*fn);
        delete fn;
        deliver(std::move(call));
        return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

void read_lines(SOCKET socket, HWND window) {
    std::string pending;
    char buffer[16384];
    for (;;) {
        const int got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0) return;
        pending.append(buffer, static_cast<std::size_t>(got));
        std::size_t start = 0;
        for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
            auto* line = new std::string(pending, start, end - start);
            if (!line->empty() && line->back() == '\r') line->pop_back();
            if (line->empty() || !::PostMessageW(window, kLineMessage, 0, reinterpret_cast<LPARAM>(line))) delete line;
        }
        pending.erase(0, start);
    }
}

bool parse_address(const char* text, sockaddr_in& address) {
    if (text == nullptr) return false;
    const std::string value(text);
    const std::size_t colon = value.rfind(':');
    if (colon == std::string::npos) return false;
    const int port = std::atoi(value.c_str() + colon + 1);
    if (port <= 0 || port > 65535) return false;
    address = {};
    address.sin_family = AF_INET;
    address.sin_port = ::htons(static_cast<u_short>(port));
    return ::inet_pton(AF_INET, value.substr(0, colon).c_str(), &address.sin_addr) == 1;
}

}  // namespace

bool relay_connect(std::function<void(std::string line)> on_line, std::string& reason) {
    Relay& r = relay();
    r.on_line = std::move(on_line);
    if (r.window == nullptr) {
        // Made first: even a failed start completes later, from the loop.
        HMODULE module = this_module();
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof window_class;
        window_class.lpfnWndProc = relay_window_proc;
        window_class.hInstance = module;
        window_class.lpszClassName = kWindowClass;
        ::RegisterClassExW(&window_class);
        r.window = ::CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, nullptr);
    }
    if (r.socket != INVALID_SOCKET) return true;  // a later environment shares the line

    sockaddr_in address{};
    if (!parse_address(std::getenv("VELKARO_WV2_STANDIN"), address)) {
        reason = "VELKARO_WV2_STANDIN does not name 127.0.0.1:PORT";
        return false;
    }
    WSADATA data{};
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        reason = "WSAStartup failed";
        return false;
    }
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET || ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (s != INVALID_SOCKET) ::closesocket(s);
        reason = "nobody listens at VELKARO_WV2_STANDIN";
        return false;
    }
    if (r.window == nullptr) {
        ::closesocket(s);
        reason = "no window for the relay";
        return false;
    }
    r.socket = s;
    std::thread(read_lines, s, r.window).detach();
    return true;
}

void relay_send(const std::string& json) {
    Relay& r = relay();
    std::lock_guard lock(r.send_mutex);
    if (r.socket == INVALID_SOCKET) return;
    const std::string line = json + "\n";
    std::size_t sent = 0;
    while (sent < line.size()) {
        const int n = ::send(r.socket, line.data() + sent, static_cast<int>(line.size() - sent), 0);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

void relay_post(std::function<void()> fn) {
    Relay& r = relay();
    auto* call = new std::function<void()>(std::move(fn));
    if (r.window == nullptr || !::PostMessageW(r.window, kCallMessage, 0, reinterpret_cast<LPARAM>(call))) {
        (*call)();  // nobody to post to: complete at once
        delete call;
    }
}

}  // namespace velkaro::standin
