// The WebView2 layer as far as it can run without WebView2: the declared
// interfaces keep the documented slot of every method we call, the runtime
// search takes its places in order, and the chosen entry point is called
// with the right arguments (a stand-in DLL built with the tests answers).
#include <windows.h>

#include <gtest/gtest.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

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
    // The copy below reads the member pointer as two words, a function part and a this-adjustment,
    // so the pointer must be exactly that size or the reading means nothing.
    static_assert(sizeof(Method) == 2 * sizeof(std::ptrdiff_t));
    std::ptrdiff_t parts[2];
    // memcpy is the defined way to look at the bytes of a member pointer, since no cast turns a
    // member pointer into an array.
    std::memcpy(parts, &method, sizeof parts);
    // Returning -1 makes a non-virtual method fail its row, because every documented slot in the
    // table is 3 or more.
    if ((parts[0] & 1) == 0) return -1;  // not virtual
    // With 8-byte pointers, slot 3 is byte offset 24. The pointer part then holds 25, and (25 - 1)
    // / 8 gives back 3.
    return (parts[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

// Each row pairs a method the layer calls or implements with two values: what slot_of finds in the
// declared interface, and the slot from the interface's published order. A mismatch would make a
// call through the real runtime land on a different method.
TEST(WebView2Declarations, EveryCalledMethodSitsInItsDocumentedSlot) {
    struct Row {
        const char* method;
        // Comes from slot_of, so it is -1 for a method declared non-virtual.
        std::ptrdiff_t declared;
        std::ptrdiff_t documented;  // IUnknown's three, then the interface's order
    };
    // A derived interface's slots continue from its base's last one, which is why, for example,
    // the Settings4 rows carry numbers above the Settings3 row.
    const Row rows[] = {
        {"ICoreWebView2Environment::CreateCoreWebView2Controller",
         slot_of(&ICoreWebView2Environment::CreateCoreWebView2Controller), 3},
        {"ICoreWebView2Environment::CreateWebResourceResponse",
         slot_of(&ICoreWebView2Environment::CreateWebResourceResponse), 4},
        {"ICoreWebView2Controller::put_IsVisible", slot_of(&ICoreWebView2Controller::put_IsVisible), 4},
        {"ICoreWebView2Controller::put_Bounds", slot_of(&ICoreWebView2Controller::put_Bounds), 6},
        {"ICoreWebView2Controller::MoveFocus", slot_of(&ICoreWebView2Controller::MoveFocus), 12},
        {"ICoreWebView2Controller::NotifyParentWindowPositionChanged",
         slot_of(&ICoreWebView2Controller::NotifyParentWindowPositionChanged), 23},
        {"ICoreWebView2Controller::Close", slot_of(&ICoreWebView2Controller::Close), 24},
        {"ICoreWebView2Controller::get_CoreWebView2", slot_of(&ICoreWebView2Controller::get_CoreWebView2), 25},
        {"ICoreWebView2Controller2::put_DefaultBackgroundColor",
         slot_of(&ICoreWebView2Controller2::put_DefaultBackgroundColor), 27},
        {"ICoreWebView2Controller4::get_AllowExternalDrop", slot_of(&ICoreWebView2Controller4::get_AllowExternalDrop),
         36},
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
        {"ICoreWebView2Settings3::put_AreBrowserAcceleratorKeysEnabled",
         slot_of(&ICoreWebView2Settings3::put_AreBrowserAcceleratorKeysEnabled), 24},
        {"ICoreWebView2Settings4::put_IsPasswordAutosaveEnabled",
         slot_of(&ICoreWebView2Settings4::put_IsPasswordAutosaveEnabled), 26},
        {"ICoreWebView2Settings4::put_IsGeneralAutofillEnabled",
         slot_of(&ICoreWebView2Settings4::put_IsGeneralAutofillEnabled), 28},
        {"ICoreWebView2Settings::put_AreDefaultScriptDialogsEnabled",
         slot_of(&ICoreWebView2Settings::put_AreDefaultScriptDialogsEnabled), 8},
        {"ICoreWebView2::add_FrameNavigationStarting", slot_of(&ICoreWebView2::add_FrameNavigationStarting), 17},
        {"ICoreWebView2_4::add_DownloadStarting", slot_of(&ICoreWebView2_4::add_DownloadStarting), 75},
        {"ICoreWebView2_19::put_MemoryUsageTargetLevel", slot_of(&ICoreWebView2_19::put_MemoryUsageTargetLevel), 120},
        {"ICoreWebView2DownloadStartingEventArgs::put_Cancel", slot_of(&ICoreWebView2DownloadStartingEventArgs::put_Cancel),
         5},
        {"ICoreWebView2DownloadStartingEventArgs::get_ResultFilePath",
         slot_of(&ICoreWebView2DownloadStartingEventArgs::get_ResultFilePath), 6},
        {"ICoreWebView2DownloadStartingEventArgs::put_ResultFilePath",
         slot_of(&ICoreWebView2DownloadStartingEventArgs::put_ResultFilePath), 7},
        {"ICoreWebView2DownloadStartingEventArgs::put_Handled",
         slot_of(&ICoreWebView2DownloadStartingEventArgs::put_Handled), 9},
        {"ICoreWebView2DownloadStartingEventArgs::GetDeferral",
         slot_of(&ICoreWebView2DownloadStartingEventArgs::GetDeferral), 10},
        {"ICoreWebView2Deferral::Complete", slot_of(&ICoreWebView2Deferral::Complete), 3},
        {"ICoreWebView2::get_Settings", slot_of(&ICoreWebView2::get_Settings), 3},
        {"ICoreWebView2::Navigate", slot_of(&ICoreWebView2::Navigate), 5},
        {"ICoreWebView2::add_NavigationStarting", slot_of(&ICoreWebView2::add_NavigationStarting), 7},
        {"ICoreWebView2::add_NewWindowRequested", slot_of(&ICoreWebView2::add_NewWindowRequested), 44},
        {"ICoreWebView2::add_PermissionRequested", slot_of(&ICoreWebView2::add_PermissionRequested), 23},
        {"ICoreWebView2::add_ProcessFailed", slot_of(&ICoreWebView2::add_ProcessFailed), 25},
        {"ICoreWebView2::Reload", slot_of(&ICoreWebView2::Reload), 31},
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
        {"ICoreWebView2WebMessageReceivedEventArgs2::get_AdditionalObjects",
         slot_of(&ICoreWebView2WebMessageReceivedEventArgs2::get_AdditionalObjects), 6},
        {"ICoreWebView2ObjectCollectionView::get_Count", slot_of(&ICoreWebView2ObjectCollectionView::get_Count), 3},
        {"ICoreWebView2ObjectCollectionView::GetValueAtIndex",
         slot_of(&ICoreWebView2ObjectCollectionView::GetValueAtIndex), 4},
        {"ICoreWebView2File::get_Path", slot_of(&ICoreWebView2File::get_Path), 3},
        {"ICoreWebView2PermissionRequestedEventArgs::put_State",
         slot_of(&ICoreWebView2PermissionRequestedEventArgs::put_State), 7},
        {"ICoreWebView2ProcessFailedEventArgs::get_ProcessFailedKind",
         slot_of(&ICoreWebView2ProcessFailedEventArgs::get_ProcessFailedKind), 3},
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
        {"PermissionRequestedEventHandler::Invoke", slot_of(&ICoreWebView2PermissionRequestedEventHandler::Invoke), 3},
        {"ProcessFailedEventHandler::Invoke", slot_of(&ICoreWebView2ProcessFailedEventHandler::Invoke), 3},
        {"DownloadStartingEventHandler::Invoke", slot_of(&ICoreWebView2DownloadStartingEventHandler::Invoke), 3},
        {"AddScriptCompletedHandler::Invoke",
         slot_of(&ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler::Invoke), 3},
    };
    // EXPECT rather than ASSERT, so one run reports every wrong slot, each tagged with its
    // method's name.
    for (const Row& row : rows) EXPECT_EQ(row.declared, row.documented) << row.method;
}

// StringFromGUID2 prints an IID in the braced registry form, so a wrong byte in a declared
// constant shows up as readable text.
TEST(WebView2Declarations, InterfaceIdsReadAsTheirRegisteredText) {
    // The braced text splits the same way as the struct's fields, so a
    // byte put into the wrong field shows here.
    struct Case {
        const char* name;
        const IID* iid;
        const wchar_t* text;
    };
    const Case cases[] = {
        {"ICoreWebView2Controller2", &kIidController2, L"{C979903E-D4CA-4228-92EB-47EE3FA96EAB}"},
        {"ICoreWebView2Controller4", &kIidController4, L"{97D418D5-A426-4E49-A151-E1A10F327D9E}"},
        {"ICoreWebView2Settings3", &kIidSettings3, L"{FDB5AB74-AF33-4854-84F0-0A631DEB5EBA}"},
        {"ICoreWebView2Settings4", &kIidSettings4, L"{CB56846C-4168-4D53-B04F-03B6D6796FF2}"},
        {"ICoreWebView2WebMessageReceivedEventArgs2", &kIidWebMessageReceivedEventArgs2,
         L"{06FC7AB7-C90C-4297-9389-33CA01CF6D5E}"},
        {"ICoreWebView2ObjectCollectionView", &kIidObjectCollectionView, L"{0F36FD87-4F69-4415-98DA-888F89FB9A33}"},
        {"ICoreWebView2File", &kIidFile, L"{F2C19559-6BC1-4583-A757-90021BE9AFEC}"},
        {"ICoreWebView2_4", &kIidWebView4, L"{20D02D59-6DF2-42DC-BD06-F98A694B1302}"},
        {"ICoreWebView2_19", &kIidWebView19, L"{6921F954-79B0-437F-A997-C85811897C68}"},
        // The handlers we implement answer for these.
        {"EnvironmentCompletedHandler", &ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler::kIid,
         L"{4E8A3389-C9D8-4BD2-B6B5-124FEE6CC14D}"},
        {"ControllerCompletedHandler", &ICoreWebView2CreateCoreWebView2ControllerCompletedHandler::kIid,
         L"{6C4819F3-C9B7-4260-8127-C9F5BDE7F68C}"},
        {"NavigationStartingEventHandler", &ICoreWebView2NavigationStartingEventHandler::kIid,
         L"{9ADBE429-F36D-432B-9DDC-F8881FBD76E3}"},
        {"NewWindowRequestedEventHandler", &ICoreWebView2NewWindowRequestedEventHandler::kIid,
         L"{D4C185FE-C81C-4989-97AF-2D3FA7AB5651}"},
        {"WebMessageReceivedEventHandler", &ICoreWebView2WebMessageReceivedEventHandler::kIid,
         L"{57213F19-00E6-49FA-8E07-898EA01ECBD2}"},
        {"WebResourceRequestedEventHandler", &ICoreWebView2WebResourceRequestedEventHandler::kIid,
         L"{AB00B74C-15F1-4646-80E8-E76341D25D71}"},
        {"PermissionRequestedEventHandler", &ICoreWebView2PermissionRequestedEventHandler::kIid,
         L"{15E1C6A3-C72A-4DF3-91D7-D097FBEC6BFD}"},
        {"ProcessFailedEventHandler", &ICoreWebView2ProcessFailedEventHandler::kIid,
         L"{79E0AEA4-990B-42D9-AA1D-0FCC2E5BC7F1}"},
        {"AddScriptCompletedHandler", &ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler::kIid,
         L"{B99369F3-9B11-47B5-BC6F-8E7895FCEA17}"},
        {"DownloadStartingEventHandler", &ICoreWebView2DownloadStartingEventHandler::kIid,
         L"{EFEDC989-C396-41CA-83F7-07F845A55724}"},
    };
    for (const Case& c : cases) {
        // The braced form is 38 characters plus the terminator, so 40 leaves room. The zero fill
        // keeps the buffer terminated even if nothing is written.
        wchar_t text[40] = {};
        // StringFromGUID2 answers 0 when the buffer is too small, and the ASSERT ends the test
        // there so unfilled text is never compared.
        ASSERT_GT(::StringFromGUID2(*c.iid, text, 40), 0);
        EXPECT_EQ(std::wstring(text), std::wstring(c.text)) << c.name;
    }
}

// The cases pin the edges of the match. The exact https origin with a slash and any path after it
// is ours. A missing slash, a longer host, a host after an @ and the http scheme are not.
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
    // A failure is tagged with the address's length, since the wide text itself is not what is
    // streamed.
    for (const Case& c : cases) EXPECT_EQ(is_own_page_address(c.uri), c.own) << std::wstring(c.uri).size();
}

// A message counts as the drop only when it is a JSON object whose event member is the string
// drop. Extra members are allowed, but an array value, another event, a bare string, cut-off JSON
// and empty text are not.
TEST(WebView2Page, OnlyADropEventIsTheDropMessage) {
    struct Case {
        const char* json;
        bool drop;
    };
    const Case cases[] = {
        {R"({"event":"drop"})", true},
        {R"({"event":"drop","extra":1})", true},
        {R"({"event":"over"})", false},
        {R"({"event":["drop"]})", false},
        {R"({"id":1,"cmd":"get_app_state","args":{}})", false},
        {R"("drop")", false},
        {R"({"event":"drop")", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_page_drop_message(c.json), c.drop) << c.json;
}

// Only the exact value 1 turns DevTools on. Unset, 0, other words and the empty value all leave it
// off.
TEST(WebView2Page, DevToolsOnlyWhenAskedForExactly) {
    const struct {
        const wchar_t* value;  // null: unset
        bool on;
    } cases[] = {{nullptr, false}, {L"1", true}, {L"0", false}, {L"true", false}, {L"", false}};
    // SetEnvironmentVariableW with a null value removes the variable, which is how the first case
    // is made unset.
    for (const auto& c : cases) {
        ::SetEnvironmentVariableW(L"VELKARO_DEVTOOLS", c.value);
        // 99 marks the unset case in a failure message, as no value here has that length.
        EXPECT_EQ(devtools_requested(), c.on) << (c.value ? std::wstring(c.value).size() : 99);
    }
    ::SetEnvironmentVariableW(L"VELKARO_DEVTOOLS", nullptr);
}

// ---- the runtime search --------------------------------------------------------

// A scratch layout: a program folder, runtime folders and registry keys of
// the test's own, all removed afterwards.
class RuntimeSearchTest : public ::testing::Test {
protected:
    // Every name carries the process id, so runs at the same time keep to their own folder and
    // key.
    void SetUp() override {
        wchar_t temp[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, temp);
        // GetTempPathW ends its answer with a backslash, so the name is appended directly.
        root_ = std::wstring(temp) + L"velkaro-wv2-" + std::to_wstring(::GetCurrentProcessId());
        ::CreateDirectoryW(root_.c_str(), nullptr);
        // program_ plays the program's own folder, the place where the search looks for a loader
        // first.
        program_ = root_ + L"\\program";
        ::CreateDirectoryW(program_.c_str(), nullptr);
        // The DLL built with the tests is taken from the test program's folder and copied under
        // whichever name a test needs.
        fake_dll_ = test::program_folder() + L"\\fake_webview2.dll";
        // Registry places for one test sit under this key, one subkey per place name.
        key_ = L"Software\\VelkaroShellTest\\" + std::to_wstring(::GetCurrentProcessId());
    }
    void TearDown() override {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VelkaroShellTest");
        // SHFileOperationW takes a list ended by two zero characters. The two appended here sit
        // inside the string, and c_str adds a third.
        std::wstring from = root_ + L'\0' + L'\0';
        SHFILEOPSTRUCTW op{};
        op.wFunc = FO_DELETE;
        op.pFrom = from.c_str();
        // FOF_NO_UI deletes without asking or showing anything, and the folder goes with
        // everything in it.
        op.fFlags = FOF_NO_UI;
        ::SHFileOperationW(&op);
    }

    // A runtime folder holding the stand-in DLL where the runtime keeps its own.
    std::wstring runtime_folder(const std::wstring& name, bool with_dll) {
        // This folder is what a registry place names. The DLL sits at kRuntimeDll beneath it, and
        // that name may include subfolders.
        const std::wstring folder = root_ + L"\\" + name;
        const std::wstring dll = folder + L"\\" + kRuntimeDll;
        ::SHCreateDirectoryExW(nullptr, dll.substr(0, dll.find_last_of(L'\\')).c_str(), nullptr);
        // The DLL's parent folder is created in both cases, so a folder without the DLL still
        // exists and the search must look inside it to reject it.
        if (with_dll) {
            // FALSE lets the copy overwrite a file already there.
            EXPECT_TRUE(::CopyFileW(fake_dll_.c_str(), (folder + L"\\" + kRuntimeDll).c_str(), FALSE));
        }
        return folder;
    }
    // With a null folder no key is written, so the returned place names a key that does not exist,
    // which the search has to pass over.
    RegistryPlace place(const std::wstring& name, const std::wstring* folder) {
        const std::wstring key = key_ + L"\\" + name;
        if (folder) {
            HKEY raw = nullptr;
            // Only KEY_SET_VALUE is asked for, as the key is opened just to write one value.
            EXPECT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &raw,
                                        nullptr),
                      ERROR_SUCCESS);
            // RegKey closes the key when this block ends, after the value is written. The byte
            // size counts the terminating zero, as REG_SZ expects.
            win::RegKey owned(raw);
            ::RegSetValueExW(raw, L"EBWebView", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder->c_str()),
                             static_cast<DWORD>((folder->size() + 1) * sizeof(wchar_t)));
        }
        // The search is to read the EBWebView value under this key in HKEY_CURRENT_USER.
        return RegistryPlace{HKEY_CURRENT_USER, key, 0, L"EBWebView"};
    }
    void put_loader_beside_program() {
        // The same DLL, copied as kLoaderDll into program_, is what the search should prefer over
        // any installed runtime.
        ASSERT_TRUE(::CopyFileW(fake_dll_.c_str(), (program_ + L"\\" + kLoaderDll).c_str(), FALSE));
    }

    // What the stand-in answers through the handler: which entry point ran.
    static HRESULT answer_of(const Runtime& runtime) {
        // The recorder lives on this stack frame, so its reference counts are fixed numbers and
        // Release never frees it. QueryInterface refuses every interface.
        struct Recorder final : ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler {
            // E_FAIL stays if Invoke is not called, and it matches neither kLoaderRan nor
            // kRuntimeRan, so a handler that was never reached fails the comparison.
            HRESULT seen = E_FAIL;
            HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
            ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
            ULONG STDMETHODCALLTYPE Release() override { return 1; }
            HRESULT STDMETHODCALLTYPE Invoke(HRESULT error, ICoreWebView2Environment*) override {
                seen = error;
                return S_OK;
            }
        } recorder;
        // seen is read right after this call, so the DLL must invoke the handler before
        // create_environment returns.
        EXPECT_EQ(create_environment(runtime, L"C:\\users\\u\\AppData\\Local\\x", &recorder), S_OK);
        return recorder.seen;
    }

    std::wstring root_, program_, fake_dll_, key_;
};

