// The WebView2 layer as far as it can run without WebView2: the declared
// interfaces keep the documented slot of every method we call, the runtime
// search takes its places in order, and the chosen entry point is called
// with the right arguments (a stand-in DLL built with the tests answers).
#include <windows.h>

#include <gtest/gtest.h>
#include <shellapi.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "host/shell/win32/web_page_win.hpp"
#include "host/shell/win32/webview2_api_win.hpp"
#include "host/shell/win32/webview2_loader_win.hpp"
#include "shell_test_support.hpp"

namespace velkaro {
namespace {

using namespace webview2;

// The vtable slot of a virtual member function. GCC's member function
// pointer for a virtual function holds 1 + the slot's byte offset.
template <class Method>
std::ptrdiff_t slot_of(Method method) {
    static_assert(sizeof(Method) == 2 * sizeof(std::ptrdiff_t));
    std::ptrdiff_t parts[2];
    std::memcpy(parts, &method, sizeof parts);
    if ((parts[0] & 1) == 0) return -1;  // not virtual
    return (parts[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

TEST(WebView2Declarations, EveryCalledMethodSitsInItsDocumentedSlot) {
    struct Row {
        const char* method;
        std::ptrdiff_t declared;
        std::ptrdiff_t documented;  // IUnknown's three, then the interface's order
    };
    const Row rows[] = {
        {"ICoreWebView2Environment::CreateCoreWebView2Controller",
         slot_of(&ICoreWebView2Environment::CreateCoreWebView2Controller), 3},
        {"ICoreWebView2Environment::CreateWebResourceResponse",
         slot_of(&ICoreWebView2Environment::CreateWebResourceResponse), 4},
        {"ICoreWebView2Controller::put_IsVisible", slot_of(&ICoreWebView2Controller::put_IsVisible), 4},
        {"ICoreWebView2Controller::put_Bounds", slot_of(&ICoreWebView2Controller::put_Bounds), 6},
        {"ICoreWebView2Controller::MoveFocus", slot_of(&ICoreWebView2Controller::MoveFocus), 12},
        {"ICoreWebView2Controller::Close", slot_of(&ICoreWebView2Controller::Close), 24},
        {"ICoreWebView2Controller::get_CoreWebView2", slot_of(&ICoreWebView2Controller::get_CoreWebView2), 25},
        {"ICoreWebView2Controller4::put_AllowExternalDrop", slot_of(&ICoreWebView2Controller4::put_AllowExternalDrop),
         37},
        {"ICoreWebView2Settings::put_IsWebMessageEnabled", slot_of(&ICoreWebView2Settings::put_IsWebMessageEnabled), 6},
        {"ICoreWebView2Settings::put_IsStatusBarEnabled", slot_of(&ICoreWebView2Settings::put_IsStatusBarEnabled), 10},
        {"ICoreWebView2Settings::put_AreDevToolsEnabled", slot_of(&ICoreWebView2Settings::put_AreDevToolsEnabled), 12},
        {"ICoreWebView2Settings::put_AreDefaultContextMenusEnabled",
         slot_of(&ICoreWebView2Settings::put_AreDefaultContextMenusEnabled), 14},
        {"ICoreWebView2Settings::put_AreHostObjectsAllowed", slot_of(&ICoreWebView2Settings::put_AreHostObjectsAllowed),
         16},
        {"ICoreWebView2Settings::put_IsZoomControlEnabled", slot_of(&ICoreWebView2Settings::put_IsZoomControlEnabled),
         18},
        {"ICoreWebView2::get_Settings", slot_of(&ICoreWebView2::get_Settings), 3},
        {"ICoreWebView2::Navigate", slot_of(&ICoreWebView2::Navigate), 5},
        {"ICoreWebView2::add_NavigationStarting", slot_of(&ICoreWebView2::add_NavigationStarting), 7},
        {"ICoreWebView2::add_NewWindowRequested", slot_of(&ICoreWebView2::add_NewWindowRequested), 44},
        {"ICoreWebView2::AddScriptToExecuteOnDocumentCreated",
         slot_of(&ICoreWebView2::AddScriptToExecuteOnDocumentCreated), 27},
        {"ICoreWebView2::PostWebMessageAsJson", slot_of(&ICoreWebView2::PostWebMessageAsJson), 32},
        {"ICoreWebView2::add_WebMessageReceived", slot_of(&ICoreWebView2::add_WebMessageReceived), 34},
        {"ICoreWebView2::add_WebResourceRequested", slot_of(&ICoreWebView2::add_WebResourceRequested), 55},
        {"ICoreWebView2::AddWebResourceRequestedFilter", slot_of(&ICoreWebView2::AddWebResourceRequestedFilter), 57},
        {"ICoreWebView2NavigationStartingEventArgs::get_Uri",
         slot_of(&ICoreWebView2NavigationStartingEventArgs::get_Uri), 3},
        {"ICoreWebView2NavigationStartingEventArgs::put_Cancel",
         slot_of(&ICoreWebView2NavigationStartingEventArgs::put_Cancel), 8},
        {"ICoreWebView2NewWindowRequestedEventArgs::put_Handled",
         slot_of(&ICoreWebView2NewWindowRequestedEventArgs::put_Handled), 6},
        {"ICoreWebView2WebMessageReceivedEventArgs::get_Source",
         slot_of(&ICoreWebView2WebMessageReceivedEventArgs::get_Source), 3},
        {"ICoreWebView2WebMessageReceivedEventArgs::get_WebMessageAsJson",
         slot_of(&ICoreWebView2WebMessageReceivedEventArgs::get_WebMessageAsJson), 4},
        {"ICoreWebView2WebResourceRequestedEventArgs::get_Request",
         slot_of(&ICoreWebView2WebResourceRequestedEventArgs::get_Request), 3},
        {"ICoreWebView2WebResourceRequestedEventArgs::put_Response",
         slot_of(&ICoreWebView2WebResourceRequestedEventArgs::put_Response), 5},
        {"ICoreWebView2WebResourceRequest::get_Uri", slot_of(&ICoreWebView2WebResourceRequest::get_Uri), 3},
        {"ICoreWebView2WebResourceRequest::get_Method", slot_of(&ICoreWebView2WebResourceRequest::get_Method), 5},
        // The handlers we implement: Invoke right after IUnknown.
        {"EnvironmentCompletedHandler::Invoke",
         slot_of(&ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler::Invoke), 3},
        {"ControllerCompletedHandler::Invoke",
         slot_of(&ICoreWebView2CreateCoreWebView2ControllerCompletedHandler::Invoke), 3},
        {"NavigationStartingEventHandler::Invoke", slot_of(&ICoreWebView2NavigationStartingEventHandler::Invoke), 3},
        {"NewWindowRequestedEventHandler::Invoke", slot_of(&ICoreWebView2NewWindowRequestedEventHandler::Invoke), 3},
        {"WebMessageReceivedEventHandler::Invoke", slot_of(&ICoreWebView2WebMessageReceivedEventHandler::Invoke), 3},
        {"WebResourceRequestedEventHandler::Invoke", slot_of(&ICoreWebView2WebResourceRequestedEventHandler::Invoke),
         3},
    };
    for (const Row& row : rows) EXPECT_EQ(row.declared, row.documented) << row.method;
}

TEST(WebView2Page, OnlyOurOriginCountsAsOurPage) {
    struct Case {
        const wchar_t* uri;
        bool own;
    };
    const Case cases[] = {
        {L"https://velkaro.invalid/", true},
        {L"https://velkaro.invalid/index.html?x=1", true},
        {L"https://velkaro.invalid", false},
        {L"https://velkaro.invalid.example.com/", false},
        {L"https://velkaro.invalid@evil.example/", false},
        {L"http://velkaro.invalid/", false},
        {L"about:blank", false},
        {L"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_own_page_address(c.uri), c.own) << std::wstring(c.uri).size();
}

// ---- the runtime search --------------------------------------------------------

// A scratch layout: a program folder, runtime folders and registry keys of
// the test's own, all removed afterwards.
class RuntimeSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, temp);
        root_ = std::wstring(temp) + L"velkaro-wv2-" + std::to_wstring(::GetCurrentProcessId());
        ::CreateDirectoryW(root_.c_str(), nullptr);
        program_ = root_ + L"\\program";
        ::CreateDirectoryW(program_.c_str(), nullptr);
        fake_dll_ = test::program_folder() + L"\\fake_webview2.dll";
        key_ = L"Software\\VelkaroShellTest\\" + std::to_wstring(::GetCurrentProcessId());
    }
    void TearDown() override {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VelkaroShellTest");
        std::wstring from = root_ + L'\0' + L'\0';
        SHFILEOPSTRUCTW op{};
        op.wFunc = FO_DELETE;
        op.pFrom = from.c_str();
        op.fFlags = FOF_NO_UI;
        ::SHFileOperationW(&op);
    }

    // A runtime folder holding the stand-in DLL where the runtime keeps its own.
    std::wstring runtime_folder(const std::wstring& name, bool with_dll) {
        const std::wstring folder = root_ + L"\\" + name;
        ::CreateDirectoryW(folder.c_str(), nullptr);
        ::CreateDirectoryW((folder + L"\\EBWebView").c_str(), nullptr);
        ::CreateDirectoryW((folder + L"\\EBWebView\\x64").c_str(), nullptr);
        if (with_dll) {
            EXPECT_TRUE(::CopyFileW(fake_dll_.c_str(), (folder + L"\\" + kRuntimeDll).c_str(), FALSE));
        }
        return folder;
    }
    RegistryPlace place(const std::wstring& name, const std::wstring* folder) {
        const std::wstring key = key_ + L"\\" + name;
        if (folder) {
            HKEY raw = nullptr;
            EXPECT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &raw,
                                        nullptr),
                      ERROR_SUCCESS);
            win::RegKey owned(raw);
            ::RegSetValueExW(raw, L"EBWebView", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder->c_str()),
                             static_cast<DWORD>((folder->size() + 1) * sizeof(wchar_t)));
        }
        return RegistryPlace{HKEY_CURRENT_USER, key, 0, L"EBWebView"};
    }
    void put_loader_beside_program() {
        ASSERT_TRUE(::CopyFileW(fake_dll_.c_str(), (program_ + L"\\" + kLoaderDll).c_str(), FALSE));
    }

