// A WebView2 runtime for tests: the environment, controller, web view,
// settings and event-argument objects velkaro.exe uses, built on our own
// declarations, relaying every call and event to a test harness over the
// line in standin_relay.cpp (PROTOCOL.md describes the messages). The harness
// shows the page in a real browser; this DLL only carries the conversation.
//
// One DLL exports both entry points: copied beside the program as
// WebView2Loader.dll, or into a runtime folder as EmbeddedBrowserWebView.dll.
//
// VELKARO_WV2_STANDIN_LEGACY=1 makes it a runtime from before messages with
// additional objects: the web view does not answer ICoreWebView2_18, message
// arguments have no additional objects, and the controller covers the
// parent with a child window that has a drop target of its own.
#include <windows.h>

#include <ole2.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <rapidjson/document.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "host/bridge/json_writer.hpp"
#include "host/shell/win32/webview2_api_win.hpp"
#include "host/shortcuts/icon_pipeline.hpp"
#include "host/system/utf16_win.hpp"
#include "host/system/win_handles.hpp"
#include "standin_relay.hpp"

namespace velkaro::standin {
namespace {

using namespace webview2;

// Our own response objects answer this id, so that a response handed back
// by the program can be read again. {5f1a3c2e-7b1d-4d0e-9a51-6c3e2b7d9f10}
constexpr IID kIidStandinResponse = {0x5f1a3c2e, 0x7b1d, 0x4d0e, {0x9a, 0x51, 0x6c, 0x3e, 0x2b, 0x7d, 0x9f, 0x10}};

// On only when the variable is set and its first character is '1', so "1" and "10" turn a switch
// on while "0", "true" or an empty value leave it off.
bool switched_on(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] == '1';
}
// Read anew at each use, so the legacy behaviour follows the environment variable wherever it is
// decided: the controller's drop target, the web message arguments, the hello message and
// answers_view18.
bool legacy_mode() { return switched_on("VELKARO_WV2_STANDIN_LEGACY"); }
// Whether the web view answers ICoreWebView2_18, which came with the release
// after messages with objects became stable: as the runtime's age says,
// unless VELKARO_WV2_STANDIN_VIEW18 says otherwise ("1" or "0"), for a
// runtime that has the one without the other.
bool answers_view18() {
    // A set, non-empty VELKARO_WV2_STANDIN_VIEW18 wins: "1" answers and any other first character
    // refuses. Unset or empty falls back to the runtime's age. For example, LEGACY=1 with VIEW18=1
    // gives a legacy runtime that still answers _18.
    const char* value = std::getenv("VELKARO_WV2_STANDIN_VIEW18");
    if (value != nullptr && value[0] != '\0') return value[0] == '1';
    return !legacy_mode();
}
// ICoreWebView2_18 {7a626017-28be-49b2-b865-3ba2b3522d90}; none of its methods is called.
constexpr IID kIidWebView18 = {0x7a626017, 0x28be, 0x49b2, {0xb8, 0x65, 0x3b, 0xa2, 0xb3, 0x52, 0x2d, 0x90}};
// Checked in create_environment after the hello message is sent, so the harness sees the
// connection before the environment stalls.
bool stall_mode() { return switched_on("VELKARO_WV2_STANDIN_STALL"); }

// A null string from the program becomes empty text, not an error.
std::string utf8(const wchar_t* text) { return text ? wide_to_utf8(text) : std::string(); }
// Text that does not convert from UTF-8 becomes an empty wide string, so a bad field from the
// harness reads as if it were absent.
std::wstring wide(const std::string& text) { return utf8_to_wide(text).value_or(std::wstring()); }

// Hands a string back the COM way, as a CoTaskMemAlloc copy that the caller owns and frees with
// CoTaskMemFree. The byte count includes the terminator, and memcpy copies it from c_str. For
// example, L"abc" takes (3 + 1) * 2 = 8 bytes.
HRESULT co_task_copy(const std::wstring& text, LPWSTR* out) {
    if (out == nullptr) return E_POINTER;
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    *out = static_cast<LPWSTR>(::CoTaskMemAlloc(bytes));
    if (*out == nullptr) return E_OUTOFMEMORY;
    std::memcpy(*out, text.c_str(), bytes);
    return S_OK;
}

// Every message to the harness is one JSON object. fn writes its members between the braces, and
// the finished text goes out as one relay line.
template <class Fn>
void send(Fn&& fn) {
    relay_send(write_json([&](JsonWriter& w) {
        w.StartObject();
        fn(w);
        w.EndObject();
    }));
}

// Relays a boolean call. For example, send_flag("setting", "name", "IsZoomControlEnabled", TRUE)
// sends {"t":"setting","name":"IsZoomControlEnabled","value":true}. Any non-zero BOOL counts as
// true.
void send_flag(const char* type, const char* key, const char* name, BOOL value) {
    send([&](JsonWriter& w) {
        w.Key("t");
        w.String(type);
        w.Key(key);
        w.String(name);
        w.Key("value");
        w.Bool(value != FALSE);
    });
}

// Notices about what happened inside the runtime, shaped {"t":"event","name":...}, for the harness
// to check against.
void send_event(const char* name) {
    send([&](JsonWriter& w) {
        w.Key("t");
        w.String("event");
        w.Key("name");
        w.String(name);
    });
}

// VELKARO_WV2_STANDIN_NO_SAVE_DIALOG=1: the system's Save dialog cannot be
// made in this process (a policy, a broken shell), as its class object of
// ours says. A class object registered in the apartment comes before the
// registry's, on Windows as under Wine.
class RefusingClassFactory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = iid == IID_IUnknown || iid == IID_IClassFactory ? static_cast<IClassFactory*>(this) : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    // The factory is a function-level static, so the counts are fixed values and Release never
    // deletes it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // static: lives as long as the process
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // Every request for the dialog fails with E_ACCESSDENIED and is reported, so the harness can
    // see that the program tried to open it.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID, void** out) override {
        if (out) *out = nullptr;
        send_event("SaveDialogRefused");
        return E_ACCESSDENIED;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

// Registers the refusing factory at most once per process. registered stays true after a success,
// while a failed registration is reported and tried again on the next environment.
void refuse_save_dialog_if_asked() {
    static bool registered = false;
    if (registered || !switched_on("VELKARO_WV2_STANDIN_NO_SAVE_DIALOG")) return;
    static RefusingClassFactory factory;
    DWORD cookie = 0;
    // REGCLS_MULTIPLEUSE lets the one factory answer every later request for CLSID_FileSaveDialog,
    // not just the first.
    registered = SUCCEEDED(::CoRegisterClassObject(CLSID_FileSaveDialog, &factory, CLSCTX_INPROC_SERVER,
                                                   REGCLS_MULTIPLEUSE, &cookie));
    if (!registered) send_event("SaveDialogRefusalNotRegistered");
}

// ---- COM object plumbing ----------------------------------------------------

// Reference counting and QueryInterface over the ids an object answers.
template <class Primary>
class Object : public Primary {
public:
    // IUnknown is answered for every object, and any other id only through find. A class that does
    // not override find answers IID_IUnknown alone. A successful answer adds a reference, as COM
    // requires; a refusal leaves *out null.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = iid == IID_IUnknown ? static_cast<IUnknown*>(this) : find(iid);
        if (*out == nullptr) return E_NOINTERFACE;
        this->AddRef();
        return S_OK;
    }
    // Atomic, so AddRef and Release called from different threads do not lose counts.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // Deleting at zero is why the destructor is protected: these objects end only through
        // Release, never through delete or on the stack.
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~Object() = default;
    // Each class overrides this to map the ids it answers to the matching base pointer. The
    // default answers none.
    virtual void* find(REFIID) { return nullptr; }

private:
    // Starts at 1: the creator owns the first reference, which make hands to adopt without another
    // AddRef.
    std::atomic<ULONG> references_{1};
};

