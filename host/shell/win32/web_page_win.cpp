#include "host/shell/win32/web_page_win.hpp"

#include <shlobj.h>
#include <shlwapi.h>

#include <atomic>

#include "host/system/com_error.hpp"
#include "host/system/utf16_win.hpp"
#include "host/system/win_handles.hpp"

namespace velkaro {

using namespace webview2;

namespace {

// No remote content, no frames, images only from data: URLs; the bundle's
// script and style are inline.
constexpr wchar_t kContentSecurityPolicy[] =
    L"default-src 'none'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
    L"img-src data:; font-src 'none'; connect-src 'none'; media-src 'none'; object-src 'none'; "
    L"frame-src 'none'; child-src 'none'; worker-src 'none'; frame-ancestors 'none'; "
    L"base-uri 'none'; form-action 'none'";

// The view's own context menu only where text is edited; elsewhere the page
// decides (its tiles and tabs open menus of their own).
constexpr wchar_t kContextMenuScript[] = LR"JS(window.addEventListener('contextmenu', (event) => {
  const target = event.target;
  const editable = target instanceof Element &&
    (target.closest('input, textarea, [contenteditable=""], [contenteditable="true"]') !== null);
  if (!editable) event.preventDefault();
}, true);)JS";

// A completion or event handler calling a function; the runtime holds it by
// reference count.
template <class Interface, class A, class B>
class Handler final : public Interface {
public:
    explicit Handler(std::function<HRESULT(A, B)> fn) : fn_(std::move(fn)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (riid == IID_IUnknown) {
            *object = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(A a, B b) override { return fn_ ? fn_(a, b) : S_OK; }

private:
    ~Handler() = default;
    std::atomic<ULONG> references_{1};
    std::function<HRESULT(A, B)> fn_;
};

template <class Interface, class A, class B>
win::ComPtr<Interface> make_handler(std::function<HRESULT(A, B)> fn) {
    win::ComPtr<Interface> out;
    *out.put() = new Handler<Interface, A, B>(std::move(fn));
    return out;
}

std::wstring taken_text(LPWSTR text) {
    win::CoTaskText owned(text);
    return text ? std::wstring(text) : std::wstring();
}

Result<std::wstring> user_data_folder() {
    PWSTR raw = nullptr;
    const HRESULT hr = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &raw);
    win::CoTaskText folder(raw);
    if (FAILED(hr)) return fail(com_error_text(hr));
    std::optional<std::wstring> identifier = utf8_to_wide(kAppIdentifier);
    return std::wstring(folder.get()) + L"\\" + identifier.value_or(L"Velkaro") + L"\\WebView2";
}

}  // namespace

bool is_own_page_address(std::wstring_view uri) {
    const std::wstring_view origin(kPageOrigin);
    return uri.size() > origin.size() && uri.substr(0, origin.size()) == origin && uri[origin.size()] == L'/';
}

struct WebPage::State {
    HWND parent = nullptr;
    std::span<const unsigned char> bundle;
    RequestHandler on_request;
    Failure on_failure;
    webview2::Runtime runtime;
    win::ComPtr<ICoreWebView2Environment> environment;
    win::ComPtr<ICoreWebView2Controller> controller;
    win::ComPtr<ICoreWebView2> view;
    bool closed = false;

    void failed(const char* step, HRESULT hr) {
        if (closed) return;
        closed = true;
        if (on_failure) on_failure(std::string(step) + ": " + com_error_text(hr));
    }

    HRESULT attach(ICoreWebView2Controller* made);
    void serve(ICoreWebView2WebResourceRequestedEventArgs* args);
};

