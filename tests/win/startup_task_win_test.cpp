// The packaged start-with-Windows path. Wine has no StartupTask class, so
// the request flow runs against fake runtime objects here; the real class is
// only reached far enough to see its activation fail cleanly.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <cstddef>
#include <regex>
#include <string>
#include <type_traits>
#include <vector>

#include "host/system/com_error.hpp"
#include "host/system/utf16_win.hpp"
#include "host/system/winrt_startup_task_win.hpp"
#include "i18n/host/catalog.hpp"

namespace velkaro {
namespace {

using winrt::AsyncInfo;
using winrt::AsyncInfoVtbl;
using winrt::AsyncOperation;
using winrt::AsyncOperationVtbl;
using winrt::AsyncStatus;
using winrt::StartupTask;
using winrt::StartupTaskState;
using winrt::StartupTaskStatics;
using winrt::StartupTaskStaticsVtbl;
using winrt::StartupTaskVtbl;

// ---------------------------------------------------------------------------
// Slot order: a wrong slot still compiles and calls some other method at run
// time, so every slot we declare is checked against the metadata's order.

struct Slot {
    // Qualified name printed when a check fails, built by the macro from the stringised vtable and
    // member names.
    const char* method;
    // Byte offset of the member as the compiler laid it out.
    std::size_t offset;
    // Zero-based slot index from the metadata. The expected offset is this times the pointer size,
    // so slot 6 on a 64-bit build is 48 bytes.
    std::size_t documented;
};

// Builds one Slot per member so the label, the offsetof and the documented index cannot drift
// apart. The macro is undefined right after the test that uses it.
#define VELKARO_SLOT(vtbl, member, documented) \
    Slot { #vtbl "::" #member, offsetof(vtbl, member), documented }

// Short aliases keep the stringised names readable. Both IAsyncOperation instantiations are
// checked because each is a separate struct.
template <class T>
using OperationVtbl = AsyncOperationVtbl<T>;
using TaskOperationVtbl = OperationVtbl<StartupTask*>;
using StateOperationVtbl = OperationVtbl<StartupTaskState>;
using InspectableVtbl = winrt::InspectableSlots<AsyncInfo>;

// Each derived vtable begins with its inspectable block at offset 0, which is why the interface's
// own methods start at slot 6, just after the six IInspectable slots.
TEST(StartupTaskDeclarations, EverySlotSitsWhereTheMetadataPutsIt) {
    const Slot slots[] = {
        VELKARO_SLOT(InspectableVtbl, QueryInterface, 0),
        VELKARO_SLOT(InspectableVtbl, AddRef, 1),
        VELKARO_SLOT(InspectableVtbl, Release, 2),
        VELKARO_SLOT(InspectableVtbl, GetIids, 3),
        VELKARO_SLOT(InspectableVtbl, GetRuntimeClassName, 4),
        VELKARO_SLOT(InspectableVtbl, GetTrustLevel, 5),
        VELKARO_SLOT(StartupTaskStaticsVtbl, inspectable, 0),
        VELKARO_SLOT(StartupTaskStaticsVtbl, GetForCurrentPackageAsync, 6),
        VELKARO_SLOT(StartupTaskStaticsVtbl, GetAsync, 7),
        VELKARO_SLOT(StartupTaskVtbl, inspectable, 0),
        VELKARO_SLOT(StartupTaskVtbl, RequestEnableAsync, 6),
        VELKARO_SLOT(StartupTaskVtbl, Disable, 7),
        VELKARO_SLOT(StartupTaskVtbl, get_State, 8),
        VELKARO_SLOT(StartupTaskVtbl, get_TaskId, 9),
        VELKARO_SLOT(AsyncInfoVtbl, inspectable, 0),
        VELKARO_SLOT(AsyncInfoVtbl, get_Id, 6),
        VELKARO_SLOT(AsyncInfoVtbl, get_Status, 7),
        VELKARO_SLOT(AsyncInfoVtbl, get_ErrorCode, 8),
        VELKARO_SLOT(AsyncInfoVtbl, Cancel, 9),
        VELKARO_SLOT(AsyncInfoVtbl, Close, 10),
        VELKARO_SLOT(TaskOperationVtbl, inspectable, 0),
        VELKARO_SLOT(TaskOperationVtbl, put_Completed, 6),
        VELKARO_SLOT(TaskOperationVtbl, get_Completed, 7),
        VELKARO_SLOT(TaskOperationVtbl, GetResults, 8),
        VELKARO_SLOT(StateOperationVtbl, inspectable, 0),
        VELKARO_SLOT(StateOperationVtbl, put_Completed, 6),
        VELKARO_SLOT(StateOperationVtbl, get_Completed, 7),
        VELKARO_SLOT(StateOperationVtbl, GetResults, 8),
    };
    // Compares the compiled offset with documented * sizeof(void*); the streamed name identifies
    // the member in any failure.
    for (const Slot& slot : slots)
        EXPECT_EQ(slot.offset, slot.documented * sizeof(void*)) << slot.method;

    // No slot missing at the end and no padding between slots.
    struct Size {
        const char* vtbl;
        std::size_t size, slots;
    };
    // Counts are the six IInspectable slots plus the interface's own methods, e.g. IStartupTask
    // has 6 + 4 = 10 and IAsyncInfo 6 + 5 = 11.
    const Size sizes[] = {
        {"IInspectable", sizeof(InspectableVtbl), 6},
        {"IStartupTaskStatics", sizeof(StartupTaskStaticsVtbl), 8},
        {"IStartupTask", sizeof(StartupTaskVtbl), 10},
        {"IAsyncInfo", sizeof(AsyncInfoVtbl), 11},
        {"IAsyncOperation<StartupTask>", sizeof(TaskOperationVtbl), 9},
        {"IAsyncOperation<StartupTaskState>", sizeof(StateOperationVtbl), 9},
    };
    // A size equal to the count times the pointer size rules out both a trailing member being left
    // out and padding between members.
    for (const Size& s : sizes) EXPECT_EQ(s.size, s.slots * sizeof(void*)) << s.vtbl;
}

#undef VELKARO_SLOT

TEST(StartupTaskDeclarations, InterfaceIdsReadAsTheirRegisteredText) {
    // The braced text splits the same way as the struct's fields, so a
    // byte put into the wrong field shows here.
    struct Case {
        const IID* iid;
        const wchar_t* text;
    };
    const Case cases[] = {
        {&winrt::kIidStartupTaskStatics, L"{EE5B60BD-A148-41A7-B26E-E8B88A1E62F8}"},
        {&winrt::kIidStartupTask, L"{F75C23C8-B5F2-4F6C-88DD-36CB1D599D17}"},
        {&winrt::kIidAsyncInfo, L"{00000036-0000-0000-C000-000000000046}"},
    };
    for (const Case& c : cases) {
        // Forty wide characters hold the 38-character braced text plus its terminator.
        wchar_t text[40] = {};
        // StringFromGUID2 returns the characters written, or zero when the buffer is too small, so
        // the assertion stops this case before the comparison.
        ASSERT_GT(::StringFromGUID2(*c.iid, text, 40), 0);
        EXPECT_EQ(std::wstring(text), std::wstring(c.text));
    }
}

// ---------------------------------------------------------------------------
// The request flow against fakes. Each fake counts its references: the one
// the test holds stays, everything handed to the flow must come back.

constexpr HRESULT kIllegalMethodCall = static_cast<HRESULT>(0x8000000E);  // E_ILLEGAL_METHOD_CALL

// Fake IAsyncOperation<T> that also serves IAsyncInfo from the same object. Its status is scripted
// by polls_left and outcome, and each call the flow makes is appended to the shared log so the
// test can check which methods ran.
template <class T>
struct FakeOperation {
    // Must stay the first member: of(AsyncOperation<T>*) casts the interface pointer straight to
    // the whole fake.
    AsyncOperation<T> operation{&kOperationVtbl};
    // Second interface of the same object; of(AsyncInfo*) steps back by this member's offset to
    // reach the fake.
    AsyncInfo info{&kInfoVtbl};
    // Starts at 1 for the reference the test holds. Release never frees anything, since the fakes
    // live on the test's stack. A count back at 1 after the call shows every reference taken was
    // released.
    LONG refs = 1;
    int polls_left = 0;  // get_Status answers Started this many times first
    AsyncStatus outcome = AsyncStatus::Completed;
    HRESULT error_code = S_OK;
    // For T = StartupTask* this is the task GetResults hands out, or null to script a lookup that
    // finds nothing.
    T result{};
    // Must be set before the flow runs, because status, cancel and results push to it directly.
    std::vector<std::string>* log = nullptr;

    static FakeOperation* of(AsyncOperation<T>* p) { return reinterpret_cast<FakeOperation*>(p); }
    static FakeOperation* of(AsyncInfo* p) {
        return reinterpret_cast<FakeOperation*>(reinterpret_cast<char*>(p) - offsetof(FakeOperation, info));
    }
    // Templated on the interface pointer so one function fills both vtables; the of overload
    // picked by Self finds the fake either way.
    template <class Self>
    static ULONG STDMETHODCALLTYPE add_ref(Self* self) {
        return static_cast<ULONG>(++of(self)->refs);
    }
    template <class Self>
    static ULONG STDMETHODCALLTYPE release(Self* self) {
        return static_cast<ULONG>(--of(self)->refs);
    }
    template <class Self>
    static HRESULT STDMETHODCALLTYPE query(Self* self, const IID& iid, void** out) {
        FakeOperation* f = of(self);
        if (iid == winrt::kIidAsyncInfo) {
            ++f->refs;
            *out = &f->info;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    static HRESULT STDMETHODCALLTYPE status(AsyncInfo* self, AsyncStatus* out) {
        FakeOperation* f = of(self);
        f->log->push_back("get_Status");
        *out = f->polls_left-- > 0 ? AsyncStatus::Started : f->outcome;
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE error(AsyncInfo* self, HRESULT* out) {
        *out = of(self)->error_code;
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE cancel(AsyncInfo* self) {
        of(self)->log->push_back("Cancel");
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE results(AsyncOperation<T>* self, T* out) {
        FakeOperation* f = of(self);
        // GetResults before any get_Status finds polls_left still 0 and is refused. Only once
        // get_Status has reported the final state has the counter gone negative.
        f->log->push_back("GetResults");
        // Results exist only once the operation has completed.
        if (f->polls_left >= 0 || f->outcome != AsyncStatus::Completed) return kIllegalMethodCall;
        *out = f->result;
        // A returned task carries its own reference, which the caller must release. The task's
        // count returning to 1 checks that it was.
        if constexpr (std::is_pointer_v<T>) {
            if (*out) (*out)->vtbl->inspectable.AddRef(*out);
        }
        return S_OK;
    }

    // Only the slots the flow uses are filled. GetIids, GetRuntimeClassName, GetTrustLevel and
    // both Completed slots stay null.
    static constexpr AsyncOperationVtbl<T> kOperationVtbl{
        {query, add_ref, release, nullptr, nullptr, nullptr}, nullptr, nullptr, results};
    // The AsyncInfo table fills get_Status, get_ErrorCode and Cancel; get_Id and Close stay null.
    static constexpr AsyncInfoVtbl kInfoVtbl{
        {query, add_ref, release, nullptr, nullptr, nullptr}, nullptr, status, error, cancel, nullptr};
};

// Fake task whose RequestEnableAsync hands out the scripted request operation and whose Disable
// answers disable_hr, logging each call.
struct FakeTask {
    StartupTask task{&kVtbl};
    LONG refs = 1;
    HRESULT disable_hr = S_OK;
    HRESULT request_hr = S_OK;
    FakeOperation<StartupTaskState>* request = nullptr;
    std::vector<std::string>* log = nullptr;

    static FakeTask* of(StartupTask* p) { return reinterpret_cast<FakeTask*>(p); }
    static ULONG STDMETHODCALLTYPE add_ref(StartupTask* self) { return static_cast<ULONG>(++of(self)->refs); }
    static ULONG STDMETHODCALLTYPE release(StartupTask* self) { return static_cast<ULONG>(--of(self)->refs); }
    // On a scripted failure it returns at once with no operation, so the request fake's count is
    // untouched. On success it takes a reference on the caller's behalf.
    static HRESULT STDMETHODCALLTYPE request_enable(StartupTask* self, AsyncOperation<StartupTaskState>** out) {
        FakeTask* f = of(self);
        f->log->push_back("RequestEnableAsync");
        if (FAILED(f->request_hr)) return f->request_hr;
        ++f->request->refs;
        *out = &f->request->operation;
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE disable(StartupTask* self) {
        FakeTask* f = of(self);
        f->log->push_back("Disable");
        return f->disable_hr;
    }
    // QueryInterface is null, so the fake task is reachable only through this interface.
    static constexpr StartupTaskVtbl kVtbl{
        {nullptr, add_ref, release, nullptr, nullptr, nullptr}, request_enable, disable, nullptr, nullptr};
};

// Fake statics whose GetAsync records the id it was given, so the test can check the flow passed
// its argument on unchanged.
struct FakeStatics {
    StartupTaskStatics statics{&kVtbl};
    LONG refs = 1;
    HRESULT get_hr = S_OK;
    winrt::Hstring asked_id = nullptr;
    FakeOperation<StartupTask*>* lookup = nullptr;
    std::vector<std::string>* log = nullptr;

    static FakeStatics* of(StartupTaskStatics* p) { return reinterpret_cast<FakeStatics*>(p); }
    static ULONG STDMETHODCALLTYPE add_ref(StartupTaskStatics* self) { return static_cast<ULONG>(++of(self)->refs); }
    static ULONG STDMETHODCALLTYPE release(StartupTaskStatics* self) { return static_cast<ULONG>(--of(self)->refs); }
    // Records the id before checking get_hr, so asked_id is also checked in the "lookup refused at
    // once" case.
    static HRESULT STDMETHODCALLTYPE get_async(StartupTaskStatics* self, winrt::Hstring id,
                                               AsyncOperation<StartupTask*>** out) {
        FakeStatics* f = of(self);
        f->log->push_back("GetAsync");
        f->asked_id = id;
        if (FAILED(f->get_hr)) return f->get_hr;
        ++f->lookup->refs;
        *out = &f->lookup->operation;
        return S_OK;
    }
    static constexpr StartupTaskStaticsVtbl kVtbl{
        {nullptr, add_ref, release, nullptr, nullptr, nullptr}, nullptr, get_async};
};

// One scripted run. Fields default to the plain success path, so each table entry sets only what
// it changes.
struct FlowCase {
    const char* name;
    bool enabled = true;
    // The lookup of the task.
    HRESULT get_hr = S_OK;
    AsyncStatus lookup_outcome = AsyncStatus::Completed;
    HRESULT lookup_error = S_OK;
    bool no_task = false;
    // Disable, or the enable request.
    HRESULT disable_hr = S_OK;
    HRESULT request_hr = S_OK;
    AsyncStatus request_outcome = AsyncStatus::Completed;
    HRESULT request_error = S_OK;
    StartupTaskState state = StartupTaskState::Enabled;
    // Started answers for both operations, unless lookup_polls or request_polls overrides one of
    // them.
    int polls = 0;
    // Expected: success when key is null; err.startup's detail is the COM
    // error text of detail.
    const char* key = nullptr;
    HRESULT detail = S_OK;
    // Polls of one operation alone, when set.
    int lookup_polls = -1;
    int request_polls = -1;
};

// Each step's wait in these tests: long enough for a few polls.
constexpr DWORD kTestWaitMs = 300;
// An operation that never leaves the Started state.
constexpr int kNever = 1 << 30;

// Each case builds fresh fakes wired lookup to task to request, runs the flow, then checks the
// message, the id passed through, every reference count and which methods were called.
TEST(StartupTaskRequest, FollowsTheTaskStateAndReportsEveryFailingStep) {
    const HRESULT not_found = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    const HRESULT timeout = HRESULT_FROM_WIN32(ERROR_TIMEOUT);
    const HRESULT cancelled = HRESULT_FROM_WIN32(ERROR_CANCELLED);
    // Example: "lookup in error without a code" scripts Error with error code S_OK and expects
    // E_FAIL as the detail. A cancelled lookup expects ERROR_CANCELLED as an HRESULT, and a
    // missing task expects ERROR_NOT_FOUND.
    const FlowCase cases[] = {
        {.name = "enabled", .state = StartupTaskState::Enabled},
        {.name = "enabled by policy", .state = StartupTaskState::EnabledByPolicy},
        {.name = "user switched it off",
         .state = StartupTaskState::DisabledByUser,
         .key = "err.startup_disabled_by_user"},
        {.name = "still disabled", .state = StartupTaskState::Disabled, .key = "err.startup_policy"},
        {.name = "disabled by policy", .state = StartupTaskState::DisabledByPolicy, .key = "err.startup_policy"},
        {.name = "operations still running for a while", .state = StartupTaskState::Enabled, .polls = 3},
        {.name = "disable", .enabled = false},
        {.name = "disable with the user's switch off", .enabled = false, .state = StartupTaskState::DisabledByUser},
        {.name = "disable refused", .enabled = false, .disable_hr = E_ACCESSDENIED, .key = "err.startup",
         .detail = E_ACCESSDENIED},
        {.name = "lookup refused at once", .get_hr = E_ACCESSDENIED, .key = "err.startup", .detail = E_ACCESSDENIED},
        {.name = "lookup ends in error",
         .lookup_outcome = AsyncStatus::Error,
         .lookup_error = not_found,
         .key = "err.startup",
         .detail = not_found},
        {.name = "lookup in error without a code",
         .lookup_outcome = AsyncStatus::Error,
         .lookup_error = S_OK,
         .key = "err.startup",
         .detail = E_FAIL},
        {.name = "lookup cancelled", .lookup_outcome = AsyncStatus::Canceled, .key = "err.startup",
         .detail = cancelled},
        {.name = "no task of that id", .no_task = true, .key = "err.startup", .detail = not_found},
        {.name = "disable without a task", .enabled = false, .no_task = true, .key = "err.startup",
         .detail = not_found},
        {.name = "request refused at once", .request_hr = E_ACCESSDENIED, .key = "err.startup",
         .detail = E_ACCESSDENIED},
        {.name = "request ends in error",
         .request_outcome = AsyncStatus::Error,
         .request_error = E_ACCESSDENIED,
         .key = "err.startup",
         .detail = E_ACCESSDENIED},
        {.name = "lookup never completes", .key = "err.startup", .detail = timeout, .lookup_polls = kNever},
        {.name = "disable after a lookup that never completes",
         .enabled = false,
         .key = "err.startup",
         .detail = timeout,
         .lookup_polls = kNever},
        {.name = "request never completes", .key = "err.startup", .detail = timeout, .request_polls = kNever},
    };
    for (const FlowCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        FakeOperation<StartupTaskState> request;
        request.log = &log;
        // One operation can wait kNever polls while the other uses c.polls, so a timeout can be
        // placed on either step.
        request.polls_left = c.request_polls >= 0 ? c.request_polls : c.polls;
        request.outcome = c.request_outcome;
        request.error_code = c.request_error;
        request.result = c.state;
        FakeTask task;
        task.log = &log;
        task.disable_hr = c.disable_hr;
        task.request_hr = c.request_hr;
        task.request = &request;
        FakeOperation<StartupTask*> lookup;
        lookup.log = &log;
        lookup.polls_left = c.lookup_polls >= 0 ? c.lookup_polls : c.polls;
        lookup.outcome = c.lookup_outcome;
        lookup.error_code = c.lookup_error;
        // A null result scripts a completed lookup that found no task, which the flow reports as
        // not found.
        lookup.result = c.no_task ? nullptr : &task.task;
        FakeStatics statics;
        statics.log = &log;
        statics.get_hr = c.get_hr;
        statics.lookup = &lookup;

        // Its address serves as an opaque Hstring. The fakes only store and compare it, so no real
        // string is needed.
        int id_token = 0;
        const auto task_id = reinterpret_cast<winrt::Hstring>(&id_token);
        const Status status = winrt::request_startup_task(&statics.statics, task_id, c.enabled, kTestWaitMs);

        if (!c.key) {
            EXPECT_TRUE(status) << status.error();
        } else {
            ASSERT_FALSE(status);
            // With no detail expected the plain localized key is the message; otherwise the COM
            // error text of detail is filled in.
            const std::string expected =
                c.detail == S_OK ? localize(c.key) : localize_with(c.key, com_error_text(c.detail));
            EXPECT_EQ(status.error(), expected);
        }
        EXPECT_EQ(statics.asked_id, task_id);
        // Every reference the flow took was given back.
        EXPECT_EQ(statics.refs, 1);
        EXPECT_EQ(lookup.refs, 1);
        EXPECT_EQ(task.refs, 1);
        EXPECT_EQ(request.refs, 1);
        // Searching the one shared log covers calls on all fakes. Cancel must appear exactly when
        // the step timed out.
        const auto called = [&log](const char* name) { return std::find(log.begin(), log.end(), name) != log.end(); };
        // An operation given up on is cancelled, and only that one.
        EXPECT_EQ(called("Cancel"), c.detail == timeout);
        // Only the requested direction is ever asked for.
        EXPECT_FALSE(called(c.enabled ? "Disable" : "RequestEnableAsync"));
    }
}

// The thread's messages are handled while an operation runs; a request to
// end the loop stops the wait and is left for the loop.
TEST(StartupTaskRequest, WaitKeepsTheMessageLoopAlive) {
    // Static because the window procedure is a captureless lambda converted to WNDPROC, which
    // cannot capture a local counter.
    static int handled = 0;
    const wchar_t* class_name = L"VelkaroStartupWaitTest";
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_APP) ++handled;
        return ::DefWindowProcW(w, m, wp, lp);
    };
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = class_name;
    ::RegisterClassExW(&window_class);
    // HWND_MESSAGE makes a message-only window that receives posted messages but is never shown.
    HWND window = ::CreateWindowExW(0, class_name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);

    struct Case {
        const char* name;
        bool quit;
        HRESULT detail;
    };
    const Case cases[] = {
        {"messages meanwhile", false, HRESULT_FROM_WIN32(ERROR_TIMEOUT)},
        {"the loop's end asked for", true, HRESULT_FROM_WIN32(ERROR_CANCELLED)},
    };
    // The lookup never completes in either case. Without quit, the wait runs out as a timeout;
    // with a posted WM_QUIT it ends early as cancelled.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handled = 0;
        std::vector<std::string> log;
        FakeOperation<StartupTask*> lookup;
        lookup.log = &log;
        lookup.polls_left = kNever;
        FakeStatics statics;
        statics.log = &log;
        statics.lookup = &lookup;
        ::PostMessageW(window, WM_APP, 0, 0);
        // Posts WM_QUIT with exit code 7. The test later expects it still queued with wParam 7.
        if (c.quit) ::PostQuitMessage(7);
        int id_token = 0;
        const Status status = winrt::request_startup_task(&statics.statics,
                                                          reinterpret_cast<winrt::Hstring>(&id_token), true,
                                                          kTestWaitMs);
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error(), localize_with("err.startup", com_error_text(c.detail)));
        // The WM_APP posted before the call was dispatched during the wait, in both cases.
        EXPECT_EQ(handled, 1);
        MSG left{};
        // PM_REMOVE takes a leftover WM_QUIT off the queue so it does not reach the next case.
        const bool quit_left = ::PeekMessageW(&left, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
        EXPECT_EQ(quit_left, c.quit);
        if (quit_left) EXPECT_EQ(left.wParam, 7u);
    }
    ::DestroyWindow(window);
}

// ---------------------------------------------------------------------------
// The real runtime under Wine: combase is there, the class is not.

bool com_error_form(const std::string& detail) {
    // Matches optional text that neither starts nor ends with whitespace, then a space, then a
    // parenthesised 0x code of eight upper-case hex digits. "(0x12345678)" alone also matches.
    static const std::regex form(R"(^(\S(.*\S)? )?\(0x[0-9A-F]{8}\)$)");
    return std::regex_match(detail, form);
}

TEST(StartupTaskRuntime, AMissingClassIsAStartupErrorWithTheComErrorText) {
    // The runtime is initialised and balanced whatever apartment the thread
    // is in already.
    struct Apartment {
        const char* name;
        bool initialise;
        DWORD model;
    };
    const Apartment apartments[] = {
        {"no apartment", false, 0},
        {"single-threaded", true, COINIT_APARTMENTTHREADED},
        {"multi-threaded", true, COINIT_MULTITHREADED},
    };
    // The message with an empty detail is its fixed part. rfind(prefix, 0) == 0 is a starts-with
    // test, and the rest is taken as the detail.
    const std::string prefix = localize_with("err.startup", "");
    for (const Apartment& a : apartments) {
        for (const bool enabled : {true, false}) {
            SCOPED_TRACE(std::string(a.name) + (enabled ? ", enable" : ", disable"));
            if (a.initialise) {
                ASSERT_EQ(::CoInitializeEx(nullptr, a.model), S_OK);
            }
            const Status status = winrt::set_startup_task_enabled(enabled);
            ASSERT_FALSE(status);
            ASSERT_EQ(status.error().rfind(prefix, 0), 0u) << status.error();
            const std::string detail = status.error().substr(prefix.size());
            // The code ends the detail, and "(0x" plus eight digits plus ")" is 12 characters.
            // Finding "(0x8" at size - 12 therefore means the HRESULT has its failure bit set.
            EXPECT_TRUE(com_error_form(detail)) << detail;
            // A failure, not the apartment's own answer.
            EXPECT_EQ(detail.find("(0x8"), detail.size() - 12) << detail;
            // The failure must not come from asking for a different apartment model than the one
            // the thread is already in.
            EXPECT_EQ(detail.find("(0x80010106)"), std::string::npos) << "RPC_E_CHANGED_MODE: " << detail;
            // A second CoInitializeEx with the same model returns S_FALSE and adds to the count,
            // hence two CoUninitialize calls.
            if (a.initialise) {
                // The thread is still in its own apartment...
                EXPECT_EQ(::CoInitializeEx(nullptr, a.model), S_FALSE);
                ::CoUninitialize();
                ::CoUninitialize();
            }
            // ...and nothing of the runtime's initialisation is left behind:
            // the thread can enter either kind again.
            const HRESULT fresh = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            // S_OK rather than S_FALSE shows that any initialisation the flow did itself was fully
            // undone.
            EXPECT_EQ(fresh, S_OK);
            if (SUCCEEDED(fresh)) ::CoUninitialize();
        }
    }
}

}  // namespace
}  // namespace velkaro
