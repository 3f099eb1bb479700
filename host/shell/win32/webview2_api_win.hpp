/*
 * Declares the WebView2 COM interfaces as C++ abstract structs, so the shell can drive the runtime
 * and pass it handlers of its own. COM reaches each method by its position in the object's table.
 * IUnknown fills slots 0 to 2, and a derived struct adds its methods after all of its base's, so
 * the trailing number on each line is that method's slot. Later versions of an interface
 * (Controller2 to 4, Settings2 to 4, ICoreWebView2_2 to _19) are chained by inheritance, and a
 * pointer to a later one is obtained by QueryInterface with the ids declared at the end. The enums
 * and the colour struct match the values and byte layouts those methods take. The function-pointer
 * type is the shape of the loader export that creates an environment and reports it through the
 * environment handler.
 */
#pragma once
// The few WebView2 COM interfaces this program calls, declared from
// Microsoft's public WebView2 reference. A COM interface is a table of
// functions in a fixed order, so every method of each interface appears in
// its documented place: the ones we call with their real signatures, the
// others as placeholders (VELKARO_WV2_UNUSED) that only hold their slot.
// tests/win/shell checks the slot of every method we call against a table.
#include <windows.h>
#include <objidl.h>

#include <cstdint>

namespace velkaro::webview2 {

// Written by each add_ method to name the registration. Every remove_ slot in this header is a
// placeholder, so a token is only written here, never handed back. The runtime writes through a
// pointer to it, so it must stay one 64-bit value with no other fields.
struct EventRegistrationToken {
    std::int64_t value;
};

// Only the value meaning every kind of resource is declared, and AddWebResourceRequestedFilter
// takes it. A filter added with it therefore covers documents, scripts, images and the rest alike.
enum WebResourceContext : int { kWebResourceContextAll = 0 };

// A placeholder answers E_NOTIMPL, so that a test double of ours only writes
// the methods that matter to it.
// (The static_assert only takes the semicolon after each use.)
#define VELKARO_WV2_UNUSED(name)                                              \
    virtual HRESULT STDMETHODCALLTYPE name##_unused() { return E_NOTIMPL; } \
    static_assert(true)

// Forward declarations let the handler interfaces below take pointers to runtime objects that are
// defined only further down. A pointer parameter needs just an incomplete type.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NewWindowRequestedEventArgs;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2WebResourceRequestedEventArgs;
struct ICoreWebView2WebResourceRequest;
struct ICoreWebView2WebResourceResponse;
struct ICoreWebView2PermissionRequestedEventArgs;
struct ICoreWebView2ProcessFailedEventArgs;
struct ICoreWebView2ObjectCollectionView;
struct ICoreWebView2DownloadStartingEventArgs;

// ---- completion and event handlers (we implement these) ---------------------
// Each names its own interface id: the runtime asks a handler for it before
// it keeps or calls the handler, and a handler that refuses is not used.

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
    // {4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d}
    static constexpr IID kIid = {0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
    // The runtime reports the creation's outcome in error, next to the environment pointer. A
    // handler has to look at error before it relies on environment.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error, ICoreWebView2Environment* environment) = 0;
};
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
    // {6c4819f3-c9b7-4260-8127-c9f5bde7f68c}
    static constexpr IID kIid = {0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
    // Same pattern as the environment handler. error carries the result, and controller is the
    // object that places and shows the view inside the parent window.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error, ICoreWebView2Controller* controller) = 0;
};
// Also the handler of FrameNavigationStarting.
struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
    // {9adbe429-f36d-432b-9ddc-f8881fbd76e3}
    static constexpr IID kIid = {0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
    // One handler type serves both the top-level and the frame navigation events, because both
    // pass the same args interface. The handler can read the address from the args and cancel the
    // navigation.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args) = 0;
};
struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
    // {d4c185fe-c81c-4989-97af-2d3fa7ab5651}
    static constexpr IID kIid = {0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
    // The args only let the handler mark the request handled. No Uri or NewWindow is read, so no
    // second window is ever supplied from here.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args) = 0;
};
struct ICoreWebView2WebMessageReceivedEventHandler : IUnknown {
    // {57213f19-00e6-49fa-8e07-898ea01ecbd2}
    static constexpr IID kIid = {0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
    // The page's message comes through args as JSON and as its source address. For a drop, the
    // File objects come through the version-2 args.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) = 0;
};
struct ICoreWebView2WebResourceRequestedEventHandler : IUnknown {
    // {ab00b74c-15f1-4646-80e8-e76341d25d71}
    static constexpr IID kIid = {0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};
    // Raised only for requests that match a filter added with AddWebResourceRequestedFilter. The
    // handler answers by putting a response made by the environment onto the args.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2WebResourceRequestedEventArgs* args) = 0;
};
struct ICoreWebView2PermissionRequestedEventHandler : IUnknown {
    // {15e1c6a3-c72a-4df3-91d7-d097fbec6bfd}
    static constexpr IID kIid = {0x15e1c6a3, 0xc72a, 0x4df3, {0x91, 0xd7, 0xd0, 0x97, 0xfb, 0xec, 0x6b, 0xfd}};
    // The args here only let the handler set the permission's state; kind, origin and the rest are
    // placeholders.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2PermissionRequestedEventArgs* args) = 0;
};
struct ICoreWebView2ProcessFailedEventHandler : IUnknown {
    // {79e0aea4-990b-42d9-aa1d-0fcc2e5bc7f1}
    static constexpr IID kIid = {0x79e0aea4, 0x990b, 0x42d9, {0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1}};
    // The args give only the kind of failure, which is compared against ProcessFailedKind below.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) = 0;
};
struct ICoreWebView2DownloadStartingEventHandler : IUnknown {
    // {efedc989-c396-41ca-83f7-07f845a55724}
    static constexpr IID kIid = {0xefedc989, 0xc396, 0x41ca, {0x83, 0xf7, 0x07, 0xf8, 0x45, 0xa5, 0x57, 0x24}};
    // The args let the handler cancel, redirect the result path, mark the download handled, or
    // take a deferral to decide later.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2DownloadStartingEventArgs* args) = 0;
};
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : IUnknown {
    // {b99369f3-9b11-47b5-bc6f-8e7895fcea17}
    static constexpr IID kIid = {0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};
    // error is the outcome of adding the script, and id names the added script. Removing a script
    // by id is a placeholder here, so the id cannot be used to undo it.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error, LPCWSTR id) = 0;
};

// ---- the runtime's objects (we call these) ----------------------------------

struct ICoreWebView2Environment : IUnknown {
    // Slot 3, the first after IUnknown. The controller is made asynchronously inside parent, and
    // the handler receives it.
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;  // 3
    // Builds the answer to a WebResourceRequested event. content is the body stream, and headers
    // is a single string with the response's header lines. The resulting response is handed to
    // put_Response.
    virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status_code,
                                                                LPCWSTR reason_phrase, LPCWSTR headers,
                                                                ICoreWebView2WebResourceResponse** response) = 0;  // 4
    // These three placeholders come after the last method called, so they move no slot. They only
    // complete the table.
    VELKARO_WV2_UNUSED(get_BrowserVersionString);    // 5
    VELKARO_WV2_UNUSED(add_NewBrowserVersionAvailable);     // 6
    VELKARO_WV2_UNUSED(remove_NewBrowserVersionAvailable);  // 7
};

// The controller owns the view's window inside the parent: its visibility, bounds, focus and
// closing. The web content itself is reached through get_CoreWebView2.
struct ICoreWebView2Controller : IUnknown {
    VELKARO_WV2_UNUSED(get_IsVisible);                                      // 3
    virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) = 0;      // 4
    VELKARO_WV2_UNUSED(get_Bounds);                                         // 5
    // The RECT is passed by value in the parent's client coordinates. Passing a pointer instead
    // would break the ABI.
    virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;          // 6
    VELKARO_WV2_UNUSED(get_ZoomFactor);                                     // 7
    VELKARO_WV2_UNUSED(put_ZoomFactor);                                     // 8
    VELKARO_WV2_UNUSED(add_ZoomFactorChanged);                              // 9
    VELKARO_WV2_UNUSED(remove_ZoomFactorChanged);                           // 10
    VELKARO_WV2_UNUSED(SetBoundsAndZoomFactor);                             // 11
    // reason takes an int rather than an enum type, so kMoveFocusProgrammatic below is the value
    // passed.
    virtual HRESULT STDMETHODCALLTYPE MoveFocus(int reason) = 0;            // 12
    VELKARO_WV2_UNUSED(add_MoveFocusRequested);                             // 13
    VELKARO_WV2_UNUSED(remove_MoveFocusRequested);                          // 14
    VELKARO_WV2_UNUSED(add_GotFocus);                                       // 15
    VELKARO_WV2_UNUSED(remove_GotFocus);                                    // 16
    VELKARO_WV2_UNUSED(add_LostFocus);                                      // 17
    VELKARO_WV2_UNUSED(remove_LostFocus);                                   // 18
    VELKARO_WV2_UNUSED(add_AcceleratorKeyPressed);                          // 19
    VELKARO_WV2_UNUSED(remove_AcceleratorKeyPressed);                       // 20
    VELKARO_WV2_UNUSED(get_ParentWindow);                                   // 21
    VELKARO_WV2_UNUSED(put_ParentWindow);                                   // 22
    // Tells the runtime that the parent window moved, so windows it positions relative to the
    // parent can follow. Resizing the view alone goes through put_Bounds.
    virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;  // 23
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;                          // 24
    // By COM's convention the returned pointer is already AddRef'd, and the caller releases it.
    virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** web_view) = 0;  // 25
};

