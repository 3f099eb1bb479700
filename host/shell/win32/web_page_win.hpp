#pragma once
// The page in the main window: a WebView2 controller that shows the UI
// bundle from memory under an https origin of ours, carries the page's
// requests to the host and the host's answers and events back, and lets the
// view go nowhere else.
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "host/core/result.hpp"
#include "host/shell/win32/webview2_loader_win.hpp"

namespace velkaro {

class WebPage {
public:
    using RequestHandler = std::function<std::string(std::string_view request)>;
    // The view could not be made after the runtime was found.
    using Failure = std::function<void(std::string reason)>;

    // Finds a runtime and starts creating the view in parent; the view
    // attaches itself once the runtime has made it. Fails at once when no
    // runtime exists.
    static Result<std::unique_ptr<WebPage>> start(HWND parent, std::span<const unsigned char> bundle,
                                                  RequestHandler on_request, Failure on_failure);
    ~WebPage();

    void resize(RECT client);
    void deliver(const std::string& json);
    void focus();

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

}  // namespace velkaro