HRESULT WebPage::State::attach(ICoreWebView2Controller* made) {
    made->AddRef();
    *controller.put() = made;
    HRESULT hr = controller->get_CoreWebView2(view.put());
    if (FAILED(hr)) return hr;

    win::ComPtr<ICoreWebView2Settings> settings;
    if (FAILED(hr = view->get_Settings(settings.put()))) return hr;
    settings->put_IsWebMessageEnabled(TRUE);
    settings->put_IsStatusBarEnabled(FALSE);
    settings->put_IsZoomControlEnabled(FALSE);
    settings->put_AreHostObjectsAllowed(FALSE);
#ifdef NDEBUG
    settings->put_AreDevToolsEnabled(FALSE);
#endif
    // Our script keeps the menu in text fields; the view's default stays on
    // for those, so it is not switched off here.
    settings->put_AreDefaultContextMenusEnabled(TRUE);

    // Files dropped on the window are ours (the window's drop target), not the page's.
    win::ComPtr<ICoreWebView2Controller4> controller4;
    if (SUCCEEDED(controller->QueryInterface(kIidController4, controller4.put_void()))) {
        controller4->put_AllowExternalDrop(FALSE);
    }

    EventRegistrationToken token{};
    auto on_navigation = make_handler<ICoreWebView2NavigationStartingEventHandler>(
        std::function<HRESULT(ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*)>(
            [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
                LPWSTR raw = nullptr;
                const std::wstring uri = SUCCEEDED(args->get_Uri(&raw)) ? taken_text(raw) : std::wstring();
                // Our page and the files it generates for saving; nothing else.
                const std::wstring blob_prefix = std::wstring(L"blob:") + kPageOrigin + L"/";
                const bool own = is_own_page_address(uri) || uri.rfind(blob_prefix, 0) == 0;
                if (!own) args->put_Cancel(TRUE);
                return S_OK;
            }));
    if (FAILED(hr = view->add_NavigationStarting(on_navigation.get(), &token))) return hr;

    // No second window: left unhandled, a link with a target or window.open
    // would open a popup of the runtime's own that no navigation check sees.
    // Handled with no window given, the request opens nothing.
    auto on_new_window = make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
        std::function<HRESULT(ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*)>(
            [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
                return args->put_Handled(TRUE);
            }));
    if (FAILED(hr = view->add_NewWindowRequested(on_new_window.get(), &token))) return hr;

    auto on_message = make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
        std::function<HRESULT(ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*)>(
            [this](ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
                LPWSTR raw = nullptr;
                const std::wstring source = SUCCEEDED(args->get_Source(&raw)) ? taken_text(raw) : std::wstring();
                if (!is_own_page_address(source)) return S_OK;  // not our page: no answer at all
                raw = nullptr;
                if (FAILED(args->get_WebMessageAsJson(&raw))) return S_OK;
                const std::string request = wide_to_utf8(taken_text(raw));
                const std::string answer = on_request ? on_request(request) : std::string();
                if (std::optional<std::wstring> wide = utf8_to_wide(answer)) sender->PostWebMessageAsJson(wide->c_str());
                return S_OK;
            }));
    if (FAILED(hr = view->add_WebMessageReceived(on_message.get(), &token))) return hr;

    const std::wstring filter = std::wstring(kPageOrigin) + L"/*";
    if (FAILED(hr = view->AddWebResourceRequestedFilter(filter.c_str(), kWebResourceContextAll))) return hr;
    auto on_resource = make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
        std::function<HRESULT(ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs*)>(
            [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
                serve(args);
                return S_OK;
            }));
    if (FAILED(hr = view->add_WebResourceRequested(on_resource.get(), &token))) return hr;

    auto script_done = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
        std::function<HRESULT(HRESULT, LPCWSTR)>([](HRESULT, LPCWSTR) { return S_OK; }));
    view->AddScriptToExecuteOnDocumentCreated(kContextMenuScript, script_done.get());

    RECT client{};
    ::GetClientRect(parent, &client);
    controller->put_Bounds(client);
    controller->put_IsVisible(TRUE);
    const std::wstring start = std::wstring(kPageOrigin) + L"/index.html";
    return view->Navigate(start.c_str());
}