// A colour as the runtime takes it: alpha first, each channel one byte.
struct CoreWebView2Colour {
    // The struct is passed by value, so the field order A, R, G, B and the one-byte width of each
    // are part of the call's ABI and must not be reordered.
    BYTE A;
    BYTE R;
    BYTE G;
    BYTE B;
};

// Inherits ICoreWebView2Controller, so its first method lands at slot 26. A controller that
// answers kIidController2 offers it.
struct ICoreWebView2Controller2 : ICoreWebView2Controller {
    VELKARO_WV2_UNUSED(get_DefaultBackgroundColor);                                        // 26
    virtual HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(CoreWebView2Colour colour) = 0;  // 27
};

// Nothing here is called. The struct exists only so that Controller4's methods start at slot 36.
struct ICoreWebView2Controller3 : ICoreWebView2Controller2 {
    VELKARO_WV2_UNUSED(get_RasterizationScale);             // 28
    VELKARO_WV2_UNUSED(put_RasterizationScale);             // 29
    VELKARO_WV2_UNUSED(get_ShouldDetectMonitorScaleChanges);  // 30
    VELKARO_WV2_UNUSED(put_ShouldDetectMonitorScaleChanges);  // 31
    VELKARO_WV2_UNUSED(add_RasterizationScaleChanged);      // 32
    VELKARO_WV2_UNUSED(remove_RasterizationScaleChanged);   // 33
    VELKARO_WV2_UNUSED(get_BoundsMode);                     // 34
    VELKARO_WV2_UNUSED(put_BoundsMode);                     // 35
};

