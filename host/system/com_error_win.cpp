/*
 * Turns a failing HRESULT into readable text. The thread's COM error description is tried first
 * and the system message table second. Both lose trailing blanks and line breaks before they
 * become UTF-8. system_message also serves plain Win32 error codes.
 */
#include "host/system/com_error.hpp"

#include <oleauto.h>

#include <cstdio>
#include <string_view>

#include "host/system/utf16_win.hpp"
#include "host/system/win_handles.hpp"

namespace velkaro {
namespace {

std::wstring_view trimmed(std::wstring_view text) {
    while (!text.empty() &&
           (text.back() == L' ' || text.back() == L'\r' || text.back() == L'\n' || text.back() == L'\t'))
        text.remove_suffix(1);
    return text;
}

std::string thread_error_description() {
    win::ComPtr<IErrorInfo> info;
    // Anything but S_OK, S_FALSE included, means no error object was left, so there is no
    // description.
    if (::GetErrorInfo(0, info.put()) != S_OK || !info) return {};
    win::Bstr description;
    if (FAILED(info->GetDescription(description.put())) || !description) return {};
    return wide_to_utf8(trimmed({description.get(), ::SysStringLen(description.get())}));
}

}  // namespace

std::string system_message(DWORD code) {
    win::LocalText buffer;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<wchar_t*>(buffer.put()), 0, nullptr);
    if (length == 0 || !buffer) return {};
    return wide_to_utf8(trimmed({static_cast<const wchar_t*>(buffer.get()), length}));
}

std::string com_error_text(HRESULT result) {
    char code[16];
    // Cast to ULONG first so that a negative HRESULT prints as its 32-bit pattern in eight
    // upper-case hex digits, with no sign.
    std::snprintf(code, sizeof code, "(0x%08lX)", static_cast<unsigned long>(static_cast<ULONG>(result)));
    std::string message = thread_error_description();
    if (message.empty()) message = system_message(static_cast<DWORD>(result));
    if (message.empty()) return code;
    return message + " " + code;
}

}  // namespace velkaro
