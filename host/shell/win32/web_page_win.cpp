#include "host/shell/win32/web_page_win.hpp"

#include <shlobj.h>
#include <shlwapi.h>

#include <rapidjson/document.h>

#include <atomic>
#include <deque>
#include <functional>

#include "host/bridge/json_out.hpp"
#include "host/shell/unresponsive_page.hpp"
#include "host/shell/win32/app_mode_win.hpp"
#include "host/shell/win32/page_download_win.hpp"
#include "host/shell/win32/save_chooser_win.hpp"
#include "host/system/com_error.hpp"
#include "host/system/data_folder.hpp"
#include "host/system/environment.hpp"
#include "host/system/utf16_win.hpp"
#include "host/system/win_handles.hpp"
#include "i18n/host/catalog.hpp"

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
// reference count, and asks it for its own interface before it uses it.
template <class Interface, class A, class B>
class Handler final : public Interface {
public:
    explicit Handler(std::function<HRESULT(A, B)> fn) : fn_(std::move(fn)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (riid == IID_IUnknown || riid == Interface::kIid) {
            *object = static_cast<Interface*>(this);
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
    return win::adopt<Interface>(new Handler<Interface, A, B>(std::move(fn)));
}

template <class I>
win::ComPtr<I> query(IUnknown* object, const IID& iid) {
    win::ComPtr<I> out;
    if (object == nullptr || FAILED(object->QueryInterface(iid, out.put_void()))) out.reset();
    return out;
}

std::wstring taken_text(LPWSTR text) {
    win::CoTaskText owned(text);
    return text ? std::wstring(text) : std::wstring();
}

Result<std::wstring> user_data_folder() {
    // A portable copy keeps the web view's data beside its state file.
    Result<std::optional<std::string>> portable = running_portable_data_folder();
    if (!portable) return fail(portable.error());
    if (*portable) {
        std::optional<std::wstring> folder = utf8_to_wide(**portable);
        if (!folder) return fail(com_error_text(HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION)));
        return *folder + L"\\WebView2";
    }
    PWSTR raw = nullptr;
    const HRESULT hr = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &raw);
    win::CoTaskText folder(raw);
    if (FAILED(hr)) return fail(com_error_text(hr));
    std::optional<std::wstring> identifier = utf8_to_wide(kAppIdentifier);
    return std::wstring(folder.get()) + L"\\" + identifier.value_or(L"Velkaro") + L"\\WebView2";
}

// Work for later on the page's thread, from its message loop: what must not
// run inside one of the runtime's callbacks (a dialog, a new controller).
class Deferred {
public:
    Deferred() {
        static const ATOM atom = [] {
            WNDCLASSEXW window_class{};
            window_class.cbSize = sizeof window_class;
            window_class.lpfnWndProc = window_proc;
            window_class.hInstance = ::GetModuleHandleW(nullptr);
            window_class.lpszClassName = L"VelkaroPageDeferred";
            return ::RegisterClassExW(&window_class);
        }();
        (void)atom;
        window_ = ::CreateWindowExW(0, L"VelkaroPageDeferred", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    ::GetModuleHandleW(nullptr), nullptr);
        if (window_) ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~Deferred() {
        if (window_) ::DestroyWindow(window_);
    }
    Deferred(const Deferred&) = delete;
    Deferred& operator=(const Deferred&) = delete;

    void post(std::function<void()> fn) {
        queue_.push_back(std::move(fn));
        if (window_) ::PostMessageW(window_, WM_APP, 0, 0);
    }
    // fn after ms, in place of what was set to come before.
    void post_after(UINT ms, std::function<void()> fn) {
        timed_ = std::move(fn);
        if (window_) ::SetTimer(window_, kTimer, ms, nullptr);
    }

private:
    static constexpr UINT_PTR kTimer = 1;

    static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        auto* self = reinterpret_cast<Deferred*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == WM_APP && self && !self->queue_.empty()) {
            std::function<void()> fn = std::move(self->queue_.front());
            self->queue_.pop_front();
            fn();  // may destroy self: nothing of it is touched afterwards
            return 0;
        }
        if (message == WM_TIMER && wparam == kTimer && self) {
            ::KillTimer(window, kTimer);
            std::function<void()> fn = std::move(self->timed_);
            self->timed_ = nullptr;
            if (fn) fn();  // may destroy self, as above
            return 0;
        }
        return ::DefWindowProcW(window, message, wparam, lparam);
    }

    HWND window_ = nullptr;
    std::deque<std::function<void()>> queue_;
    std::function<void()> timed_;
};