struct ICoreWebView2Controller4 : ICoreWebView2Controller3 {
    virtual HRESULT STDMETHODCALLTYPE get_AllowExternalDrop(BOOL* allow) = 0;  // 36
    // Controls whether the view itself accepts things dragged in from outside. The getter next to
    // it lets the current setting be read back.
    virtual HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL allow) = 0;  // 37
};

// Reached through ICoreWebView2::get_Settings. Later versions are asked for by QueryInterface with
// kIidSettings3 and kIidSettings4.
struct ICoreWebView2Settings : IUnknown {
    VELKARO_WV2_UNUSED(get_IsScriptEnabled);                                         // 3
    VELKARO_WV2_UNUSED(put_IsScriptEnabled);                                         // 4
    VELKARO_WV2_UNUSED(get_IsWebMessageEnabled);                                     // 5
    // Turns the page's message channel on or off. Requests and answers travel over
    // WebMessageReceived and PostWebMessageAsJson, so turning it off cuts both directions.
    virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL enabled) = 0;     // 6
    VELKARO_WV2_UNUSED(get_AreDefaultScriptDialogsEnabled);                          // 7
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL enabled) = 0;  // 8
    VELKARO_WV2_UNUSED(get_IsStatusBarEnabled);                                      // 9
    virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL enabled) = 0;      // 10
    VELKARO_WV2_UNUSED(get_AreDevToolsEnabled);                                      // 11
    // Pairs with devtools_requested in the page header, which decides the value passed here.
    virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL enabled) = 0;      // 12
    VELKARO_WV2_UNUSED(get_AreDefaultContextMenusEnabled);                           // 13
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL enabled) = 0;  // 14
    VELKARO_WV2_UNUSED(get_AreHostObjectsAllowed);                                   // 15
    // Host objects would give script direct access to COM objects. The only AddHostObjectToScript
    // slot here is a placeholder.
    virtual HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL allowed) = 0;   // 16
    VELKARO_WV2_UNUSED(get_IsZoomControlEnabled);                                    // 17
    virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL enabled) = 0;    // 18
    VELKARO_WV2_UNUSED(get_IsBuiltInErrorPageEnabled);                               // 19
    VELKARO_WV2_UNUSED(put_IsBuiltInErrorPageEnabled);                               // 20
};

// Holds only placeholders, kept so that Settings3's first method lands at slot 23.
struct ICoreWebView2Settings2 : ICoreWebView2Settings {
    VELKARO_WV2_UNUSED(get_UserAgent);  // 21
    VELKARO_WV2_UNUSED(put_UserAgent);  // 22
};

// Reload, print, find, zoom and the other keys the browser would handle.
struct ICoreWebView2Settings3 : ICoreWebView2Settings2 {
    VELKARO_WV2_UNUSED(get_AreBrowserAcceleratorKeysEnabled);                               // 23
    virtual HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL enabled) = 0;  // 24
};