// Creates an object and wraps the reference it was born with, so its count is 1 and drops to 0
// when the last ComPtr holding it goes.
template <class T, class... Args>
win::ComPtr<T> make(Args&&... args) {
    return win::adopt(new T(std::forward<Args>(args)...));
}

// The runtime asks every handler it is given for the handler's own
// interface before it keeps or calls it, and fails the call when the
// handler refuses (COM's rule; the installed runtime's entry point does so).
template <class Handler>
HRESULT take_handler(Handler* handler, win::ComPtr<Handler>& out) {
    // A null handler is rejected before anything is sent to the harness.
    if (handler == nullptr) return E_INVALIDARG;
    void* asked = nullptr;
    if (FAILED(handler->QueryInterface(Handler::kIid, &asked)) || asked == nullptr) {
        send_event("HandlerRefusedItsInterface");
        return E_NOINTERFACE;
    }
    // The reference added by QueryInterface is the one kept, so adopt takes it without adding
    // another. The caller's own reference is left untouched.
    out = win::adopt(static_cast<Handler*>(asked));
    return S_OK;
}

// Handlers of one event, called in the order they were added.
template <class Handler>
class HandlerList {
public:
    // Keeps the handler and gives it a token. Ids start at 1 and grow per list, so the third
    // handler added to one event gets 3. The token pointer is optional, and a handler that refuses
    // its interface is not added.
    HRESULT add(Handler* handler, EventRegistrationToken* token) {
        win::ComPtr<Handler> taken;
        if (HRESULT hr = take_handler(handler, taken); FAILED(hr)) return hr;
        const std::int64_t id = ++next_;
        entries_.emplace_back(id, std::move(taken));
        if (token) token->value = id;
        return S_OK;
    }
    bool empty() const { return entries_.empty(); }
    template <class Sender, class Args>
    void raise(Sender* sender, Args* args) {
        // Copies the list and adds a reference to each handler first. A handler added during the
        // calls therefore waits for the next raise, and none is freed while it runs even if the
        // list changes.
        std::vector<Handler*> now;
        for (auto& entry : entries_) {
            entry.second->AddRef();
            now.push_back(entry.second.get());
        }
        for (Handler* h : now) {
            // The handlers' results are ignored: every one is called, even after an earlier one
            // fails.
            h->Invoke(sender, args);
            h->Release();
        }
    }

private:
    std::int64_t next_ = 0;
    std::vector<std::pair<std::int64_t, win::ComPtr<Handler>>> entries_;
};

// ---- event arguments ----------------------------------------------------------

class NavigationStartingArgs final : public Object<ICoreWebView2NavigationStartingEventArgs> {
public:
    // Cancel starts false and keeps whatever the last handler put, so later handlers can overwrite
    // an earlier handler's choice.
    explicit NavigationStartingArgs(std::wstring uri) : uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return co_task_copy(uri_, uri); }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
        cancel_ = cancel != FALSE;
        return S_OK;
    }
    bool cancel() const { return cancel_; }

private:
    std::wstring uri_;
    bool cancel_ = false;
};

class NewWindowRequestedArgs final : public Object<ICoreWebView2NewWindowRequestedEventArgs> {
public:
    // Handled starts false; the harness only learns the value the last handler put.
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
        handled_ = handled != FALSE;
        return S_OK;
    }
    bool handled() const { return handled_; }

private:
    bool handled_ = false;
};

// A file carried by a web message; the program reads its path back as a CoTaskMem string.
class File final : public Object<ICoreWebView2File> {
public:
    explicit File(std::wstring path) : path_(std::move(path)) {}
    HRESULT STDMETHODCALLTYPE get_Path(LPWSTR* path) override { return co_task_copy(path_, path); }

protected:
    // Answers kIidFile, so the program can ask a collection item for the file interface.
    void* find(REFIID iid) override { return iid == kIidFile ? static_cast<ICoreWebView2File*>(this) : nullptr; }

private:
    std::wstring path_;
};

class ObjectCollection final : public Object<ICoreWebView2ObjectCollectionView> {
public:
    // Makes one File per path, in the harness's order, each owned by the collection through its
    // first reference.
    explicit ObjectCollection(const std::vector<std::wstring>& paths) {
        for (const std::wstring& path : paths) items_.push_back(make<File>(path));
    }
    HRESULT STDMETHODCALLTYPE get_Count(UINT32* count) override {
        if (count == nullptr) return E_POINTER;
        *count = static_cast<UINT32>(items_.size());
        return S_OK;
    }
    // Indexes run from 0 to Count - 1: with two files, index 2 fails with E_INVALIDARG. The item
    // returned carries a reference of the caller's own.
    HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index, IUnknown** value) override {
        if (value == nullptr) return E_POINTER;
        if (index >= items_.size()) return E_INVALIDARG;
        *value = items_[index].get();
        (*value)->AddRef();
        return S_OK;
    }

protected:
    void* find(REFIID iid) override {
        return iid == kIidObjectCollectionView ? static_cast<ICoreWebView2ObjectCollectionView*>(this) : nullptr;
    }

private:
    std::vector<win::ComPtr<File>> items_;
};

