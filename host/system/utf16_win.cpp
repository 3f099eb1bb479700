/*
 * Routes the Win32 wide-string conversions through the shared UTF code: strict going in, lossy
 * coming out.
 */
#include "host/system/utf16_win.hpp"

#include "host/system/utf.hpp"

namespace velkaro {

std::optional<std::wstring> utf8_to_wide(std::string_view text) { return utf::to_utf16<wchar_t>(text, true); }

std::string wide_to_utf8(std::wstring_view text) { return utf::to_utf8(text); }

}  // namespace velkaro
