#include "host/system/winrt_startup_task_win.hpp"

#include <cwchar>
#include <utility>

#include "host/system/com_error.hpp"
#include "host/system/win_handles.hpp"
#include "i18n/host/catalog.hpp"

namespace velkaro::winrt {
namespace {

// How long to wait between two looks at a running operation. Short enough
// that the user's click is answered promptly, long enough not to spin.
constexpr DWORD kPollMilliseconds = 10;

// One reference to a runtime interface, released through its own vtable.
template <class I>
class Ref {
public:
    Ref() = default;
    ~Ref() { reset(); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    I* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void reset() {
        if (p_) p_->vtbl->inspectable.Release(p_);
        p_ = nullptr;
    }
    I** put() {
        reset();
        return &p_;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }

private:
    I* p_ = nullptr;
};

Status startup_failure(HRESULT result) { return fail(localize_with("err.startup", com_error_text(result))); }

// Handles the thread's messages while an operation runs, so that the window
// stays alive during the wait. False when the loop's end was asked for: the
// request is put back for the loop and the wait gives up.
bool pump_messages() {
    MSG message{};
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return true;
}

// Waits until the operation has left the Started state, at most limit_ms,
// then answers its results, or the HRESULT it failed with. An operation that
// is still running then is cancelled and answers ERROR_TIMEOUT.
template <class T>
HRESULT wait_for_results(AsyncOperation<T>* operation, T* results, DWORD limit_ms) {
    Ref<AsyncInfo> info;
    HRESULT hr = operation->vtbl->inspectable.QueryInterface(operation, kIidAsyncInfo, info.put_void());
    if (FAILED(hr)) return hr;
    if (!info) return E_NOINTERFACE;
    const ULONGLONG deadline = ::GetTickCount64() + limit_ms;
    AsyncStatus status = AsyncStatus::Started;
    for (;;) {
        if (FAILED(hr = info.get()->vtbl->get_Status(info.get(), &status))) return hr;
        if (status != AsyncStatus::Started) break;
        const ULONGLONG now = ::GetTickCount64();
        const bool loop_ending = !pump_messages();
        if (loop_ending || now >= deadline) {
            info.get()->vtbl->Cancel(info.get());
            return HRESULT_FROM_WIN32(loop_ending ? ERROR_CANCELLED : ERROR_TIMEOUT);
        }
        const DWORD left = static_cast<DWORD>(deadline - now);
        ::MsgWaitForMultipleObjectsEx(0, nullptr, left < kPollMilliseconds ? left : kPollMilliseconds, QS_ALLINPUT,
                                      MWMO_INPUTAVAILABLE);
    }
    switch (status) {
    case AsyncStatus::Completed:
        return operation->vtbl->GetResults(operation, results);
    case AsyncStatus::Canceled:
        return HRESULT_FROM_WIN32(ERROR_CANCELLED);
    case AsyncStatus::Error: {
        HRESULT error = S_OK;
        if (FAILED(hr = info.get()->vtbl->get_ErrorCode(info.get(), &error))) return hr;
        // An operation in error that names no failure is still no success.
        return FAILED(error) ? error : E_FAIL;
    }
    default:
        return E_UNEXPECTED;
    }
}

Status state_outcome(StartupTaskState state) {
    switch (state) {
    case StartupTaskState::Enabled:
    case StartupTaskState::EnabledByPolicy:
        return {};
    case StartupTaskState::DisabledByUser:
        return fail(localize("err.startup_disabled_by_user"));
    default:
        return fail(localize("err.startup_policy"));
    }
}

// A function of combase, found by name; null when this Windows lacks it.
template <class F>
F combase_function(HMODULE combase, const char* name) {
    // Through the generic function pointer type, which every function
    // pointer converts to and from without a cast-function-type warning.
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(::GetProcAddress(combase, name)));
}

using RoInitializeFn = HRESULT(WINAPI*)(INT32 init_type);
using RoUninitializeFn = void(WINAPI*)();
using RoGetActivationFactoryFn = HRESULT(WINAPI*)(Hstring class_id, const IID& iid, void** factory);
using WindowsCreateStringReferenceFn = HRESULT(WINAPI*)(const wchar_t* text, UINT32 length, HstringHeader* header,
                                                        Hstring* string);

constexpr INT32 kRoInitSingleThreaded = 0;  // RO_INIT_SINGLETHREADED

// The Windows Runtime for the calling thread for one scope. The host's main
// thread is a single-threaded apartment already (its window and COM calls),
// so that is the kind asked for. A thread in the other kind keeps it
// (RPC_E_CHANGED_MODE): the runtime works there too, and only a successful
// call is balanced.
class RuntimeApartment {
public:
    RuntimeApartment(RoInitializeFn initialize, RoUninitializeFn uninitialize)
        : uninitialize_(uninitialize), result_(initialize(kRoInitSingleThreaded)) {}
    ~RuntimeApartment() {
        if (SUCCEEDED(result_)) uninitialize_();
    }
    RuntimeApartment(const RuntimeApartment&) = delete;
    RuntimeApartment& operator=(const RuntimeApartment&) = delete;
    bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }
    HRESULT result() const { return result_; }

private:
    RoUninitializeFn uninitialize_;
    HRESULT result_;
};

}  // namespace