// A runtime that does not answer kIidSettings4 has no autofill switches. Callers must treat a
// failed QueryInterface as "setting not available", not as an error.
struct ICoreWebView2Settings4 : ICoreWebView2Settings3 {
    VELKARO_WV2_UNUSED(get_IsPasswordAutosaveEnabled);                                  // 25
    virtual HRESULT STDMETHODCALLTYPE put_IsPasswordAutosaveEnabled(BOOL enabled) = 0;  // 26
    VELKARO_WV2_UNUSED(get_IsGeneralAutofillEnabled);                                   // 27
    virtual HRESULT STDMETHODCALLTYPE put_IsGeneralAutofillEnabled(BOOL enabled) = 0;   // 28
};

// The view's content object. Navigation, messages, resource interception and the failure and
// permission events all come from here.
struct ICoreWebView2 : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;  // 3
    VELKARO_WV2_UNUSED(get_Source);                                                        // 4
    // The address passed is expected to pass is_own_page_address, since NavigationStarting cancels
    // anything else.
    virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;                           // 5
    VELKARO_WV2_UNUSED(NavigateToString);                                                  // 6
    virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                             EventRegistrationToken* token) = 0;  // 7
    VELKARO_WV2_UNUSED(remove_NavigationStarting);           // 8
    VELKARO_WV2_UNUSED(add_ContentLoading);                  // 9
    VELKARO_WV2_UNUSED(remove_ContentLoading);               // 10
    VELKARO_WV2_UNUSED(add_SourceChanged);                   // 11
    VELKARO_WV2_UNUSED(remove_SourceChanged);                // 12
    VELKARO_WV2_UNUSED(add_HistoryChanged);                  // 13
    VELKARO_WV2_UNUSED(remove_HistoryChanged);               // 14
    VELKARO_WV2_UNUSED(add_NavigationCompleted);             // 15
    VELKARO_WV2_UNUSED(remove_NavigationCompleted);          // 16
    // Frames navigate separately from the top document. Without this registration, an iframe could
    // load an address the top-level check never sees.
    virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                                  EventRegistrationToken* token) = 0;  // 17
    VELKARO_WV2_UNUSED(remove_FrameNavigationStarting);      // 18
    VELKARO_WV2_UNUSED(add_FrameNavigationCompleted);        // 19
    VELKARO_WV2_UNUSED(remove_FrameNavigationCompleted);     // 20
    VELKARO_WV2_UNUSED(add_ScriptDialogOpening);             // 21
    VELKARO_WV2_UNUSED(remove_ScriptDialogOpening);          // 22
    virtual HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                                                              EventRegistrationToken* token) = 0;  // 23
    VELKARO_WV2_UNUSED(remove_PermissionRequested);          // 24
    virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                                        EventRegistrationToken* token) = 0;  // 25
    VELKARO_WV2_UNUSED(remove_ProcessFailed);                // 26
    // The script runs in every new document before that document's own scripts. The completion
    // handler learns only whether it was added and under which id.
    virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0;  // 27
    VELKARO_WV2_UNUSED(RemoveScriptToExecuteOnDocumentCreated);  // 28
    VELKARO_WV2_UNUSED(ExecuteScript);                           // 29
    VELKARO_WV2_UNUSED(CapturePreview);                          // 30
    // Reloads the current document; the web-resource handler serves the bundle again when it does.
    virtual HRESULT STDMETHODCALLTYPE Reload() = 0;              // 31
    // The string must already be valid JSON text. The page receives it as a parsed object, not as
    // a string.
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) = 0;  // 32
    VELKARO_WV2_UNUSED(PostWebMessageAsString);                  // 33
    // Registered once per view. Every request from the page and every drop report arrives through
    // this one handler.
    virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                             EventRegistrationToken* token) = 0;  // 34
    VELKARO_WV2_UNUSED(remove_WebMessageReceived);               // 35
    VELKARO_WV2_UNUSED(CallDevToolsProtocolMethod);              // 36
    VELKARO_WV2_UNUSED(get_BrowserProcessId);                    // 37
    VELKARO_WV2_UNUSED(get_CanGoBack);                           // 38
    VELKARO_WV2_UNUSED(get_CanGoForward);                        // 39
    VELKARO_WV2_UNUSED(GoBack);                                  // 40
    VELKARO_WV2_UNUSED(GoForward);                               // 41
    VELKARO_WV2_UNUSED(GetDevToolsProtocolEventReceiver);        // 42
    VELKARO_WV2_UNUSED(Stop);                                    // 43
    // Registering and marking the request handled keeps the page from opening a separate browser
    // window.
    virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                             EventRegistrationToken* token) = 0;  // 44
    VELKARO_WV2_UNUSED(remove_NewWindowRequested);               // 45
    VELKARO_WV2_UNUSED(add_DocumentTitleChanged);                // 46
    VELKARO_WV2_UNUSED(remove_DocumentTitleChanged);             // 47
    VELKARO_WV2_UNUSED(get_DocumentTitle);                       // 48
    VELKARO_WV2_UNUSED(AddHostObjectToScript);                   // 49
    VELKARO_WV2_UNUSED(RemoveHostObjectFromScript);              // 50
    VELKARO_WV2_UNUSED(OpenDevToolsWindow);                      // 51
    VELKARO_WV2_UNUSED(add_ContainsFullScreenElementChanged);    // 52
    VELKARO_WV2_UNUSED(remove_ContainsFullScreenElementChanged); // 53
    VELKARO_WV2_UNUSED(get_ContainsFullScreenElement);           // 54
    // Has no effect until AddWebResourceRequestedFilter names which addresses to intercept.
    virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                               EventRegistrationToken* token) = 0;  // 55
    VELKARO_WV2_UNUSED(remove_WebResourceRequested);             // 56
    // uri is a pattern matched against request addresses. Combined with kWebResourceContextAll, it
    // intercepts every request under the page's origin.
    virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, WebResourceContext context) = 0;  // 57
    VELKARO_WV2_UNUSED(RemoveWebResourceRequestedFilter);        // 58
    VELKARO_WV2_UNUSED(add_WindowCloseRequested);                // 59
    VELKARO_WV2_UNUSED(remove_WindowCloseRequested);             // 60
};