// The page's ping answered: {"cmd":"pong","args":{"token":N}}, a message
// without an id that gets no answer.
std::optional<std::uint64_t> echo_token(const rapidjson::Document& doc) {
    auto cmd = doc.FindMember("cmd");
    auto args = doc.FindMember("args");
    if (cmd == doc.MemberEnd() || !cmd->value.IsString() || std::string_view(cmd->value.GetString()) != "pong" ||
        doc.HasMember("id") || args == doc.MemberEnd() || !args->value.IsObject()) {
        return std::nullopt;
    }
    auto token = args->value.FindMember("token");
    if (token == args->value.MemberEnd() || !token->value.IsUint64()) return std::nullopt;
    return token->value.GetUint64();
}

}  // namespace

bool is_own_page_address(std::wstring_view uri) {
    const std::wstring_view origin(kPageOrigin);
    return uri.size() > origin.size() && uri.substr(0, origin.size()) == origin && uri[origin.size()] == L'/';
}

bool is_page_drop_message(std::string_view json) {
    rapidjson::Document doc;
    doc.Parse(json.data(), json.size());
    if (doc.HasParseError() || !doc.IsObject()) return false;
    auto event = doc.FindMember("event");
    return event != doc.MemberEnd() && event->value.IsString() && std::string_view(event->value.GetString()) == "drop";
}

std::optional<std::uint64_t> page_echo_token(std::string_view json) {
    // Only small messages can be one; a request is never parsed twice at length.
    if (json.size() > 128) return std::nullopt;
    rapidjson::Document doc;
    doc.Parse(json.data(), json.size());
    if (doc.HasParseError() || !doc.IsObject()) return std::nullopt;
    return echo_token(doc);
}

bool devtools_requested() { return environment_variable("VELKARO_DEVTOOLS").value_or("") == "1"; }

struct WebPage::State : std::enable_shared_from_this<State> {
    HWND parent = nullptr;
    std::span<const unsigned char> bundle;
    WebPageHooks hooks;
    webview2::Runtime runtime;
    std::vector<webview2::Runtime> retired_runtimes;
    std::wstring data_folder;
    win::ComPtr<ICoreWebView2Environment> environment;
    win::ComPtr<ICoreWebView2Controller> controller;
    win::ComPtr<ICoreWebView2> view;
    Deferred later;
    bool closed = false;
    bool ever_attached = false;
    // The page hands dropped File objects over (else our target takes drops);
    // known from the page's first message, whose arguments tell.
    bool files_from_page = false;
    std::vector<HWND> drop_windows;
    bool page_spoke = false;  // since the view was attached
    // Our page has spoken since the last time it was brought back: a
    // failure before that is a failure in a row.
    bool healthy = true;
    UnresponsivePage unresponsive;
    // The window is hidden or tucked away at an edge: the view keeps little.
    bool out_of_sight = false;
    // A retry box is open or waiting to be.
    bool asking = false;
    // Counts the views attached: an answer for a view that has gone is dropped
    // (its successor's ids start again).
    std::uint64_t generation = 0;
    // Our work that may run a loop of its own (a request, the Save dialog,
    // the retry box), from our loop, one at a time and in order: what comes
    // while one runs, also from inside its loop, waits until it has ended.
    // A job dropped unrun (the page closed) gives up what it holds.
    using Job = std::move_only_function<void(State&)>;
    std::deque<Job> jobs;
    bool running_job = false;

    // Set while start() runs: a runtime that fails before it returns has
    // start() report the failure instead of the hook.
    bool starting = false;
    std::string early_failure;

    void failed(const char* step, HRESULT hr) {
        if (closed) return;
        closed = true;
        std::string reason = std::string(step) + ": " + com_error_text(hr);
        if (starting) {
            early_failure = std::move(reason);
            return;
        }
        // Told from our loop: the failure shows a message box, which must
        // not hold the runtime's callback.
        later.post([weak = weak_from_this(), reason = std::move(reason)]() mutable {
            std::shared_ptr<State> s = weak.lock();
            if (s && s->hooks.on_failure) s->hooks.on_failure(std::move(reason));
        });
    }