    // What the stand-in answers through the handler: which entry point ran.
    static HRESULT answer_of(const Runtime& runtime) {
        struct Recorder final : ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler {
            HRESULT seen = E_FAIL;
            HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
            ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
            ULONG STDMETHODCALLTYPE Release() override { return 1; }
            HRESULT STDMETHODCALLTYPE Invoke(HRESULT error, ICoreWebView2Environment*) override {
                seen = error;
                return S_OK;
            }
        } recorder;
        EXPECT_EQ(create_environment(runtime, L"C:\\users\\u\\AppData\\Local\\x", &recorder), S_OK);
        return recorder.seen;
    }

    std::wstring root_, program_, fake_dll_, key_;
};

constexpr HRESULT kLoaderRan = MAKE_HRESULT(0, FACILITY_ITF, 1);
constexpr HRESULT kRuntimeRan = MAKE_HRESULT(0, FACILITY_ITF, 2);

TEST_F(RuntimeSearchTest, LoaderBesideTheProgramComesFirst) {
    put_loader_beside_program();
    const std::wstring installed = runtime_folder(L"installed", true);
    Result<Runtime> runtime = find_runtime(RuntimeSearch{program_, {place(L"a", &installed)}});
    ASSERT_TRUE(runtime) << runtime.error();
    EXPECT_EQ(runtime->source, RuntimeSource::Loader);
    EXPECT_EQ(runtime->dll_path, program_ + L"\\" + kLoaderDll);
    EXPECT_EQ(answer_of(*runtime), kLoaderRan);
}

TEST_F(RuntimeSearchTest, InstalledRuntimeFromTheFirstPlaceThatHasOne) {
    const std::wstring empty = runtime_folder(L"empty", false);
    const std::wstring second = runtime_folder(L"second", true);
    const std::wstring third = runtime_folder(L"third", true);
    Result<Runtime> runtime = find_runtime(RuntimeSearch{
        program_, {place(L"no-key", nullptr), place(L"no-dll", &empty), place(L"second", &second),
                   place(L"third", &third)}});
    ASSERT_TRUE(runtime) << runtime.error();
    EXPECT_EQ(runtime->source, RuntimeSource::InstalledRuntime);
    EXPECT_EQ(runtime->dll_path, second + L"\\" + kRuntimeDll);
    EXPECT_EQ(answer_of(*runtime), kRuntimeRan);
}

TEST_F(RuntimeSearchTest, NoRuntimeAnywhereIsAnError) {
    const std::wstring empty = runtime_folder(L"empty", false);
    Result<Runtime> runtime = find_runtime(RuntimeSearch{program_, {place(L"no-key", nullptr), place(L"x", &empty)}});
    ASSERT_FALSE(runtime);
    EXPECT_NE(runtime.error().find("WebView2"), std::string::npos);
}

}  // namespace
}  // namespace velkaro