// ICoreWebView2_2 and _3 declare nothing that is called. They only carry the slot count up to
// ICoreWebView2_4.
struct ICoreWebView2_2 : ICoreWebView2 {
    VELKARO_WV2_UNUSED(add_WebResourceResponseReceived);     // 61
    VELKARO_WV2_UNUSED(remove_WebResourceResponseReceived);  // 62
    VELKARO_WV2_UNUSED(NavigateWithWebResourceRequest);      // 63
    VELKARO_WV2_UNUSED(add_DOMContentLoaded);                // 64
    VELKARO_WV2_UNUSED(remove_DOMContentLoaded);             // 65
    VELKARO_WV2_UNUSED(get_CookieManager);                   // 66
    VELKARO_WV2_UNUSED(get_Environment);                     // 67
};

struct ICoreWebView2_3 : ICoreWebView2_2 {
    VELKARO_WV2_UNUSED(TrySuspend);                          // 68
    VELKARO_WV2_UNUSED(Resume);                              // 69
    VELKARO_WV2_UNUSED(get_IsSuspended);                     // 70
    VELKARO_WV2_UNUSED(SetVirtualHostNameToFolderMapping);   // 71
    VELKARO_WV2_UNUSED(ClearVirtualHostNameToFolderMapping); // 72
};

// A file the page generates for saving (an export) starts as a download.
struct ICoreWebView2_4 : ICoreWebView2_3 {
    VELKARO_WV2_UNUSED(add_FrameCreated);     // 73
    VELKARO_WV2_UNUSED(remove_FrameCreated);  // 74
    // Slot 75, reachable only after QueryInterface with kIidWebView4. An older runtime lacks it,
    // and then downloads go unhandled here.
    virtual HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler,
                                                           EventRegistrationToken* token) = 0;  // 75
    VELKARO_WV2_UNUSED(remove_DownloadStarting);  // 76
};

