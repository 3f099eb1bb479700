#pragma once
// The page in the main window: a WebView2 controller that shows the UI
// bundle from memory under an https origin of ours, carries the page's
// requests to the host and the host's answers and events back, and lets the
// view go nowhere else. A web process that fails is brought back; files
// dropped over the page reach the host.
#include <oleidl.h>

#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/result.hpp"
#include "host/shell/win32/webview2_loader_win.hpp"

namespace velkaro {

struct WebPageHooks {
    // A bridge request from our page; answer takes its answer back to it,
    // at once or later (on this thread). Requests run one at a time: the
    // next waits until this one has returned.
    using Answer = std::function<void(std::string answer)>;
    std::function<void(std::string_view request, Answer answer)> on_request;
    // Files dropped over the page (paths in UTF-8).
    std::function<void(std::vector<std::string> paths)> on_drop;
    // The view could not be made after the runtime was found: the program
    // cannot go on.
    std::function<void(std::string reason)> on_failure;
    // The user gave up on a page that kept failing (the error was shown).
    std::function<void()> on_given_up;
    // Where the view goes in the parent's client area (all of it when unset).
    std::function<RECT()> view_bounds;
    // The window's own drop target. A runtime whose page cannot hand its
    // File objects over gets it on its child windows instead of its own.
    IDropTarget* window_drop_target = nullptr;
};

class WebPage {
public:
    // Finds a runtime and starts creating the view in parent; the view
    // attaches itself once the runtime has made it. Fails at once when no
    // runtime exists.
    static Result<std::unique_ptr<WebPage>> start(HWND parent, std::span<const unsigned char> bundle,
                                                  WebPageHooks hooks);
    ~WebPage();

    void resize(RECT client);
    void deliver(const std::string& json);
    void focus();
    // The window was hidden or tucked away at an edge (true), or is back in
    // sight: the runtime is told to keep little memory meanwhile.
    void set_out_of_sight(bool out_of_sight);
    // The parent window moved: the view's pop-ups (a select's list) follow.
    void parent_moved();

    WebPage(const WebPage&) = delete;
    WebPage& operator=(const WebPage&) = delete;

    struct State;

private:
    explicit WebPage(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

// The origin the bundle is served under; nothing else may be shown.
inline constexpr wchar_t kPageOrigin[] = L"https://velkaro.invalid";
// True for our page's address (the origin followed by a path) only.
bool is_own_page_address(std::wstring_view uri);
// True for the page's report of a drop: a JSON object whose "event" is
// "drop". Its files come as the message's additional objects.
bool is_page_drop_message(std::string_view json);
// The token of the page's echo of our ping ({"cmd":"pong","args":{"token":N}},
// without an id); none for anything else.
std::optional<std::uint64_t> page_echo_token(std::string_view json);
// Dev tools only when VELKARO_DEVTOOLS is "1".
bool devtools_requested();

}  // namespace velkaro