class WebMessageArgs final : public Object<ICoreWebView2WebMessageReceivedEventArgs2> {
public:
    WebMessageArgs(std::wstring source, std::wstring json, bool with_objects, std::vector<std::wstring> files)
        : source_(std::move(source)), json_(std::move(json)), with_objects_(with_objects), files_(std::move(files)) {}
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override { return co_task_copy(source_, source); }
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override { return co_task_copy(json_, json); }
    // Builds a new collection on each call from the same paths. Its first reference becomes the
    // caller's, and with no files its Count is 0.
    HRESULT STDMETHODCALLTYPE get_AdditionalObjects(ICoreWebView2ObjectCollectionView** objects) override {
        if (objects == nullptr) return E_POINTER;
        *objects = new ObjectCollection(files_);
        return S_OK;
    }

protected:
    void* find(REFIID iid) override {
        // The _2 interface is answered only when the runtime knows messages with objects. In
        // legacy mode, QueryInterface for it fails, so the program cannot reach
        // get_AdditionalObjects at all.
        if (iid == kIidWebMessageReceivedEventArgs2 && with_objects_) {
            return static_cast<ICoreWebView2WebMessageReceivedEventArgs2*>(this);
        }
        return nullptr;
    }

private:
    std::wstring source_, json_;
    bool with_objects_;
    std::vector<std::wstring> files_;
};

class Request final : public Object<ICoreWebView2WebResourceRequest> {
public:
    Request(std::wstring uri, std::wstring method) : uri_(std::move(uri)), method_(std::move(method)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return co_task_copy(uri_, uri); }
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override { return co_task_copy(method_, method); }

private:
    std::wstring uri_, method_;
};

class Response final : public Object<ICoreWebView2WebResourceResponse> {
public:
    // Shares the program's stream rather than copying it, so the body is read only when the
    // harness is answered. A null reason and headers already arrive here as empty strings.
    Response(IStream* content, int status, std::wstring reason, std::wstring headers)
        : content_(win::share(content)), status_(status), reason_(std::move(reason)), headers_(std::move(headers)) {}

    // The whole content from its start; the stream is the program's.
    std::vector<std::uint8_t> body() const {
        std::vector<std::uint8_t> bytes;
        if (!content_) return bytes;
        // Rewinds first, so the bytes are read from offset 0 whatever the stream's position after
        // the program wrote it. The Seek result is not checked.
        LARGE_INTEGER zero{};
        content_->Seek(zero, STREAM_SEEK_SET, nullptr);
        std::uint8_t buffer[8192];
        // Reads in 8 KB chunks until a failure or an empty read. For example, a 20000-byte stream
        // gives 8192, 8192 and 3616 bytes, then 0 and stops. A failed read keeps the bytes read
        // before it.
        for (;;) {
            ULONG got = 0;
            const HRESULT hr = content_->Read(buffer, sizeof buffer, &got);
            if (FAILED(hr) || got == 0) break;
            bytes.insert(bytes.end(), buffer, buffer + got);
        }
        return bytes;
    }
    int status() const { return status_; }
    const std::wstring& reason() const { return reason_; }
    const std::wstring& headers() const { return headers_; }

protected:
    // Returns the Response itself rather than an interface pointer, so put_Response can recover
    // the concrete object and its status, headers and stream.
    void* find(REFIID iid) override { return iid == kIidStandinResponse ? this : nullptr; }

private:
    win::ComPtr<IStream> content_;
    int status_;
    std::wstring reason_, headers_;
};

class WebResourceRequestedArgs final : public Object<ICoreWebView2WebResourceRequestedEventArgs> {
public:
    // The request is made once and handed out with a fresh reference on each get_Request.
    WebResourceRequestedArgs(std::wstring uri, std::wstring method)
        : request_(make<Request>(std::move(uri), std::move(method))) {}
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
        if (request == nullptr) return E_POINTER;
        *request = request_.get();
        (*request)->AddRef();
        return S_OK;
    }
    // Null clears any earlier response. Any other response must be one made by
    // Environment::CreateWebResourceResponse; anything else fails with E_INVALIDARG and leaves no
    // response. The last successful put wins.
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
        response_.reset();
        if (response == nullptr) return S_OK;
        Response* ours = nullptr;
        if (FAILED(response->QueryInterface(kIidStandinResponse, reinterpret_cast<void**>(&ours)))) return E_INVALIDARG;
        // QueryInterface already added the reference this pointer keeps.
        response_ = win::adopt(ours);
        return S_OK;
    }
    Response* response() const { return response_.get(); }

private:
    win::ComPtr<Request> request_;
    win::ComPtr<Response> response_;
};

class PermissionRequestedArgs final : public Object<ICoreWebView2PermissionRequestedEventArgs> {
public:
    // Any int is accepted and relayed as it is. The last handler's value reaches the harness, or
    // kPermissionDefault when no handler set one.
    HRESULT STDMETHODCALLTYPE put_State(int state) override {
        state_ = state;
        return S_OK;
    }
    int state() const { return state_; }

private:
    int state_ = kPermissionDefault;
};

class ProcessFailedArgs final : public Object<ICoreWebView2ProcessFailedEventArgs> {
public:
    // kind is whatever the harness sent, or 0 when the message had none.
    explicit ProcessFailedArgs(int kind) : kind_(kind) {}
    HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(int* kind) override {
        if (kind == nullptr) return E_POINTER;
        *kind = kind_;
        return S_OK;
    }

private:
    int kind_;
};

// ---- settings, web view, controller, environment -------------------------------

class Settings final : public Object<ICoreWebView2Settings4> {
public:
// Defines one relaying put_ per setting, each sending {"t":"setting","name":"<name>","value":bool}
// and always succeeding. The static_assert only lets the macro take the semicolon written after
// each use.
#define VELKARO_STANDIN_SETTING(name)                                  \
    HRESULT STDMETHODCALLTYPE put_##name(BOOL value) override {        \
        send_flag("setting", "name", #name, value);                    \
        return S_OK;                                                   \
    }                                                                  \
    static_assert(true)
    VELKARO_STANDIN_SETTING(IsWebMessageEnabled);
    VELKARO_STANDIN_SETTING(AreDefaultScriptDialogsEnabled);
    VELKARO_STANDIN_SETTING(IsStatusBarEnabled);
    VELKARO_STANDIN_SETTING(AreDevToolsEnabled);
    VELKARO_STANDIN_SETTING(AreDefaultContextMenusEnabled);
    VELKARO_STANDIN_SETTING(AreHostObjectsAllowed);
    VELKARO_STANDIN_SETTING(IsZoomControlEnabled);
    VELKARO_STANDIN_SETTING(AreBrowserAcceleratorKeysEnabled);
    VELKARO_STANDIN_SETTING(IsPasswordAutosaveEnabled);
    VELKARO_STANDIN_SETTING(IsGeneralAutofillEnabled);
#undef VELKARO_STANDIN_SETTING

protected:
    void* find(REFIID iid) override {
        // Answers the Settings3 and Settings4 ids with the same object, so the program reaches the
        // newer setters through QueryInterface on what get_Settings returned.
        if (iid == kIidSettings3 || iid == kIidSettings4) return static_cast<ICoreWebView2Settings4*>(this);
        return nullptr;
    }
};

