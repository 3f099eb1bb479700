#pragma once
// UTF-8 <-> UTF-16 for the Win32 wide-character calls. Our own conversion,
// so that it never depends on the process's code page and rejects what is
// not text instead of guessing.
#include <optional>
#include <string>
#include <string_view>

namespace velkaro {

// Nothing when the bytes are not valid UTF-8 (the caller reports
// ERROR_NO_UNICODE_TRANSLATION) or hold a NUL, which no Win32 name can carry.
std::optional<std::wstring> utf8_to_wide(std::string_view text);

// Unpaired surrogates, which Windows names may hold, become U+FFFD.
std::string wide_to_utf8(std::wstring_view text);

}  // namespace velkaro