    HRESULT create();
    void creation_failed(const char* step, HRESULT hr);
    HRESULT attach(ICoreWebView2Controller* made);
    void detach();
    void recreate();
    // Shows the error (a catalogue text) and offers to try again, once the
    // jobs before it have run.
    void ask_retry(std::string message);
    void offer_retry(const std::string& message);
    void add_job(Job job);
    void run_jobs();
    void ask_for_echo();
    void echo_awaited();
    void process_failed(int kind);
    void take_drops(bool page_hands_files_over);
    void save_download(ICoreWebView2DownloadStartingEventArgs* args);
    void apply_memory_level();
    void take_over_drops();
    void on_message(ICoreWebView2WebMessageReceivedEventArgs* args);
    void take_request(std::string request);
    void answer(const std::string& request, std::uint64_t for_generation);
    void serve(ICoreWebView2WebResourceRequestedEventArgs* args);
};

HRESULT WebPage::State::create() {
    // The handlers hold the state weakly: a page closed meanwhile is left alone.
    std::weak_ptr<State> weak = weak_from_this();
    auto on_environment = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        std::function<HRESULT(HRESULT, ICoreWebView2Environment*)>(
            [weak](HRESULT result, ICoreWebView2Environment* made) -> HRESULT {
                std::shared_ptr<State> s = weak.lock();
                if (!s || s->closed) return S_OK;
                if (FAILED(result) || made == nullptr) {
                    s->creation_failed("the web view's environment", FAILED(result) ? result : E_POINTER);
                    return S_OK;
                }
                s->environment = win::share(made);
                auto on_controller = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                    std::function<HRESULT(HRESULT, ICoreWebView2Controller*)>(
                        [weak](HRESULT made_hr, ICoreWebView2Controller* controller) -> HRESULT {
                            std::shared_ptr<State> s = weak.lock();
                            if (!s || s->closed) {
                                if (controller) controller->Close();
                                return S_OK;
                            }
                            if (FAILED(made_hr) || controller == nullptr) {
                                s->creation_failed("the web view", FAILED(made_hr) ? made_hr : E_POINTER);
                                return S_OK;
                            }
                            if (HRESULT hr = s->attach(controller); FAILED(hr)) s->creation_failed("the web view", hr);
                            return S_OK;
                        }));
                const HRESULT hr = s->environment->CreateCoreWebView2Controller(s->parent, on_controller.get());
                if (FAILED(hr)) s->creation_failed("the web view", hr);
                return S_OK;
            }));
    return create_environment(runtime, data_folder.c_str(), on_environment.get());
}

void WebPage::State::creation_failed(const char* step, HRESULT hr) {
    if (!ever_attached) {
        failed(step, hr);  // the first start: the program cannot go on without its page
        return;
    }
    ask_retry(localize_with("err.page_failed", com_error_text(hr)));
}