// A deferral: the runtime waits for Complete before it acts on the event,
// for good when it never comes. One let go without it is reported.
class Deferral final : public Object<ICoreWebView2Deferral> {
public:
    explicit Deferral(std::function<void()> done) : done_(std::move(done)) {}
    HRESULT STDMETHODCALLTYPE Complete() override {
        // Only the first call counts. done_ is emptied before it runs, so a second Complete, even
        // one made from inside done, gets E_UNEXPECTED instead of deciding twice.
        if (!done_) return E_UNEXPECTED;  // completed once already
        std::function<void()> done = std::move(done_);
        done_ = nullptr;
        done();
        return S_OK;
    }

protected:
    // done_ still set here means the last reference went without Complete. The decision it held is
    // then never made, and the harness is told.
    ~Deferral() override {
        if (done_) send_event("DeferralReleasedUncompleted");
    }

private:
    std::function<void()> done_;
};

class DownloadStartingArgs final : public Object<ICoreWebView2DownloadStartingEventArgs> {
public:
    DownloadStartingArgs(std::wstring path, std::function<void(DownloadStartingArgs*)> decided)
        : path_(std::move(path)), decided_(std::move(decided)) {}
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
        cancel_ = cancel != FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) override { return co_task_copy(path_, path); }
    HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR path) override {
        if (path == nullptr) return E_INVALIDARG;
        path_ = path;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
        handled_ = handled != FALSE;
        return S_OK;
    }
    // Each deferral holds a reference to these arguments through its callable, so they stay alive
    // until it completes or is released. For example, one deferral taken during the handlers makes
    // deferrals_ 1.
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        if (deferral == nullptr) return E_POINTER;
        ++deferrals_;
        win::ComPtr<DownloadStartingArgs> self = win::share(this);
        // The shared_ptr lets the callable be copied while every copy shares the one reference to
        // the arguments.
        auto kept = std::make_shared<win::ComPtr<DownloadStartingArgs>>(std::move(self));
        *deferral = new Deferral([kept] { (*kept)->settle(); });
        return S_OK;
    }
    // After the handlers returned, and after each deferral completed: the
    // decision is made once none is outstanding.
    void settle() {
        // Never goes below zero, so an extra settle cannot wrap the count.
        if (deferrals_ > 0) --deferrals_;
        // decided_ is cleared before it runs, so the decision is made at most once even if settle
        // is reached again.
        if (deferrals_ == 0 && decided_) {
            auto decided = std::move(decided_);
            decided_ = nullptr;
            decided(this);
        }
    }
    // Counts the handler phase itself as one outstanding deferral and then settles it. With no
    // deferral taken, the count goes 0, 1, 0 and decides at once. With one taken and not yet
    // completed, it goes 1, 2, 1 and waits for Complete to bring it to 0.
    void handlers_returned() {
        ++deferrals_;
        settle();
    }
    bool cancel() const { return cancel_; }
    bool handled() const { return handled_; }
    const std::wstring& path() const { return path_; }

private:
    std::wstring path_;
    std::function<void(DownloadStartingArgs*)> decided_;
    int deferrals_ = 0;
    bool cancel_ = false;
    bool handled_ = false;
};

// True when uri matches a filter whose only wildcard is '*'.
bool matches(const std::wstring& filter, const std::wstring& uri) {
    // A greedy match that backtracks to the last '*': on a mismatch, the star swallows one more
    // character of uri and matching resumes after it. For example, "*.js" matches "a/b.js", but
    // against "a.jsx" the trailing x is never consumed, so it fails. Other characters compare
    // exactly, case included.
    std::size_t f = 0, u = 0, star = std::wstring::npos, resume = 0;
    while (u < uri.size()) {
        if (f < filter.size() && filter[f] == L'*') {
            star = f++;
            resume = u;
        } else if (f < filter.size() && filter[f] == uri[u]) {
            ++f;
            ++u;
        } else if (star != std::wstring::npos) {
            f = star + 1;
            u = ++resume;
        } else {
            return false;
        }
    }
    while (f < filter.size() && filter[f] == L'*') ++f;
    // An empty uri skips the loop, so it matches only an empty filter or one made of stars.
    return f == filter.size();
}