// The versions between hold nothing we call; they only keep the slots.
struct ICoreWebView2_5 : ICoreWebView2_4 {
    VELKARO_WV2_UNUSED(add_ClientCertificateRequested);     // 77
    VELKARO_WV2_UNUSED(remove_ClientCertificateRequested);  // 78
};
// Each version from 5 to 18 adds a fixed number of slots. Dropping or miscounting any one of them
// would shift put_MemoryUsageTargetLevel off slot 120.
struct ICoreWebView2_6 : ICoreWebView2_5 {
    VELKARO_WV2_UNUSED(OpenTaskManagerWindow);  // 79
};
struct ICoreWebView2_7 : ICoreWebView2_6 {
    VELKARO_WV2_UNUSED(PrintToPdf);  // 80
};
struct ICoreWebView2_8 : ICoreWebView2_7 {
    VELKARO_WV2_UNUSED(add_IsMutedChanged);                     // 81
    VELKARO_WV2_UNUSED(remove_IsMutedChanged);                  // 82
    VELKARO_WV2_UNUSED(get_IsMuted);                            // 83
    VELKARO_WV2_UNUSED(put_IsMuted);                            // 84
    VELKARO_WV2_UNUSED(add_IsDocumentPlayingAudioChanged);      // 85
    VELKARO_WV2_UNUSED(remove_IsDocumentPlayingAudioChanged);   // 86
    VELKARO_WV2_UNUSED(get_IsDocumentPlayingAudio);             // 87
};
struct ICoreWebView2_9 : ICoreWebView2_8 {
    VELKARO_WV2_UNUSED(add_IsDefaultDownloadDialogOpenChanged);     // 88
    VELKARO_WV2_UNUSED(remove_IsDefaultDownloadDialogOpenChanged);  // 89
    VELKARO_WV2_UNUSED(get_IsDefaultDownloadDialogOpen);            // 90
    VELKARO_WV2_UNUSED(OpenDefaultDownloadDialog);                  // 91
    VELKARO_WV2_UNUSED(CloseDefaultDownloadDialog);                 // 92
    VELKARO_WV2_UNUSED(get_DefaultDownloadDialogCornerAlignment);   // 93
    VELKARO_WV2_UNUSED(put_DefaultDownloadDialogCornerAlignment);   // 94
    VELKARO_WV2_UNUSED(get_DefaultDownloadDialogMargin);            // 95
    VELKARO_WV2_UNUSED(put_DefaultDownloadDialogMargin);            // 96
};
struct ICoreWebView2_10 : ICoreWebView2_9 {
    VELKARO_WV2_UNUSED(add_BasicAuthenticationRequested);     // 97
    VELKARO_WV2_UNUSED(remove_BasicAuthenticationRequested);  // 98
};
struct ICoreWebView2_11 : ICoreWebView2_10 {
    VELKARO_WV2_UNUSED(CallDevToolsProtocolMethodForSession);  // 99
    VELKARO_WV2_UNUSED(add_ContextMenuRequested);              // 100
    VELKARO_WV2_UNUSED(remove_ContextMenuRequested);           // 101
};
struct ICoreWebView2_12 : ICoreWebView2_11 {
    VELKARO_WV2_UNUSED(add_StatusBarTextChanged);     // 102
    VELKARO_WV2_UNUSED(remove_StatusBarTextChanged);  // 103
    VELKARO_WV2_UNUSED(get_StatusBarText);            // 104
};
struct ICoreWebView2_13 : ICoreWebView2_12 {
    VELKARO_WV2_UNUSED(get_Profile);  // 105
};
struct ICoreWebView2_14 : ICoreWebView2_13 {
    VELKARO_WV2_UNUSED(add_ServerCertificateErrorDetected);     // 106
    VELKARO_WV2_UNUSED(remove_ServerCertificateErrorDetected);  // 107
    VELKARO_WV2_UNUSED(ClearServerCertificateErrorActions);     // 108
};
struct ICoreWebView2_15 : ICoreWebView2_14 {
    VELKARO_WV2_UNUSED(add_FaviconChanged);     // 109
    VELKARO_WV2_UNUSED(remove_FaviconChanged);  // 110
    VELKARO_WV2_UNUSED(get_FaviconUri);         // 111
    VELKARO_WV2_UNUSED(GetFavicon);             // 112
};
struct ICoreWebView2_16 : ICoreWebView2_15 {
    VELKARO_WV2_UNUSED(Print);             // 113
    VELKARO_WV2_UNUSED(ShowPrintUI);       // 114
    VELKARO_WV2_UNUSED(PrintToPdfStream);  // 115
};
struct ICoreWebView2_17 : ICoreWebView2_16 {
    VELKARO_WV2_UNUSED(PostSharedBufferToScript);  // 116
};
struct ICoreWebView2_18 : ICoreWebView2_17 {
    VELKARO_WV2_UNUSED(add_LaunchingExternalUriScheme);     // 117
    VELKARO_WV2_UNUSED(remove_LaunchingExternalUriScheme);  // 118
};

// How much memory the view may keep: little while the window is out of sight.
struct ICoreWebView2_19 : ICoreWebView2_18 {
    VELKARO_WV2_UNUSED(get_MemoryUsageTargetLevel);                          // 119
    // Takes a MemoryUsageTargetLevel as an int. set_out_of_sight switches between low and normal
    // through it, and only a runtime that answers kIidWebView19 has it.
    virtual HRESULT STDMETHODCALLTYPE put_MemoryUsageTargetLevel(int level) = 0;  // 120
};

struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
    // The string comes back allocated by COM's rule for out strings. The caller frees it with
    // CoTaskMemFree.
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;  // 3
    VELKARO_WV2_UNUSED(get_IsUserInitiated);                     // 4
    VELKARO_WV2_UNUSED(get_IsRedirected);                        // 5
    VELKARO_WV2_UNUSED(get_RequestHeaders);                      // 6
    VELKARO_WV2_UNUSED(get_Cancel);                              // 7
    // Setting true stops the navigation before any request is made. That is how the view is kept
    // on its own origin.
    virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;  // 8
    VELKARO_WV2_UNUSED(get_NavigationId);                        // 9
};

struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
    VELKARO_WV2_UNUSED(get_Uri);                                      // 3
    VELKARO_WV2_UNUSED(put_NewWindow);                                // 4
    VELKARO_WV2_UNUSED(get_NewWindow);                                // 5
    // Marking the request handled without supplying a new window means no window opens at all.
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;  // 6
    VELKARO_WV2_UNUSED(get_Handled);                                  // 7
    VELKARO_WV2_UNUSED(get_IsUserInitiated);                          // 8
    VELKARO_WV2_UNUSED(GetDeferral);                                  // 9
    VELKARO_WV2_UNUSED(get_WindowFeatures);                           // 10
};

struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
    // The address of the document that sent the message. It can be checked with
    // is_own_page_address before the message is trusted as one of ours.
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;            // 3
    // The message as JSON text, freed by the caller like the other out strings.
    // is_page_drop_message and page_echo_token inspect it.
    virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) = 0;    // 4
    VELKARO_WV2_UNUSED(TryGetWebMessageAsString);                                // 5
};

// A message posted with postMessageWithAdditionalObjects also carries the
// objects handed over with it (the File objects of a drop).
struct ICoreWebView2WebMessageReceivedEventArgs2 : ICoreWebView2WebMessageReceivedEventArgs {
    // Present only on args that answer kIidWebMessageReceivedEventArgs2. A runtime without it
    // cannot hand File objects over, which is why the window's own drop target covers that case.
    virtual HRESULT STDMETHODCALLTYPE get_AdditionalObjects(ICoreWebView2ObjectCollectionView** objects) = 0;  // 6
};

struct ICoreWebView2ObjectCollectionView : IUnknown {
    // The number of objects sent with the message; zero when nothing was attached.
    virtual HRESULT STDMETHODCALLTYPE get_Count(UINT32* count) = 0;                        // 3
    // Each value comes back as IUnknown, and a file is recognised by a QueryInterface for
    // kIidFile. Anything that does not answer is not a file.
    virtual HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index, IUnknown** value) = 0;  // 4
};

// A DOM File object handed over by the page; its path on disk.
struct ICoreWebView2File : IUnknown {
    // The full path on disk as a wide string. The page header says dropped paths reach the host in
    // UTF-8, so it is converted on the way.
    virtual HRESULT STDMETHODCALLTYPE get_Path(LPWSTR* path) = 0;  // 3
};

struct ICoreWebView2Deferral : IUnknown {
    // Tells the runtime that an event deferred with GetDeferral has been decided. The runtime
    // holds the download until this is called.
    virtual HRESULT STDMETHODCALLTYPE Complete() = 0;  // 3
};

struct ICoreWebView2DownloadStartingEventArgs : IUnknown {
    VELKARO_WV2_UNUSED(get_DownloadOperation);                                       // 3
    VELKARO_WV2_UNUSED(get_Cancel);                                                  // 4
    // Cancelling stops the download entirely. Setting a path or marking it handled changes where
    // the download goes and whether the default UI shows.
    virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;                   // 5
    // The path the runtime proposes for the file, freed by the caller after reading.
    virtual HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) = 0;          // 6
    virtual HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR path) = 0;          // 7
    VELKARO_WV2_UNUSED(get_Handled);                                                 // 8
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;                 // 9
    // Lets the handler return before deciding, for example while a save dialog is open. The
    // decision is applied when Complete is called.
    virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;  // 10
};

struct ICoreWebView2PermissionRequestedEventArgs : IUnknown {
    VELKARO_WV2_UNUSED(get_Uri);                                          // 3
    VELKARO_WV2_UNUSED(get_PermissionKind);                               // 4
    VELKARO_WV2_UNUSED(get_IsUserInitiated);                              // 5
    VELKARO_WV2_UNUSED(get_State);                                        // 6
    // state takes a PermissionState value. The only getters beside it are placeholders, so the
    // handler decides without reading which permission or origin is asking.
    virtual HRESULT STDMETHODCALLTYPE put_State(int state) = 0;           // 7
    VELKARO_WV2_UNUSED(GetDeferral);                                      // 8
};

struct ICoreWebView2ProcessFailedEventArgs : IUnknown {
    // Writes one of the ProcessFailedKind values. Kinds beyond the four declared belong to helper
    // processes.
    virtual HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(int* kind) = 0;  // 3
};

struct ICoreWebView2WebResourceRequestedEventArgs : IUnknown {
    // The request's address and method are read through this, then compared with the page's origin
    // to pick what to serve.
    virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0;  // 3
    VELKARO_WV2_UNUSED(get_Response);                                                              // 4
    // Hands over a response built by CreateWebResourceResponse. Without it, the request goes on to
    // the network as usual.
    virtual HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) = 0;  // 5
    VELKARO_WV2_UNUSED(GetDeferral);                                                               // 6
    VELKARO_WV2_UNUSED(get_ResourceContext);                                                       // 7
};

