#pragma once
// The few Windows Runtime pieces that a packaged process needs to start with
// Windows: the StartupTask class's statics, the task itself and the waits on
// its asynchronous operations. Declared as plain vtable structs, one function
// pointer per slot in the order of the interfaces' metadata, so that every
// slot we call is visible and can be checked; combase is loaded at run time.
// Windows only.
#include <windows.h>

#include "host/core/result.hpp"

namespace velkaro::winrt {

// A runtime string: an opaque handle made and owned by combase.
struct HstringOpaque;
using Hstring = HstringOpaque*;

// The caller's storage behind a string reference; it must outlive the handle.
struct HstringHeader {
    union {
        void* reserved1;
#ifdef _WIN64
        char reserved2[24];
#else
        char reserved2[20];
#endif
    } reserved;
};

// Windows.Foundation.AsyncStatus.
enum class AsyncStatus : INT32 { Started = 0, Completed = 1, Canceled = 2, Error = 3 };

// Windows.ApplicationModel.StartupTaskState.
enum class StartupTaskState : INT32 {
    Disabled = 0,
    DisabledByUser = 1,
    Enabled = 2,
    DisabledByPolicy = 3,
    EnabledByPolicy = 4,
};

// Slots 0 to 5 of every runtime interface: IUnknown, then IInspectable.
// Kept as a member (not a base) so that each vtable stays standard-layout
// and offsetof can name its slots.
template <class Self>
struct InspectableSlots {
    HRESULT(STDMETHODCALLTYPE* QueryInterface)(Self* self, const IID& iid, void** object);
    ULONG(STDMETHODCALLTYPE* AddRef)(Self* self);
    ULONG(STDMETHODCALLTYPE* Release)(Self* self);
    HRESULT(STDMETHODCALLTYPE* GetIids)(Self* self, ULONG* count, IID** iids);
    HRESULT(STDMETHODCALLTYPE* GetRuntimeClassName)(Self* self, Hstring* name);
    HRESULT(STDMETHODCALLTYPE* GetTrustLevel)(Self* self, INT32* level);
};

// Windows.Foundation.IAsyncInfo, which every asynchronous operation also is.
struct AsyncInfo;
struct AsyncInfoVtbl {
    InspectableSlots<AsyncInfo> inspectable;
    HRESULT(STDMETHODCALLTYPE* get_Id)(AsyncInfo* self, UINT32* id);
    HRESULT(STDMETHODCALLTYPE* get_Status)(AsyncInfo* self, AsyncStatus* status);
    HRESULT(STDMETHODCALLTYPE* get_ErrorCode)(AsyncInfo* self, HRESULT* error);
    HRESULT(STDMETHODCALLTYPE* Cancel)(AsyncInfo* self);
    HRESULT(STDMETHODCALLTYPE* Close)(AsyncInfo* self);
};
struct AsyncInfo {
    const AsyncInfoVtbl* vtbl;
};

// Windows.Foundation.IAsyncOperation<T>. Its IID depends on T; we never ask
// for it, since the operation is handed to us already as this interface.
// The completion handler slots take the handler as an opaque pointer: we
// wait through IAsyncInfo instead.
template <class T>
struct AsyncOperation;
template <class T>
struct AsyncOperationVtbl {
    InspectableSlots<AsyncOperation<T>> inspectable;
    HRESULT(STDMETHODCALLTYPE* put_Completed)(AsyncOperation<T>* self, void* handler);
    HRESULT(STDMETHODCALLTYPE* get_Completed)(AsyncOperation<T>* self, void** handler);
    HRESULT(STDMETHODCALLTYPE* GetResults)(AsyncOperation<T>* self, T* results);
};
template <class T>
struct AsyncOperation {
    const AsyncOperationVtbl<T>* vtbl;
};

// Windows.ApplicationModel.IStartupTask, the default interface of StartupTask.
struct StartupTask;
struct StartupTaskVtbl {
    InspectableSlots<StartupTask> inspectable;
    HRESULT(STDMETHODCALLTYPE* RequestEnableAsync)(StartupTask* self, AsyncOperation<StartupTaskState>** operation);
    HRESULT(STDMETHODCALLTYPE* Disable)(StartupTask* self);
    HRESULT(STDMETHODCALLTYPE* get_State)(StartupTask* self, StartupTaskState* state);
    HRESULT(STDMETHODCALLTYPE* get_TaskId)(StartupTask* self, Hstring* id);
};
struct StartupTask {
    const StartupTaskVtbl* vtbl;
};

// Windows.ApplicationModel.IStartupTaskStatics, the class's activation
// factory. GetForCurrentPackageAsync (a vector of tasks) is never called.
struct StartupTaskStatics;
struct StartupTaskStaticsVtbl {
    InspectableSlots<StartupTaskStatics> inspectable;
    HRESULT(STDMETHODCALLTYPE* GetForCurrentPackageAsync)(StartupTaskStatics* self, void** operation);
    HRESULT(STDMETHODCALLTYPE* GetAsync)(StartupTaskStatics* self, Hstring task_id,
                                         AsyncOperation<StartupTask*>** operation);
};
struct StartupTaskStatics {
    const StartupTaskStaticsVtbl* vtbl;
};

inline constexpr IID kIidStartupTaskStatics = {
    0xEE5B60BD, 0xA148, 0x41A7, {0xB2, 0x6E, 0xE8, 0xB8, 0x8A, 0x1E, 0x62, 0xF8}};
inline constexpr IID kIidStartupTask = {
    0xF75C23C8, 0xB5F2, 0x4F6C, {0x88, 0xDD, 0x36, 0xCB, 0x1D, 0x59, 0x9D, 0x17}};
inline constexpr IID kIidAsyncInfo = {
    0x00000036, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

inline constexpr const wchar_t* kStartupTaskClass = L"Windows.ApplicationModel.StartupTask";
inline constexpr const wchar_t* kStartupTaskId = L"VelkaroStartup";

// How long each asynchronous step may take before the request gives up.
inline constexpr DWORD kStartupWaitMs = 5000;

// Turns the task named task_id on or off through the given statics, which
// stay the caller's: looks the task up, then disables it or asks for it to
// be enabled and judges the resulting state. Waits for every asynchronous
// step on the calling thread, handling its messages meanwhile, at most
// wait_limit_ms each; a step still running then is cancelled and answers
// err.startup with the system's timeout text. Error: the localized text.
Status request_startup_task(StartupTaskStatics* statics, Hstring task_id, bool enabled,
                            DWORD wait_limit_ms = kStartupWaitMs);

// The whole packaged path: combase loaded from the system folder, the
// Windows Runtime initialised for the thread (and balanced), the statics of
// StartupTask, then request_startup_task for "VelkaroStartup".
Status set_startup_task_enabled(bool enabled);

}  // namespace velkaro::winrt