class WebView final : public Object<ICoreWebView2_19> {
public:
    // The settings object is made once per view, and get_Settings hands out that same one each
    // time.
    WebView() : settings_(make<Settings>()) {}

    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
        if (settings == nullptr) return E_POINTER;
        *settings = settings_.get();
        (*settings)->AddRef();
        return S_OK;
    }
    // Only relayed. Navigation events come back later as harness messages, not from this call.
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
        send([&](JsonWriter& w) {
            w.Key("t");
            w.String("navigate");
            w.Key("uri");
            w.String(utf8(uri));
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                     EventRegistrationToken* token) override {
        return navigation_starting_.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                                                      EventRegistrationToken* token) override {
        return permission_requested_.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                          EventRegistrationToken* token) override {
        return frame_navigation_starting_.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler,
                                                   EventRegistrationToken* token) override {
        return download_starting_.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE put_MemoryUsageTargetLevel(int level) override {
        // Only the two known levels are accepted; any other value fails without a message.
        if (level != kMemoryUsageNormal && level != kMemoryUsageLow) return E_INVALIDARG;
        send([&](JsonWriter& w) {
            w.Key("t");
            w.String("viewCall");
            w.Key("name");
            w.String("put_MemoryUsageTargetLevel");
            w.Key("value");
            w.Int(level);
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                                EventRegistrationToken* token) override {
        return process_failed_.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
        // Relayed before the handler is checked, so the harness has the script even when the call
        // then fails for a refusing handler.
        send([&](JsonWriter& w) {
            w.Key("t");
            w.String("addScript");
            w.Key("script");
            w.String(utf8(script));
        });
        if (handler) {
            win::ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> later;
            if (HRESULT hr = take_handler(handler, later); FAILED(hr)) return hr;
            // Ids count per view from 1 as text, so the first script gets L"1".
            const std::wstring id = std::to_wstring(++scripts_);
            // The completion runs later through relay_post, never inside this call. The shared_ptr
            // keeps the handler alive until then.
            relay_post([later = std::make_shared<decltype(later)>(std::move(later)), id] {
                (*later)->Invoke(S_OK, id.c_str());
            });
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reload() override {
        send([](JsonWriter& w) {
            w.Key("t");
            w.String("reload");
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
        send([&](JsonWriter& w) {
            w.Key("t");
            w.String("postMessage");
            w.Key("json");
            w.String(utf8(json));
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
        return web_message_received_.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
        return new_window_requested_.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                       EventRegistrationToken* token) override {
        return web_resource_requested_.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, WebResourceContext context) override {
        if (uri == nullptr) return E_INVALIDARG;
        // Filters accumulate, duplicates included. The context is relayed but plays no part in
        // matching.
        filters_.emplace_back(uri);
        send([&](JsonWriter& w) {
            w.Key("t");
            w.String("filter");
            w.Key("uri");
            w.String(utf8(uri));
            w.Key("context");
            w.Int(static_cast<int>(context));
        });
        return S_OK;
    }

    // The harness's events, on the controller's thread.
    bool navigation_starting(const std::wstring& uri) {
        // Each of these builds fresh arguments, raises them to every handler in order and reads
        // back the final choice. With no handler the defaults stand: no cancel, not handled,
        // kPermissionDefault.
        auto args = make<NavigationStartingArgs>(uri);
        navigation_starting_.raise(this, args.get());
        return args->cancel();
    }
    bool new_window_requested() {
        auto args = make<NewWindowRequestedArgs>();
        new_window_requested_.raise(this, args.get());
        return args->handled();
    }
    bool frame_navigation_starting(const std::wstring& uri) {
        auto args = make<NavigationStartingArgs>(uri);
        frame_navigation_starting_.raise(this, args.get());
        return args->cancel();
    }
    // decided runs once the handlers have returned and every deferral they
    // took has completed.
    void download_starting(const std::wstring& path, std::function<void(DownloadStartingArgs*)> decided) {
        auto args = make<DownloadStartingArgs>(path, std::move(decided));
        download_starting_.raise(this, args.get());
        // Ends the handler phase. With no handler, or no deferral outstanding, decided runs here
        // with cancel and handled false and the harness's path.
        args->handlers_returned();
    }
    int permission_requested() {
        auto args = make<PermissionRequestedArgs>();
        permission_requested_.raise(this, args.get());
        return args->state();
    }
    void process_failed(int kind) {
        auto args = make<ProcessFailedArgs>(kind);
        process_failed_.raise(this, args.get());
    }
    void web_message(const std::wstring& source, const std::wstring& json, bool with_objects,
                     std::vector<std::wstring> files) {
        auto args = make<WebMessageArgs>(source, json, with_objects, std::move(files));
        web_message_received_.raise(this, args.get());
    }
    // The program's response, or none when no filter matched or no handler answered.
    win::ComPtr<Response> web_resource_requested(const std::wstring& uri, const std::wstring& method) {
        bool filtered = false;
        for (const std::wstring& filter : filters_) filtered = filtered || matches(filter, uri);
        if (!filtered) return {};
        auto args = make<WebResourceRequestedArgs>(uri, method);
        web_resource_requested_.raise(this, args.get());
        // The response is shared out of the arguments, so it outlives them while the reply is
        // written.
        return win::share(args->response());
    }

protected:
    void* find(REFIID iid) override {
        // _4 is always answered, while _18 and _19 follow answers_view18 together.
        if (iid == kIidWebView4) return static_cast<ICoreWebView2_4*>(this);
        // _19 came after _18: a runtime without the one has neither.
        if ((iid == kIidWebView18 || iid == kIidWebView19) && answers_view18()) {
            return static_cast<ICoreWebView2_19*>(this);
        }
        return nullptr;
    }

private:
    win::ComPtr<Settings> settings_;
    // Each event has its own list, so a token's value is unique only within one event.
    HandlerList<ICoreWebView2NavigationStartingEventHandler> navigation_starting_;
    HandlerList<ICoreWebView2NewWindowRequestedEventHandler> new_window_requested_;
    HandlerList<ICoreWebView2WebMessageReceivedEventHandler> web_message_received_;
    HandlerList<ICoreWebView2WebResourceRequestedEventHandler> web_resource_requested_;
    HandlerList<ICoreWebView2PermissionRequestedEventHandler> permission_requested_;
    HandlerList<ICoreWebView2NavigationStartingEventHandler> frame_navigation_starting_;
    HandlerList<ICoreWebView2DownloadStartingEventHandler> download_starting_;
    HandlerList<ICoreWebView2ProcessFailedEventHandler> process_failed_;
    std::vector<std::wstring> filters_;
    int scripts_ = 0;
};

// The drop target a legacy runtime puts on its own child window: it takes
// nothing, and tells the harness when the program has removed it.
class RuntimeDropTarget final : public Object<IDropTarget> {
public:
    // Reports a drag that reached the runtime's own target and refuses it, because the effect is
    // always DROPEFFECT_NONE.
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override {
        send_event("DropReachedRuntime");
        if (effect) *effect = DROPEFFECT_NONE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
        if (effect) *effect = DROPEFFECT_NONE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject*, DWORD, POINTL, DWORD* effect) override {
        if (effect) *effect = DROPEFFECT_NONE;
        return S_OK;
    }

protected:
    // RegisterDragDrop holds the only lasting reference. The count reaches zero when the
    // registration is revoked, by the program or by Close, and the harness is told.
    ~RuntimeDropTarget() override { send_event("RuntimeDropTargetReleased"); }
    void* find(REFIID iid) override { return iid == IID_IDropTarget ? static_cast<IDropTarget*>(this) : nullptr; }
};

// Files being dragged, as the shell offers them: a CF_HDROP block.
class FileDataObject final : public Object<IDataObject> {
public:
    explicit FileDataObject(std::vector<std::wstring> paths) : paths_(std::move(paths)) {}
    // Builds a fresh block on each call: a DROPFILES header, then the wide paths, each ending in a
    // null, then one more null. For example, L"C:\a" and L"C:\bc" give 5 + 6 + 1 = 12 characters,
    // so the block is sizeof(DROPFILES) + 24 bytes.
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (format == nullptr || medium == nullptr) return E_POINTER;
        if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
        std::wstring names;
        for (const std::wstring& p : paths_) names += p + L'\0';
        names += L'\0';
        const SIZE_T bytes = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
        // Zero-initialised, so the header's drop point and fNC stay 0.
        HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
        if (block == nullptr) return E_OUTOFMEMORY;
        auto* header = static_cast<DROPFILES*>(::GlobalLock(block));
        // pFiles is the offset of the name list from the block's start, just past the header.
        header->pFiles = sizeof(DROPFILES);
        header->fWide = TRUE;
        std::memcpy(reinterpret_cast<char*>(header) + sizeof(DROPFILES), names.data(), names.size() * sizeof(wchar_t));
        ::GlobalUnlock(block);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = block;
        // With no pUnkForRelease, the receiver owns the block and frees it through
        // ReleaseStgMedium.
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        if (format == nullptr) return E_POINTER;
        // Only CF_HDROP in global memory is offered; the aspect and index are not checked.
        return format->cfFormat == CF_HDROP && (format->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        // out->ptd is nulled even though no canonical format is given.
        if (out) out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

protected:
    void* find(REFIID iid) override { return iid == IID_IDataObject ? static_cast<IDataObject*>(this) : nullptr; }

private:
    std::vector<std::wstring> paths_;
};

// Drags files over a window and drops them there, as the system's drag loop
// would: through the drop target registered on it (OLE keeps it in the
// window's property of this name, on Windows as under Wine).
void simulate_drop(HWND window, const std::vector<std::wstring>& paths) {
    // OLE keeps the registered target in this property without a reference of ours, so it is used
    // only within this call. No window or no registration is reported, and nothing is dragged.
    auto* target = window ? static_cast<IDropTarget*>(::GetPropW(window, L"OleDropTargetInterface")) : nullptr;
    if (target == nullptr) {
        send_event("NoDropTarget");
        return;
    }
    auto data = make<FileDataObject>(paths);
    RECT box{};
    ::GetWindowRect(window, &box);
    // GetWindowRect gives screen coordinates, which IDropTarget expects. For example, a window at
    // (100, 200)-(500, 600) is dropped on at (300, 400).
    const POINTL at{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    // The offered effects are reset before each step, because a target lowers them in place; a
    // refusal in DragEnter must not carry into DragOver.
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_LINK;
    target->DragEnter(data.get(), MK_LBUTTON, at, &effect);
    effect = DROPEFFECT_COPY | DROPEFFECT_LINK;
    target->DragOver(MK_LBUTTON, at, &effect);
    effect = DROPEFFECT_COPY | DROPEFFECT_LINK;
    // Drop gets no key state, as the button has been released. The results and returned effects
    // are not checked, and no DragLeave follows, as in a completed drag.
    target->Drop(data.get(), 0, at, &effect);
}

constexpr wchar_t kChildClass[] = L"VelkaroWebView2StandinChild";

// The view's window: keys typed while it has the focus go to the page (the
// harness types them there); keys typed into any other window never reach it.
LRESULT CALLBACK child_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Characters below 0x20, such as backspace 0x08, tab 0x09 and enter 0x0d, fall through to
    // DefWindowProcW unrelayed. Every other character is sent as one UTF-16 unit per message.
    if (message == WM_CHAR && wparam >= 0x20) {
        const wchar_t typed[2] = {static_cast<wchar_t>(wparam), L'\0'};
        send([&](JsonWriter& w) {
            w.Key("t");
            w.String("key");
            w.Key("text");
            w.String(utf8(typed));
        });
        return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

HWND make_child_window(HWND parent) {
    // The class and window belong to this DLL's module, found from the address of a function
    // inside it, whichever file name the DLL was loaded as.
    HMODULE module = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&make_child_window), &module);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = child_window_proc;
    window_class.hInstance = module;
    window_class.lpszClassName = kChildClass;
    ::RegisterClassExW(&window_class);
    RECT client{};
    ::GetClientRect(parent, &client);
    // Fills the parent's client area until the program sets bounds. As a WS_CHILD window, it is
    // also destroyed along with its parent.
    return ::CreateWindowExW(0, kChildClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, client.right, client.bottom, parent,
                             nullptr, module, nullptr);
}

class Controller final : public Object<ICoreWebView2Controller4> {
public:
    // The view lives in a child window of the parent, as the real runtime's
    // does; an older runtime also puts a drop target of its own on it.
    explicit Controller(HWND parent) : parent_(parent), view_(make<WebView>()) {
        child_ = make_child_window(parent);
        // Without a child window, no drop target is registered, even in legacy mode.
        if (child_ && legacy_mode()) {
            auto target = make<RuntimeDropTarget>();
            ::RegisterDragDrop(child_, target.get());  // holds its own reference
        }
    }

    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
        send_flag("controllerCall", "name", "put_IsVisible", visible);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
        // Moves the child without repainting. Width and height come from the corners, so (10, 20,
        // 110, 220) gives a 100 by 200 window; the relay sends the corners as [left, top, right,
        // bottom].
        if (child_) ::MoveWindow(child_, bounds.left, bounds.top, bounds.right - bounds.left,
                                 bounds.bottom - bounds.top, FALSE);
        send([&](JsonWriter& w) {
            w.Key("t");
            w.String("controllerCall");
            w.Key("name");
            w.String("put_Bounds");
            w.Key("bounds");
            w.StartArray();
            for (LONG v : {bounds.left, bounds.top, bounds.right, bounds.bottom}) w.Int(static_cast<int>(v));
            w.EndArray();
        });
        return S_OK;
    }
    // The keyboard focus into the view's window, as the runtime does.
    HRESULT STDMETHODCALLTYPE MoveFocus(int) override {
        // The reason is ignored. Focusing the child is what lets child_window_proc receive the
        // keys the harness types.
        if (child_) ::SetFocus(child_);
        return call("MoveFocus");
    }
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
        return call("NotifyParentWindowPositionChanged");
    }
    HRESULT STDMETHODCALLTYPE Close() override {
        // Repeat calls return S_OK without another message.
        if (closed_) return S_OK;
        closed_ = true;
        if (child_) {
            ::RevokeDragDrop(child_);
            ::DestroyWindow(child_);
            // Clearing child_ keeps the destructor from destroying the window again and makes
            // child() report none to simulate_drop.
            child_ = nullptr;
        }
        return call("Close");
    }
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** web_view) override {
        if (web_view == nullptr) return E_POINTER;
        *web_view = view_.get();
        (*web_view)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_AllowExternalDrop(BOOL* allow) override {
        if (allow == nullptr) return E_POINTER;
        *allow = allow_external_drop_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(CoreWebView2Colour colour) override {
        // The real runtime takes only an opaque colour or full transparency.
        if (colour.A != 0 && colour.A != 0xff) return E_INVALIDARG;
        // The buffer holds "#rrggbb" and its terminator. For example, A 0xff, R 0x12, G 0x34, B
        // 0x56 sends "#123456"; A 0 sends "transparent" whatever the RGB; A 0x80 fails.
        char text[10];
        std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.R, colour.G, colour.B);
        send([&](JsonWriter& w) {
            w.Key("t");
            w.String("controllerCall");
            w.Key("name");
            w.String("put_DefaultBackgroundColor");
            w.Key("colour");
            w.String(colour.A == 0 ? "transparent" : text);
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL allow) override {
        // Stored for get_AllowExternalDrop and relayed; it does not change the child window's drop
        // target.
        allow_external_drop_ = allow;
        send_flag("controllerCall", "name", "put_AllowExternalDrop", allow);
        return S_OK;
    }

    WebView* view() const { return view_.get(); }
    bool closed() const { return closed_; }
    HWND child() const { return child_; }

protected:
    ~Controller() override {
        // Destroys the child only when Close did not already.
        if (child_) ::DestroyWindow(child_);
    }
    void* find(REFIID iid) override {
        // Answers the Controller2 and Controller4 ids, both with this object.
        return iid == kIidController4 || iid == kIidController2 ? static_cast<ICoreWebView2Controller4*>(this)
                                                                 : nullptr;
    }

private:
    // Relays a controller call by name and always succeeds.
    HRESULT call(const char* name) {
        send([&](JsonWriter& w) {
            w.Key("t");
            w.String("controllerCall");
            w.Key("name");
            w.String(name);
        });
        return S_OK;
    }

    HWND parent_;
    HWND child_ = nullptr;
    win::ComPtr<WebView> view_;
    BOOL allow_external_drop_ = TRUE;
    bool closed_ = false;
};

// The controller the harness talks to: the newest one not closed.
win::ComPtr<Controller>& current_controller() {
    // Allocated and never deleted, so no static destructor releases the controller at process
    // exit. A controller is replaced here only when a newer one is made, and a closed one is
    // skipped by on_harness_line through closed().
    static auto* current = new win::ComPtr<Controller>();
    return *current;
}

class Environment final : public Object<ICoreWebView2Environment> {
public:
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
        // Bad arguments fail at once, before anything is posted or sent.
        if (handler == nullptr) return E_POINTER;
        if (!::IsWindow(parent)) return E_INVALIDARG;
        auto later = std::make_shared<win::ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>>();
        if (HRESULT hr = take_handler(handler, *later); FAILED(hr)) return hr;
        // The controller is made later through relay_post, so the program's call returns first.
        // Once made, it replaces the previous controller, which stops getting the harness's
        // events.
        relay_post([later, parent] {
            auto controller = make<Controller>(parent);
            current_controller() = win::share(controller.get());
            // Tells the harness which parent window the new view lives in, as the window handle's
            // integer value.
            send([&](JsonWriter& w) {
                w.Key("t");
                w.String("controller");
                w.Key("parent");
                w.Int64(static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(parent)));
            });
            (*later)->Invoke(S_OK, controller.get());
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
                                                        LPCWSTR headers,
                                                        ICoreWebView2WebResourceResponse** response) override {
        // Any status is accepted, and null content yields an empty body. The new response's one
        // reference becomes the caller's.
        if (response == nullptr) return E_POINTER;
        *response = new Response(content, status, reason ? reason : L"", headers ? headers : L"");
        return S_OK;
    }
};

// ---- the harness's messages -----------------------------------------------------

const rapidjson::Value* member(const rapidjson::Value& object, const char* name) {
    // Null when the object has no member of that name.
    auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}
std::string text_of(const rapidjson::Value& object, const char* name) {
    const rapidjson::Value* v = member(object, name);
    // An absent or non-string member reads as empty text.
    return v && v->IsString() ? std::string(v->GetString(), v->GetStringLength()) : std::string();
}
int int_of(const rapidjson::Value& object, const char* name) {
    const rapidjson::Value* v = member(object, name);
    // An absent member, or one that does not fit an int, reads as 0.
    return v && v->IsInt() ? v->GetInt() : 0;
}

template <class Fn>
void reply(std::int64_t id, Fn&& fn) {
    // Every answer echoes the question's id, e.g. {"t":"reply","id":7,"cancel":false}.
    send([&](JsonWriter& w) {
        w.Key("t");
        w.String("reply");
        w.Key("id");
        w.Int64(id);
        fn(w);
    });
}

// Writes "response":null when there is none. Otherwise it writes status, reason, headers and the
// body as base64; a 3-byte body becomes 4 characters.
void write_response(JsonWriter& w, Response* response) {
    w.Key("response");
    if (response == nullptr) {
        w.Null();
        return;
    }
    w.StartObject();
    w.Key("status");
    w.Int(response->status());
    w.Key("reason");
    w.String(wide_to_utf8(response->reason()));
    w.Key("headers");
    w.String(wide_to_utf8(response->headers()));
    w.Key("body");
    const std::vector<std::uint8_t> body = response->body();
    w.String(base64_encode(body));
    w.EndObject();
}

void on_harness_line(std::string line) {
    rapidjson::Document message;
    message.Parse(line.c_str(), line.size());
    // Lines that are not one JSON object are dropped without a reply.
    if (message.HasParseError() || !message.IsObject()) return;
    const std::string type = text_of(message, "t");
    const rapidjson::Value* id_value = member(message, "id");
    // The id is 0 when absent or not a 64-bit integer, and each type that answers echoes it.
    const std::int64_t id = id_value && id_value->IsInt64() ? id_value->GetInt64() : 0;
    // Takes its own reference to the current controller, so a handler that closes or replaces it
    // cannot free it during this message. A closed controller leaves view null.
    win::ComPtr<Controller> controller = win::share(current_controller().get());
    WebView* view = controller && !controller->closed() ? controller->view() : nullptr;

    if (type == "navigationStarting") {
        // With no open view, each question still gets a reply with the default answer, so the
        // harness never waits on an unanswered id.
        const bool cancel = view ? view->navigation_starting(wide(text_of(message, "uri"))) : false;
        reply(id, [&](JsonWriter& w) {
            w.Key("cancel");
            w.Bool(cancel);
        });
    } else if (type == "webResourceRequested") {
        std::string method = text_of(message, "method");
        // A request without a method is treated as a GET.
        if (method.empty()) method = "GET";
        win::ComPtr<Response> response;
        if (view) response = view->web_resource_requested(wide(text_of(message, "uri")), wide(method));
        reply(id, [&](JsonWriter& w) { write_response(w, response.get()); });
    } else if (type == "newWindowRequested") {
        const bool handled = view ? view->new_window_requested() : false;
        reply(id, [&](JsonWriter& w) {
            w.Key("handled");
            w.Bool(handled);
            w.Key("newWindow");
            w.Bool(false);  // the program has no way to hand a window over
        });
    } else if (type == "frameNavigationStarting") {
        const bool cancel = view ? view->frame_navigation_starting(wide(text_of(message, "uri"))) : false;
        reply(id, [&](JsonWriter& w) {
            w.Key("cancel");
            w.Bool(cancel);
        });
    } else if (type == "downloadStarting") {
        // Captures id by value because it may run after this function has returned, when the last
        // deferral completes.
        auto answer = [id](DownloadStartingArgs* args) {
            reply(id, [&](JsonWriter& w) {
                w.Key("cancel");
                w.Bool(args->cancel());
                w.Key("handled");
                w.Bool(args->handled());
                w.Key("resultFilePath");
                w.String(wide_to_utf8(args->path()));
            });
        };
        const std::wstring path = wide(text_of(message, "resultFilePath"));
        if (view) {
            view->download_starting(path, answer);
        } else {
            // With no open view, the download is reported as cancelled.
            reply(id, [](JsonWriter& w) {
                w.Key("cancel");
                w.Bool(true);
            });
        }
    } else if (type == "permissionRequested") {
        const int state = view ? view->permission_requested() : kPermissionDefault;
        reply(id, [&](JsonWriter& w) {
            w.Key("state");
            w.Int(state);
        });
    } else if (type == "webMessage") {
        // Messages with no open view are dropped; they expect no reply.
        if (!view) return;
        const rapidjson::Value* files = member(message, "files");
        std::vector<std::wstring> paths;
        if (files && files->IsArray()) {
            for (const auto& f : files->GetArray()) {
                if (f.IsString()) paths.push_back(wide(std::string(f.GetString(), f.GetStringLength())));
            }
        }
        // A runtime that knows messages with objects gives every message's
        // arguments that interface; a message posted without any has none.
        const bool with_objects = !legacy_mode();
        view->web_message(wide(text_of(message, "source")), wide(text_of(message, "json")), with_objects,
                          std::move(paths));
    } else if (type == "simulateDrop") {
        std::vector<std::wstring> paths;
        if (const rapidjson::Value* files = member(message, "files"); files && files->IsArray()) {
            for (const auto& f : files->GetArray()) {
                if (f.IsString()) paths.push_back(wide(std::string(f.GetString(), f.GetStringLength())));
            }
        }
        // Uses the controller even when it is closed. Close cleared its child, so the drop is then
        // reported as NoDropTarget.
        if (controller) simulate_drop(controller->child(), paths);
    } else if (type == "processFailed") {
        if (!view) return;
        const int kind = int_of(message, "kind");
        view->process_failed(kind);
        // Sent after every handler has returned, so the harness knows the program has finished its
        // handling.
        send_event("ProcessFailedHandled");
    }
    // navigationCompleted and anything else: the program registers for nothing more.
}

// ---- the two entry points --------------------------------------------------------

// Where this DLL was loaded from (which copy of the runtime the program chose).
std::wstring this_module_path() {
    // The module is found from a function's own address, giving the path of whichever copy of the
    // DLL is running.
    HMODULE module = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&this_module_path), &module);
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(module, path, MAX_PATH);
    return path;
}

HRESULT create_environment(const char* entry, PCWSTR browser_folder, PCWSTR user_data_folder,
                           ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    // A null handler fails at once, before any connection is tried.
    if (handler == nullptr) return E_POINTER;
    auto later = std::make_shared<win::ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>>();
    if (HRESULT hr = take_handler(handler, *later); FAILED(hr)) return hr;
    // VELKARO_WV2_STANDIN_ENVIRONMENTS=N: environments after the Nth fail,
    // as a runtime whose browser process no longer starts.
    static int made = 0;
    const char* limit = std::getenv("VELKARO_WV2_STANDIN_ENVIRONMENTS");
    // made counts each call that got this far, refused or not. With N=2, the third call makes 3 >
    // 2 and is refused. A non-numeric N reads as 0 and refuses every environment.
    const bool refused = limit != nullptr && ++made > std::atoi(limit);
    std::string reason;
    // relay_connect runs first, even for a call that will be refused, and a failed connection and
    // a refusal are reported the same way.
    if (!relay_connect(on_harness_line, reason) || refused) {
        // As when the runtime cannot start its browser process.
        relay_post([later] { (*later)->Invoke(HRESULT_FROM_WIN32(ERROR_CONNECTION_REFUSED), nullptr); });
        return S_OK;
    }
    // "browserFolder" is null when the runtime's entry point was used, and "legacy" appears only
    // in legacy mode.
    send([&](JsonWriter& w) {
        w.Key("t");
        w.String("hello");
        w.Key("entry");
        w.String(entry);
        w.Key("userDataFolder");
        w.String(utf8(user_data_folder));
        w.Key("browserFolder");
        if (browser_folder) {
            w.String(utf8(browser_folder));
        } else {
            w.Null();
        }
        w.Key("pid");
        w.Uint(::GetCurrentProcessId());
        w.Key("module");
        w.String(utf8(this_module_path().c_str()));
        if (legacy_mode()) {
            w.Key("legacy");
            w.Bool(true);
        }
    });
    // Done after hello, so the harness already knows the connection before any refusal event
    // arrives.
    refuse_save_dialog_if_asked();
    // VELKARO_WV2_STANDIN_STALL=1: the environment never completes, as a
    // runtime still starting (a busy logon, an update) or stuck for good.
    if (stall_mode()) {
        // Handlers are kept in a vector that is never freed, so they are never invoked and never
        // released.
        static auto* kept = new std::vector<std::shared_ptr<win::ComPtr<
            ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>>>();
        kept->push_back(std::move(later));
        send_event("EnvironmentStalled");
        return S_OK;
    }
    // The environment is handed over later through relay_post, never inside the entry point's
    // call.
    relay_post([later] {
        auto environment = make<Environment>();
        (*later)->Invoke(S_OK, environment.get());
    });
    return S_OK;
}

}  // namespace
}  // namespace velkaro::standin

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, IUnknown*,
    velkaro::webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    // The options object is ignored; "loader" tells the harness which entry point the program
    // used.
    return velkaro::standin::create_environment("loader", browser_folder, user_data_folder, handler);
}

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool, int, PCWSTR user_data_folder, IUnknown*,
    velkaro::webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    // The first two arguments and the options are ignored, and no browser folder is passed, so
    // hello carries entry "runtime" and a null browserFolder.
    return velkaro::standin::create_environment("runtime", nullptr, user_data_folder, handler);
}