HRESULT WebPage::State::attach(ICoreWebView2Controller* made) {
    controller = win::share(made);
    page_spoke = false;
    ++generation;
    unresponsive.restarted();
    HRESULT hr = controller->get_CoreWebView2(view.put());
    if (FAILED(hr)) return hr;

    win::ComPtr<ICoreWebView2Settings> settings;
    if (FAILED(hr = view->get_Settings(settings.put()))) return hr;
    settings->put_IsWebMessageEnabled(TRUE);
    // The page has dialogs of its own; alert() and confirm() show nothing.
    settings->put_AreDefaultScriptDialogsEnabled(FALSE);
    settings->put_IsStatusBarEnabled(FALSE);
    settings->put_IsZoomControlEnabled(FALSE);
    settings->put_AreHostObjectsAllowed(FALSE);
    // Only on request: a user has no use for them, whatever the build.
    settings->put_AreDevToolsEnabled(devtools_requested() ? TRUE : FALSE);
    // Our script keeps the menu in text fields; the view's default stays on
    // for those, so it is not switched off here.
    settings->put_AreDefaultContextMenusEnabled(TRUE);
    // Reload, print, find and zoom keys would leave our page or show the
    // browser's own boxes; editing keys stay.
    if (auto settings3 = query<ICoreWebView2Settings3>(settings.get(), kIidSettings3)) {
        settings3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
    }
    // No browser prompt to save a password or fill a form in.
    if (auto settings4 = query<ICoreWebView2Settings4>(settings.get(), kIidSettings4)) {
        settings4->put_IsPasswordAutosaveEnabled(FALSE);
        settings4->put_IsGeneralAutofillEnabled(FALSE);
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
    // Frames, which the policy refuses already, go nowhere but our pages either.
    auto on_frame_navigation = make_handler<ICoreWebView2NavigationStartingEventHandler>(
        std::function<HRESULT(ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*)>(
            [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
                LPWSTR raw = nullptr;
                const std::wstring uri = SUCCEEDED(args->get_Uri(&raw)) ? taken_text(raw) : std::wstring();
                if (!is_own_page_address(uri)) args->put_Cancel(TRUE);
                return S_OK;
            }));
    if (FAILED(hr = view->add_FrameNavigationStarting(on_frame_navigation.get(), &token))) return hr;

    // No second window: left unhandled, a link with a target or window.open
    // would open a popup of the runtime's own that no navigation check sees.
    // Handled with no window given, the request opens nothing.
    auto on_new_window = make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
        std::function<HRESULT(ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*)>(
            [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
                return args->put_Handled(TRUE);
            }));
    if (FAILED(hr = view->add_NewWindowRequested(on_new_window.get(), &token))) return hr;

    // The page needs no camera, location, notifications or clipboard
    // reading; denied, the user never sees the browser's prompt.
    auto on_permission = make_handler<ICoreWebView2PermissionRequestedEventHandler>(
        std::function<HRESULT(ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs*)>(
            [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) -> HRESULT {
                return args->put_State(kPermissionDeny);
            }));
    if (FAILED(hr = view->add_PermissionRequested(on_permission.get(), &token))) return hr;

    std::weak_ptr<State> weak = weak_from_this();
    // A file the page generates (an export) is saved where the user says,
    // without the runtime's download bubble.
    if (auto view4 = query<ICoreWebView2_4>(view.get(), kIidWebView4)) {
        auto on_download = make_handler<ICoreWebView2DownloadStartingEventHandler>(
            std::function<HRESULT(ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs*)>(
                [weak](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) -> HRESULT {
                    std::shared_ptr<State> s = weak.lock();
                    if (!s) return args->put_Cancel(TRUE);
                    s->save_download(args);
                    return S_OK;
                }));
        if (FAILED(hr = view4->add_DownloadStarting(on_download.get(), &token))) return hr;
    }
    apply_memory_level();

    auto on_process_failed = make_handler<ICoreWebView2ProcessFailedEventHandler>(
        std::function<HRESULT(ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*)>(
            [weak](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) -> HRESULT {
                int kind = -1;
                if (FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
                if (std::shared_ptr<State> s = weak.lock()) s->process_failed(kind);
                return S_OK;
            }));
    if (FAILED(hr = view->add_ProcessFailed(on_process_failed.get(), &token))) return hr;

    auto on_message = make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
        std::function<HRESULT(ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*)>(
            [weak](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
                if (std::shared_ptr<State> s = weak.lock()) s->on_message(args);
                return S_OK;
            }));
    if (FAILED(hr = view->add_WebMessageReceived(on_message.get(), &token))) return hr;

    const std::wstring filter = std::wstring(kPageOrigin) + L"/*";
    if (FAILED(hr = view->AddWebResourceRequestedFilter(filter.c_str(), kWebResourceContextAll))) return hr;
    auto on_resource = make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
        std::function<HRESULT(ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs*)>(
            [weak](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
                if (std::shared_ptr<State> s = weak.lock()) s->serve(args);
                return S_OK;
            }));
    if (FAILED(hr = view->add_WebResourceRequested(on_resource.get(), &token))) return hr;

    auto script_done = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
        std::function<HRESULT(HRESULT, LPCWSTR)>([](HRESULT, LPCWSTR) { return S_OK; }));
    view->AddScriptToExecuteOnDocumentCreated(kContextMenuScript, script_done.get());

    RECT bounds{};
    if (hooks.view_bounds) {
        bounds = hooks.view_bounds();
    } else {
        ::GetClientRect(parent, &bounds);
    }
    controller->put_Bounds(bounds);
    // The view's fill until the page paints: the page's own ground.
    if (auto controller2 = query<ICoreWebView2Controller2>(controller.get(), kIidController2)) {
        const GroundColour ground = page_ground(system_apps_dark());
        controller2->put_DefaultBackgroundColor(CoreWebView2Colour{0xff, ground.red, ground.green, ground.blue});
    }
    controller->put_IsVisible(TRUE);
    // The window may have taken the focus before there was a view to pass it to.
    controller->MoveFocus(kMoveFocusProgrammatic);
    ever_attached = true;
    const std::wstring start = std::wstring(kPageOrigin) + L"/index.html";
    return view->Navigate(start.c_str());
}