Status request_startup_task(StartupTaskStatics* statics, Hstring task_id, bool enabled, DWORD wait_limit_ms) {
    Ref<StartupTask> task;
    {
        Ref<AsyncOperation<StartupTask*>> lookup;
        HRESULT hr = statics->vtbl->GetAsync(statics, task_id, lookup.put());
        if (FAILED(hr)) return startup_failure(hr);
        if (!lookup) return startup_failure(E_POINTER);
        if (FAILED(hr = wait_for_results(lookup.get(), task.put(), wait_limit_ms))) return startup_failure(hr);
        // A package without a task of that id: nothing to switch.
        if (!task) return startup_failure(HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
    }
    StartupTask* const t = task.get();
    if (!enabled) {
        const HRESULT hr = t->vtbl->Disable(t);
        if (FAILED(hr)) return startup_failure(hr);
        return {};
    }
    Ref<AsyncOperation<StartupTaskState>> request;
    HRESULT hr = t->vtbl->RequestEnableAsync(t, request.put());
    if (FAILED(hr)) return startup_failure(hr);
    if (!request) return startup_failure(E_POINTER);
    StartupTaskState state = StartupTaskState::Disabled;
    if (FAILED(hr = wait_for_results(request.get(), &state, wait_limit_ms))) return startup_failure(hr);
    return state_outcome(state);
}

Status set_startup_task_enabled(bool enabled) {
    // combase from the system folder only, never a copy beside the host.
    win::Library combase(::LoadLibraryExW(L"combase.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!combase) return startup_failure(HRESULT_FROM_WIN32(::GetLastError()));
    const auto ro_initialize = combase_function<RoInitializeFn>(combase.get(), "RoInitialize");
    const auto ro_uninitialize = combase_function<RoUninitializeFn>(combase.get(), "RoUninitialize");
    const auto get_factory = combase_function<RoGetActivationFactoryFn>(combase.get(), "RoGetActivationFactory");
    const auto string_reference =
        combase_function<WindowsCreateStringReferenceFn>(combase.get(), "WindowsCreateStringReference");
    if (!ro_initialize || !ro_uninitialize || !get_factory || !string_reference)
        return startup_failure(HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND));

    // Declared after combase and before every runtime object, so that the
    // objects go first, then the runtime, then the library.
    RuntimeApartment apartment(ro_initialize, ro_uninitialize);
    if (!apartment.usable()) return startup_failure(apartment.result());

    // References to constant text: nothing to free.
    HstringHeader class_header{};
    Hstring class_name = nullptr;
    HRESULT hr = string_reference(kStartupTaskClass, static_cast<UINT32>(std::wcslen(kStartupTaskClass)),
                                  &class_header, &class_name);
    if (FAILED(hr)) return startup_failure(hr);
    HstringHeader id_header{};
    Hstring task_id = nullptr;
    hr = string_reference(kStartupTaskId, static_cast<UINT32>(std::wcslen(kStartupTaskId)), &id_header, &task_id);
    if (FAILED(hr)) return startup_failure(hr);

    Ref<StartupTaskStatics> statics;
    if (FAILED(hr = get_factory(class_name, kIidStartupTaskStatics, statics.put_void()))) return startup_failure(hr);
    if (!statics) return startup_failure(E_NOINTERFACE);
    return request_startup_task(statics.get(), task_id, enabled);
}

}  // namespace velkaro::winrt
