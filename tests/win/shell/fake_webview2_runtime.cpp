// Stands in for WebView2Loader.dll and for the installed runtime's DLL: each
// entry point answers through the handler with its own code, so a test sees
// which one the search chose and that the arguments arrived.
#include "host/shell/win32/webview2_api_win.hpp"

using velkaro::webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, IUnknown* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    if (handler == nullptr) return E_POINTER;
    const bool as_expected = browser_folder == nullptr && user_data_folder != nullptr && options == nullptr;
    return handler->Invoke(as_expected ? MAKE_HRESULT(0, FACILITY_ITF, 1) : E_INVALIDARG, nullptr);
}

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool check_running_instance, int runtime_kind, PCWSTR user_data_folder, IUnknown* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    if (handler == nullptr) return E_POINTER;
    const bool as_expected = check_running_instance && runtime_kind == 0 && user_data_folder != nullptr &&
                             options == nullptr;
    return handler->Invoke(as_expected ? MAKE_HRESULT(0, FACILITY_ITF, 2) : E_INVALIDARG, nullptr);
}