void WebPage::State::detach() {
    for (HWND window : drop_windows) {
        if (::IsWindow(window)) ::RevokeDragDrop(window);
    }
    drop_windows.clear();
    if (controller) controller->Close();
    view.reset();
    controller.reset();
    environment.reset();
}

void WebPage::State::recreate() {
    if (closed) return;
    detach();
    // An update may have replaced the version found before. The old one
    // stays loaded: its threads may still be winding down.
    Result<webview2::Runtime> found = find_runtime(default_runtime_search());
    if (!found) {
        ask_retry(localize_with("err.page_failed", found.error()));
        return;
    }
    retired_runtimes.push_back(std::move(runtime));
    runtime = std::move(*found);
    if (const HRESULT hr = create(); FAILED(hr)) creation_failed("the web view's environment", hr);
}

void WebPage::State::ask_retry(std::string message) {
    if (closed || asking) return;
    asking = true;
    add_job([message = std::move(message)](State& s) { s.offer_retry(message); });
}

void WebPage::State::offer_retry(const std::string& message) {
    const std::wstring text = utf8_to_wide(message).value_or(L"Velkaro");
    const std::wstring title = utf8_to_wide(kProductName).value_or(L"Velkaro");
    const int choice = ::MessageBoxW(parent, text.c_str(), title.c_str(), MB_RETRYCANCEL | MB_ICONERROR);
    asking = false;
    if (closed) return;
    if (choice == IDRETRY) {
        recreate();
    } else if (hooks.on_given_up) {
        hooks.on_given_up();
    }
}

void WebPage::State::process_failed(int kind) {
    if (kind == kRenderProcessUnresponsive) {
        // Busy is not failed: no error, no failure in a row; the page is
        // asked for a sign of life and loaded again only without one.
        switch (unresponsive.reported(::GetTickCount64())) {
            case UnresponsivePage::Step::ask:
                ask_for_echo();
                break;
            case UnresponsivePage::Step::reload:
                if (view) view->Reload();
                break;
            case UnresponsivePage::Step::wait:
                break;
        }
        return;
    }
    // Helper processes (GPU, utilities) and frames the runtime restarts by
    // itself; our page has no frames.
    if (kind != kBrowserProcessExited && kind != kRenderProcessExited) return;
    unresponsive.restarted();
    std::weak_ptr<State> weak = weak_from_this();
    if (!healthy) {
        // Brought back once already and failed again before the page spoke.
        ask_retry(localize("err.page_stopped"));
        return;
    }
    healthy = false;
    if (kind == kBrowserProcessExited) {
        // Every view of that browser process is gone: a new environment.
        later.post([weak] {
            if (std::shared_ptr<State> s = weak.lock()) s->recreate();
        });
    } else if (view) {
        view->Reload();
    }
}

void WebPage::State::ask_for_echo() {
    if (!view) return;
    const std::string ping = "{\"event\":\"ping\",\"token\":" + std::to_string(unresponsive.token()) + "}";
    if (std::optional<std::wstring> wide = utf8_to_wide(ping)) view->PostWebMessageAsJson(wide->c_str());
    later.post_after(static_cast<UINT>(kPageEchoWaitMs), [weak = weak_from_this()] {
        if (std::shared_ptr<State> s = weak.lock()) s->echo_awaited();
    });
}

void WebPage::State::echo_awaited() {
    if (closed) return;
    if (unresponsive.waited(::GetTickCount64()) == UnresponsivePage::Step::reload && view) view->Reload();
}

void WebPage::State::save_download(ICoreWebView2DownloadStartingEventArgs* args) {
    // The Save dialog runs a loop of its own: it opens from ours, and the
    // runtime waits for the deferral meanwhile.
    std::optional<PendingDownload> pending = PendingDownload::take(args);
    if (!pending) return;
    add_job([download = std::move(*pending), for_generation = generation](State& s) mutable {
        if (s.generation != for_generation) return;  // its page has gone: saved nowhere
        Result<std::optional<std::wstring>> chosen = choose_save_path(s.parent, download.suggested_name());
        if (!chosen) {
            // Saved nowhere, and the page says why.
            download.cancel();
            if (s.view) {
                const std::string told = "{\"event\":\"download\",\"kind\":\"failed\",\"error\":" +
                                         json_string(localize_with("err.save_dialog", chosen.error())) + "}";
                if (std::optional<std::wstring> wide = utf8_to_wide(told)) s.view->PostWebMessageAsJson(wide->c_str());
            }
        } else if (*chosen) {
            download.save_to(**chosen);
        } else {
            download.cancel();  // the user cancelled
        }
    });
}