struct ICoreWebView2WebResourceRequest : IUnknown {
    // The full requested address, freed by the caller like the other out strings.
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;  // 3
    VELKARO_WV2_UNUSED(put_Uri);                                 // 4
    // The HTTP method as text, such as GET.
    virtual HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) = 0;  // 5
    VELKARO_WV2_UNUSED(put_Method);                              // 6
    VELKARO_WV2_UNUSED(get_Content);                             // 7
    VELKARO_WV2_UNUSED(put_Content);                             // 8
    VELKARO_WV2_UNUSED(get_Headers);                             // 9
};

// Only handed back to the runtime; none of its methods is called.
struct ICoreWebView2WebResourceResponse : IUnknown {};

#undef VELKARO_WV2_UNUSED

// COREWEBVIEW2_PERMISSION_STATE
enum PermissionState : int { kPermissionDefault = 0, kPermissionAllow = 1, kPermissionDeny = 2 };

// COREWEBVIEW2_PROCESS_FAILED_KIND (the kinds after these are helper
// processes the runtime restarts by itself).
enum ProcessFailedKind : int {
    // The browser process exiting takes down every view, whereas the render kinds affect only the
    // page's process, so the two may need different recovery.
    kBrowserProcessExited = 0,
    kRenderProcessExited = 1,
    kRenderProcessUnresponsive = 2,
    kFrameRenderProcessExited = 3,
};

// COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC
inline constexpr int kMoveFocusProgrammatic = 0;

// COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL
enum MemoryUsageTargetLevel : int { kMemoryUsageNormal = 0, kMemoryUsageLow = 1 };

// The interface ids we ask for by QueryInterface or answer to.
// {c979903e-d4ca-4228-92eb-47ee3fa96eab}
inline constexpr IID kIidController2 = {0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}};
// {97d418d5-a426-4e49-a151-e1a10f327d9e}
inline constexpr IID kIidController4 = {0x97d418d5, 0xa426, 0x4e49, {0xa1, 0x51, 0xe1, 0xa1, 0x0f, 0x32, 0x7d, 0x9e}};
// {fdb5ab74-af33-4854-84f0-0a631deb5eba}
inline constexpr IID kIidSettings3 = {0xfdb5ab74, 0xaf33, 0x4854, {0x84, 0xf0, 0x0a, 0x63, 0x1d, 0xeb, 0x5e, 0xba}};
// {cb56846c-4168-4d53-b04f-03b6d6796ff2}
inline constexpr IID kIidSettings4 = {0xcb56846c, 0x4168, 0x4d53, {0xb0, 0x4f, 0x03, 0xb6, 0xd6, 0x79, 0x6f, 0xf2}};
// {06fc7ab7-c90c-4297-9389-33ca01cf6d5e}
inline constexpr IID kIidWebMessageReceivedEventArgs2 = {
    0x06fc7ab7, 0xc90c, 0x4297, {0x93, 0x89, 0x33, 0xca, 0x01, 0xcf, 0x6d, 0x5e}};
// ICoreWebView2_4 {20d02d59-6df2-42dc-bd06-f98a694b1302}
inline constexpr IID kIidWebView4 = {0x20d02d59, 0x6df2, 0x42dc, {0xbd, 0x06, 0xf9, 0x8a, 0x69, 0x4b, 0x13, 0x02}};
// ICoreWebView2_19 {6921f954-79b0-437f-a997-c85811897c68}
inline constexpr IID kIidWebView19 = {0x6921f954, 0x79b0, 0x437f, {0xa9, 0x97, 0xc8, 0x58, 0x11, 0x89, 0x7c, 0x68}};
// {0f36fd87-4f69-4415-98da-888f89fb9a33}
inline constexpr IID kIidObjectCollectionView = {
    0x0f36fd87, 0x4f69, 0x4415, {0x98, 0xda, 0x88, 0x8f, 0x89, 0xfb, 0x9a, 0x33}};
// {f2c19559-6bc1-4583-a757-90021be9afec}
inline constexpr IID kIidFile = {0xf2c19559, 0x6bc1, 0x4583, {0xa7, 0x57, 0x90, 0x02, 0x1b, 0xe9, 0xaf, 0xec}};

// CreateCoreWebView2EnvironmentWithOptions, exported by WebView2Loader.dll.
using CreateEnvironmentWithOptions = HRESULT(STDMETHODCALLTYPE*)(
    PCWSTR browser_executable_folder, PCWSTR user_data_folder, IUnknown* environment_options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

}  // namespace velkaro::webview2
