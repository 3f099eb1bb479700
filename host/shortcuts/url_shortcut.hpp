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
#include <vector>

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

// The file's fields: the text is UTF-16 when it starts with a UTF-16 byte
// order mark, else UTF-8 (a byte order mark is skipped) when it is valid
// UTF-8, else the code page's. Refused: more than kMaxUrlFileBytes, a NUL
// character, UTF-16 with a surrogate out of its pair, no [InternetShortcut]
// section or no URL in it. Section and key names match without regard to
// ASCII case; the first of repeated keys counts; values lose their outer
// white space. URL and IconFile of [InternetShortcut.W], where Windows keeps
// what the code page can't hold, win over the plain ones when they decode
// (read_wide_value). The error is an English technical detail.
std::expected<UrlShortcut, std::string> read_url_shortcut(std::span<const std::uint8_t> data,
                                                          const CodePageDecoder& code_page);

// A value of [InternetShortcut.W]: UTF-7 (RFC 2152) as Windows writes it
// when it is ASCII, else text as it stands (a file in UTF-8 or UTF-16).
// Nothing when the UTF-7 is ill-formed or the text holds a NUL.
std::optional<std::string> read_wide_value(std::string_view value);

// The longest address handed to a handler: Windows starts a handler with a
// command line of at most 32767 characters, the address among them.
inline constexpr std::size_t kMaxUrlLength = 32000;

// The address as a handler may be given it, as browsers hand one on: outer
// spaces and control characters dropped, every byte a URL may not hold raw
// (quotes, spaces, controls, '<', '>', '\', '^', '`', '{', '|', '}', DEL,
// non-ASCII) percent-encoded, and a '%' that starts no %XX escape too; valid
// escapes are kept as they are, so encoding twice changes nothing. Nothing
// when the text cannot be a URL: no scheme, or longer than kMaxUrlLength
// once encoded.
std::optional<std::string> url_for_handler(std::string_view url);

// The scheme of an absolute URL in lower case ("https"), or nothing when the
// text does not start with one. A single letter is a drive ("C:\..."), not a
// scheme.
std::optional<std::string> url_scheme(std::string_view url);

using SchemeTest = std::function<bool(const std::string& scheme)>;

// Schemes that open local files or run the system's tools with what the
// address says (file:, shell:, script and help schemes, search and
// diagnostic handlers): such an address is a program in disguise, refused
// whatever the user says.
bool scheme_refused_always(std::string_view scheme);

// Whether an address may be imported: http and https always; another scheme
// when the desktop has a handler registered for it (game launchers register
// their own), unless refused always.
bool url_launch_allowed(std::string_view url, const SchemeTest& registered);

enum class SchemeConsent {
    Open,       // opens at once
    Ask,        // opens once the user allowed it
    Refused,    // never opens: refused always, or no scheme a program registers
    NoHandler,  // nothing on this system opens it
};

// What a launch does with an address of this scheme (lower case): http,
// https and mailto open at once; a scheme the user allowed for good
// (allowed, the settings' allowedSchemes) or for this launch (allowed_once)
// opens when a handler is registered for it; another registered scheme asks
// first. The schemes refused always stay refused whatever was allowed.
SchemeConsent scheme_consent(const std::string& scheme, const std::vector<std::string>& allowed,
                             std::string_view allowed_once, const SchemeTest& registered);

// Everything of a ShortcutInfo except iconDataUrl: the name from the file's
// name, the address as the target, no arguments or working folder.
ShortcutInfo shortcut_info_from_url(std::string_view path, const UrlShortcut& shortcut);

}  // namespace velkaro