void WebPage::State::apply_memory_level() {
    if (auto view19 = query<ICoreWebView2_19>(view.get(), kIidWebView19)) {
        view19->put_MemoryUsageTargetLevel(out_of_sight ? kMemoryUsageLow : kMemoryUsageNormal);
    }
}

void WebPage::State::take_drops(bool page_hands_files_over) {
    // The runtime's own drop target covers the whole client area. Where its
    // messages carry objects, the page hands the dropped File objects over
    // (external drops allowed, so the page sees the drag); else our window's
    // target goes on the runtime's windows, which exist now that the page
    // has loaded.
    files_from_page = page_hands_files_over;
    if (!files_from_page) {
        take_over_drops();
        return;
    }
    if (auto controller4 = query<ICoreWebView2Controller4>(controller.get(), kIidController4)) {
        controller4->put_AllowExternalDrop(TRUE);
    }
}

void WebPage::State::take_over_drops() {
    if (hooks.window_drop_target == nullptr || parent == nullptr) return;
    // Every window the runtime made in ours: it registers its own target on
    // them, and the innermost target under the pointer gets the drag.
    ::EnumChildWindows(
        parent,
        [](HWND child, LPARAM data) -> BOOL {
            auto* self = reinterpret_cast<State*>(data);
            for (HWND known : self->drop_windows) {
                if (known == child) return TRUE;
            }
            ::RevokeDragDrop(child);
            if (SUCCEEDED(::RegisterDragDrop(child, self->hooks.window_drop_target))) {
                self->drop_windows.push_back(child);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(this));
}

// The paths of the File objects among a message's additional objects.
static std::vector<std::string> dropped_files(ICoreWebView2WebMessageReceivedEventArgs2* args) {
    std::vector<std::string> paths;
    win::ComPtr<ICoreWebView2ObjectCollectionView> objects;
    UINT32 count = 0;
    if (FAILED(args->get_AdditionalObjects(objects.put())) || !objects || FAILED(objects->get_Count(&count))) {
        return paths;
    }
    for (UINT32 i = 0; i < count; ++i) {
        win::ComPtr<IUnknown> item;
        if (FAILED(objects->GetValueAtIndex(i, item.put())) || !item) continue;  // null or undefined
        auto file = query<ICoreWebView2File>(item.get(), kIidFile);
        LPWSTR raw = nullptr;
        if (!file || FAILED(file->get_Path(&raw))) continue;
        const std::wstring path = taken_text(raw);
        if (!path.empty()) paths.push_back(wide_to_utf8(path));
    }
    return paths;
}

static std::size_t additional_object_count(ICoreWebView2WebMessageReceivedEventArgs2* args) {
    win::ComPtr<ICoreWebView2ObjectCollectionView> objects;
    UINT32 count = 0;
    if (FAILED(args->get_AdditionalObjects(objects.put())) || !objects || FAILED(objects->get_Count(&count))) return 0;
    return count;
}

void WebPage::State::on_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
    LPWSTR raw = nullptr;
    const std::wstring source = SUCCEEDED(args->get_Source(&raw)) ? taken_text(raw) : std::wstring();
    if (!is_own_page_address(source)) return;  // not our page: no answer at all
    healthy = true;
    win::ComPtr<ICoreWebView2WebMessageReceivedEventArgs2> with_objects =
        query<ICoreWebView2WebMessageReceivedEventArgs2>(args, kIidWebMessageReceivedEventArgs2);
    if (!page_spoke) {
        page_spoke = true;
        take_drops(static_cast<bool>(with_objects));
    }
    if (!files_from_page) with_objects.reset();
    raw = nullptr;
    if (FAILED(args->get_WebMessageAsJson(&raw))) return;
    std::string message = wide_to_utf8(taken_text(raw));

    if (std::optional<std::uint64_t> token = page_echo_token(message)) {
        // Taken at once, not queued: the page is alive even while a dialog of ours is open.
        unresponsive.echoed(*token);
        return;
    }
    if (is_page_drop_message(message)) {
        // Without the page's files the window's target reports drops itself.
        if (with_objects && hooks.on_drop) hooks.on_drop(dropped_files(with_objects.get()));
        return;
    }
    // Objects handed over belong to a drop only; never to a request.
    if (with_objects && additional_object_count(with_objects.get()) > 0) return;
    take_request(std::move(message));
}

void WebPage::State::take_request(std::string request) {
    // The runtime holds all its other callbacks until this one returns, and a
    // command may wait (a file chooser, a system task) with a loop of its
    // own: the request is taken now and answered from our loop.
    add_job([request = std::move(request), for_generation = generation](State& s) {
        s.answer(request, for_generation);
    });
}

void WebPage::State::answer(const std::string& request, std::uint64_t for_generation) {
    if (!hooks.on_request) return;
    hooks.on_request(request, [weak = weak_from_this(), for_generation](std::string answer) {
        std::shared_ptr<State> s = weak.lock();
        // The page went meanwhile: its successor asks again.
        if (!s || s->closed || !s->view || s->generation != for_generation) return;
        if (std::optional<std::wstring> wide = utf8_to_wide(answer)) s->view->PostWebMessageAsJson(wide->c_str());
    });
}

void WebPage::State::add_job(Job job) {
    jobs.push_back(std::move(job));
    later.post([weak = weak_from_this()] {
        if (std::shared_ptr<State> s = weak.lock()) s->run_jobs();
    });
}

void WebPage::State::run_jobs() {
    // Called again from inside a job's own loop (a dialog's): that job has
    // not ended, so the next one waits.
    if (running_job) return;
    running_job = true;
    // Keeps the state alive while a job runs (it may close the page).
    std::shared_ptr<State> self = shared_from_this();
    while (!jobs.empty() && !closed) {
        Job next = std::move(jobs.front());
        jobs.pop_front();
        next(*this);
    }
    if (closed) jobs.clear();
    running_job = false;
}

void WebPage::State::serve(ICoreWebView2WebResourceRequestedEventArgs* args) {
    win::ComPtr<ICoreWebView2WebResourceRequest> request;
    if (FAILED(args->get_Request(request.put()))) return;
    LPWSTR raw = nullptr;
    const std::wstring uri = SUCCEEDED(request->get_Uri(&raw)) ? taken_text(raw) : std::wstring();
    const std::wstring origin(kPageOrigin);
    std::wstring path = is_own_page_address(uri) ? uri.substr(origin.size()) : std::wstring();
    path = path.substr(0, path.find_first_of(L"?#"));

    if (!environment) return;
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
                                                WebPageHooks hooks) {
    Result<webview2::Runtime> runtime = find_runtime(default_runtime_search());
    if (!runtime) return fail(runtime.error());
    Result<std::wstring> folder = user_data_folder();
    if (!folder) return fail(folder.error());

    auto state = std::make_shared<State>();
    state->parent = parent;
    state->bundle = bundle;
    state->hooks = std::move(hooks);
    state->runtime = std::move(*runtime);
    state->data_folder = std::move(*folder);
    state->starting = true;
    const HRESULT hr = state->create();
    state->starting = false;
    if (FAILED(hr)) return fail("the web view's environment: " + com_error_text(hr));
    if (!state->early_failure.empty()) return fail(state->early_failure);
    return std::unique_ptr<WebPage>(new WebPage(std::move(state)));
}

WebPage::~WebPage() {
    state_->closed = true;
    state_->detach();
    // What waited for its turn gives up now (a download is cancelled); a
    // job still running gives up when it ends.
    if (!state_->running_job) state_->jobs.clear();
}

void WebPage::resize(RECT client) {
    if (state_->controller) state_->controller->put_Bounds(client);
}

void WebPage::deliver(const std::string& json) {
    if (!state_->view) return;  // events before the page exists have nobody to reach
    if (std::optional<std::wstring> wide = utf8_to_wide(json)) state_->view->PostWebMessageAsJson(wide->c_str());
}

void WebPage::focus() {
    if (state_->controller) state_->controller->MoveFocus(kMoveFocusProgrammatic);
}

void WebPage::set_out_of_sight(bool out_of_sight) {
    if (state_->out_of_sight == out_of_sight) return;
    state_->out_of_sight = out_of_sight;
    if (state_->view) state_->apply_memory_level();
}

void WebPage::parent_moved() {
    if (state_->controller) state_->controller->NotifyParentWindowPositionChanged();
}

}  // namespace velkaro
