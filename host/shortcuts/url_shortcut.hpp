#pragma once
// Internet shortcuts (.url): INI text whose [InternetShortcut] section names
// the address to open and, optionally, an icon. The reader is strict and
// bounded like the link reader: any byte sequence is safe input.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/state/records.hpp"

namespace velkaro {

// Real Internet shortcuts hold a few hundred bytes; a larger file is not one.
inline constexpr std::size_t kMaxUrlFileBytes = 64u << 10;

struct UrlShortcut {
    std::string url;
    std::string icon_file;
    std::int32_t icon_index = 0;
};

// Text that is not valid UTF-8, in the system's code page, as UTF-8.
using CodePageDecoder = std::function<std::string(std::string_view bytes)>;
// Windows-1252, the western systems' code page: the Linux host's choice.
std::string windows_1252_to_utf8(std::string_view bytes);

// The file's fields: the text is UTF-8 (a byte order mark is skipped) when
// it is valid UTF-8, else the code page's. Refused: more than
// kMaxUrlFileBytes, a NUL byte, no [InternetShortcut] section or no URL in
// it. Section and key names match without regard to ASCII case; the first
// of repeated keys counts; values lose their outer white space. The error is
// an English technical detail.
std::expected<UrlShortcut, std::string> read_url_shortcut(std::span<const std::uint8_t> data,
                                                          const CodePageDecoder& code_page);

// The scheme of an absolute URL in lower case ("https"), or nothing when the
// text does not start with one. A single letter is a drive ("C:\..."), not a
// scheme.
std::optional<std::string> url_scheme(std::string_view url);

using SchemeTest = std::function<bool(const std::string& scheme)>;

// Whether an address may be opened: http and https always; another scheme
// when the desktop has a handler registered for it (game launchers register
// their own), except the schemes that open local files or run the system's
// tools with what the address says (file:, shell:, script and help schemes,
// search and diagnostic handlers): such an address is a program in disguise.
bool url_launch_allowed(std::string_view url, const SchemeTest& registered);

// Everything of a ShortcutInfo except iconDataUrl: the name from the file's
// name, the address as the target, no arguments or working folder.
ShortcutInfo shortcut_info_from_url(std::string_view path, const UrlShortcut& shortcut);

}  // namespace velkaro