void WebPage::State::serve(ICoreWebView2WebResourceRequestedEventArgs* args) {
    win::ComPtr<ICoreWebView2WebResourceRequest> request;
    if (FAILED(args->get_Request(request.put()))) return;
    LPWSTR raw = nullptr;
    const std::wstring uri = SUCCEEDED(request->get_Uri(&raw)) ? taken_text(raw) : std::wstring();
    const std::wstring origin(kPageOrigin);
    std::wstring path = is_own_page_address(uri) ? uri.substr(origin.size()) : std::wstring();
    path = path.substr(0, path.find_first_of(L"?#"));

    win::ComPtr<ICoreWebView2WebResourceResponse> response;
    if (path == L"/" || path == L"/index.html") {
        // One page at one address, with its rules in the headers.
        win::ComPtr<IStream> stream;
        *stream.put() = ::SHCreateMemStream(bundle.data(), static_cast<UINT>(bundle.size()));
        if (!stream) return;
        const std::wstring headers = std::wstring(L"Content-Type: text/html; charset=utf-8\r\n") +
                                     L"Content-Security-Policy: " + kContentSecurityPolicy + L"\r\n" +
                                     L"X-Content-Type-Options: nosniff\r\nCache-Control: no-store";
        if (FAILED(environment->CreateWebResourceResponse(stream.get(), 200, L"OK", headers.c_str(),
                                                          response.put()))) {
            return;
        }
    } else if (FAILED(environment->CreateWebResourceResponse(nullptr, 404, L"Not Found", L"", response.put()))) {
        return;
    }
    args->put_Response(response.get());
}

Result<std::unique_ptr<WebPage>> WebPage::start(HWND parent, std::span<const unsigned char> bundle,
                                                RequestHandler on_request, Failure on_failure) {
    Result<webview2::Runtime> runtime = find_runtime(default_runtime_search());
    if (!runtime) return fail(runtime.error());
    Result<std::wstring> folder = user_data_folder();
    if (!folder) return fail(folder.error());

    auto state = std::make_shared<State>();
    state->parent = parent;
    state->bundle = bundle;
    state->on_request = std::move(on_request);
    state->on_failure = std::move(on_failure);
    state->runtime = std::move(*runtime);

    // The handlers hold the state weakly: a page closed meanwhile is left alone.
    std::weak_ptr<State> weak = state;
    auto on_environment = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        std::function<HRESULT(HRESULT, ICoreWebView2Environment*)>(
            [weak](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
                std::shared_ptr<State> s = weak.lock();
                if (!s || s->closed) return S_OK;
                if (FAILED(result) || environment == nullptr) {
                    s->failed("the web view's environment", FAILED(result) ? result : E_POINTER);
                    return S_OK;
                }
                environment->AddRef();
                *s->environment.put() = environment;
                auto on_controller = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                    std::function<HRESULT(HRESULT, ICoreWebView2Controller*)>(
                        [weak](HRESULT made, ICoreWebView2Controller* controller) -> HRESULT {
                            std::shared_ptr<State> s = weak.lock();
                            if (!s || s->closed) {
                                if (controller) controller->Close();
                                return S_OK;
                            }
                            if (FAILED(made) || controller == nullptr) {
                                s->failed("the web view", FAILED(made) ? made : E_POINTER);
                                return S_OK;
                            }
                            if (HRESULT hr = s->attach(controller); FAILED(hr)) s->failed("the web view", hr);
                            return S_OK;
                        }));
                const HRESULT hr = s->environment->CreateCoreWebView2Controller(s->parent, on_controller.get());
                if (FAILED(hr)) s->failed("the web view", hr);
                return S_OK;
            }));
    const HRESULT hr = create_environment(state->runtime, folder->c_str(), on_environment.get());
    if (FAILED(hr)) return fail("the web view's environment: " + com_error_text(hr));
    return std::unique_ptr<WebPage>(new WebPage(std::move(state)));
}

WebPage::~WebPage() {
    state_->closed = true;
    if (state_->controller) state_->controller->Close();
    state_->view.reset();
    state_->controller.reset();
    state_->environment.reset();
}

void WebPage::resize(RECT client) {
    if (state_->controller) state_->controller->put_Bounds(client);
}

void WebPage::deliver(const std::string& json) {
    if (!state_->view) return;  // events before the page exists have nobody to reach
    if (std::optional<std::wstring> wide = utf8_to_wide(json)) state_->view->PostWebMessageAsJson(wide->c_str());
}

void WebPage::focus() {
    if (state_->controller) state_->controller->MoveFocus(0);  // COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC
}

}  // namespace velkaro
