#pragma once
// Owners for every Win32 handle, GDI object and COM pointer the host makes,
// so that each is released on every path out of an operation.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <utility>

namespace velkaro::win {

// One owner per kind: Close is the release call, Invalid the empty value.
template <class T, auto Close, auto Invalid>
class Owned {
public:
    Owned() = default;
    explicit Owned(T value) : value_(value) {}
    ~Owned() { reset(); }
    Owned(Owned&& other) noexcept : value_(std::exchange(other.value_, T(Invalid))) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) {
            reset();
            value_ = std::exchange(other.value_, T(Invalid));
        }
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;

    T get() const { return value_; }
    bool valid() const { return value_ != T(Invalid); }
    explicit operator bool() const { return valid(); }
    T release() { return std::exchange(value_, T(Invalid)); }
    void reset(T value = T(Invalid)) {
        if (valid()) Close(value_);
        value_ = value;
    }
    // For calls that hand a new value out through a pointer.
    T* put() {
        reset();
        return &value_;
    }

private:
    T value_ = T(Invalid);
};

namespace detail {
inline void close_handle(HANDLE h) { ::CloseHandle(h); }
inline void destroy_icon(HICON h) { ::DestroyIcon(h); }
inline void delete_dc(HDC h) { ::DeleteDC(h); }
inline void delete_object(HGDIOBJ h) { ::DeleteObject(h); }
inline void delete_bitmap(HBITMAP h) { ::DeleteObject(h); }
inline void free_co_task(void* p) { ::CoTaskMemFree(p); }
inline void free_local(HLOCAL p) { ::LocalFree(p); }
inline void free_bstr(BSTR s) { ::SysFreeString(s); }
inline void reg_close(HKEY k) { ::RegCloseKey(k); }
inline void destroy_menu(HMENU m) { ::DestroyMenu(m); }
inline void free_library(HMODULE m) { ::FreeLibrary(m); }
}  // namespace detail

// Kernel objects (files, processes, threads, events). CreateFileW's failure
// value is INVALID_HANDLE_VALUE, the other creators' is null: FileHandle and
// Handle keep them apart.
using Handle = Owned<HANDLE, detail::close_handle, nullptr>;
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    HANDLE get() const { return h_.get(); }
    bool valid() const { return h_.valid(); }
    explicit operator bool() const { return valid(); }
    void reset() { h_.reset(); }
    // Closing can report a delayed write error, so writers check it.
    bool close_checked() {
        const HANDLE h = h_.release();
        return h == nullptr || ::CloseHandle(h) != 0;
    }

private:
    Handle h_;
};

// A directory search (FindFirstFileExW), whose failure value is
// INVALID_HANDLE_VALUE and whose release is FindClose.
class FindHandle {
public:
    explicit FindHandle(HANDLE h) : h_(h) {}
    ~FindHandle() {
        if (valid()) ::FindClose(h_);
    }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    explicit operator bool() const { return valid(); }

private:
    HANDLE h_;
};

using Icon = Owned<HICON, detail::destroy_icon, nullptr>;
using MemoryDc = Owned<HDC, detail::delete_dc, nullptr>;
using Bitmap = Owned<HBITMAP, detail::delete_bitmap, nullptr>;
using GdiObject = Owned<HGDIOBJ, detail::delete_object, nullptr>;
using CoTaskText = Owned<wchar_t*, detail::free_co_task, nullptr>;
using LocalText = Owned<HLOCAL, detail::free_local, nullptr>;
using Bstr = Owned<BSTR, detail::free_bstr, nullptr>;
using RegKey = Owned<HKEY, detail::reg_close, nullptr>;
using Menu = Owned<HMENU, detail::destroy_menu, nullptr>;
using Library = Owned<HMODULE, detail::free_library, nullptr>;

// A DC borrowed from a window (GetDC), given back with ReleaseDC.
class WindowDc {
public:
    explicit WindowDc(HWND window) : window_(window), dc_(::GetDC(window)) {}
    ~WindowDc() {
        if (dc_) ::ReleaseDC(window_, dc_);
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    HDC get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }

private:
    HWND window_;
    HDC dc_;
};

// Selects an object into a DC for one scope and puts the previous one back,
// so that the object can be deleted afterwards.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(::SelectObject(dc, object)) {}
    ~SelectedObject() {
        if (previous_ && previous_ != HGDI_ERROR) ::SelectObject(dc_, previous_);
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;
    bool ok() const { return previous_ != nullptr && previous_ != HGDI_ERROR; }

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// A COM interface pointer holding one reference.
template <class I>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() { reset(); }
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;

    I* get() const { return p_; }
    I* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void reset() {
        if (p_) p_->Release();
        p_ = nullptr;
    }
    I** put() {
        reset();
        return &p_;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }
    // QueryInterface for another interface of the same object.
    template <class J>
    HRESULT as(ComPtr<J>& out) const {
        return p_ ? p_->QueryInterface(__uuidof(J), out.put_void()) : E_POINTER;
    }

private:
    I* p_ = nullptr;
};

// An owner of a reference the caller already holds, such as the one a new
// object starts with.
template <class I>
ComPtr<I> adopt(I* p) {
    ComPtr<I> out;
    *out.put() = p;
    return out;
}

// An owner of a reference of its own to an object borrowed from a caller.
template <class I>
ComPtr<I> share(I* p) {
    if (p) p->AddRef();
    return adopt(p);
}

// COM for the calling thread for one scope. A thread already in the other
// apartment kind keeps it (RPC_E_CHANGED_MODE): COM is usable there, and
// only a successful call is balanced by CoUninitialize.
class ComApartment {
public:
    explicit ComApartment(DWORD model = COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)
        : result_(::CoInitializeEx(nullptr, model)) {}
    ~ComApartment() {
        if (SUCCEEDED(result_)) ::CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }
    HRESULT result() const { return result_; }

private:
    HRESULT result_;
};

}  // namespace velkaro::win