// Severity 0 makes both of these success codes. With FACILITY_ITF they come to 0x00040001 and
// 0x00040002, distinct from S_OK and from each other.
constexpr HRESULT kLoaderRan = MAKE_HRESULT(0, FACILITY_ITF, 1);
constexpr HRESULT kRuntimeRan = MAKE_HRESULT(0, FACILITY_ITF, 2);

// Place a names a folder that holds a runtime, yet the loader beside the program wins, and the
// entry point reached is the loader's.
TEST_F(RuntimeSearchTest, LoaderBesideTheProgramComesFirst) {
    put_loader_beside_program();
    const std::wstring installed = runtime_folder(L"installed", true);
    Result<Runtime> runtime = find_runtime(RuntimeSearch{program_, {place(L"a", &installed)}});
    // The error text is streamed, so a failed search explains itself.
    ASSERT_TRUE(runtime) << runtime.error();
    EXPECT_EQ(runtime->source, RuntimeSource::Loader);
    EXPECT_EQ(runtime->dll_path, program_ + L"\\" + kLoaderDll);
    EXPECT_EQ(answer_of(*runtime), kLoaderRan);
}

// Places are tried in list order. A missing key and a folder without the DLL are passed over, and
// the second folder's runtime wins over the third's.
TEST_F(RuntimeSearchTest, InstalledRuntimeFromTheFirstPlaceThatHasOne) {
    const std::wstring empty = runtime_folder(L"empty", false);
    const std::wstring second = runtime_folder(L"second", true);
    const std::wstring third = runtime_folder(L"third", true);
    Result<Runtime> runtime = find_runtime(RuntimeSearch{
        program_, {place(L"no-key", nullptr), place(L"no-dll", &empty), place(L"second", &second),
                   place(L"third", &third)}});
    ASSERT_TRUE(runtime) << runtime.error();
    EXPECT_EQ(runtime->source, RuntimeSource::InstalledRuntime);
    // The path reported is the DLL inside the chosen folder, not the folder itself.
    EXPECT_EQ(runtime->dll_path, second + L"\\" + kRuntimeDll);
    EXPECT_EQ(answer_of(*runtime), kRuntimeRan);
}

// With no loader and no place holding the DLL, find_runtime fails with a text that names WebView2.
TEST_F(RuntimeSearchTest, NoRuntimeAnywhereIsAnError) {
    const std::wstring empty = runtime_folder(L"empty", false);
    Result<Runtime> runtime = find_runtime(RuntimeSearch{program_, {place(L"no-key", nullptr), place(L"x", &empty)}});
    ASSERT_FALSE(runtime);
    EXPECT_NE(runtime.error().find("WebView2"), std::string::npos);
}

}  // namespace
}  // namespace velkaro
