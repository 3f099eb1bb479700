/*
 * Reads Internet shortcut (.url) files and decides which addresses may be handed to a handler.
 * read_url_shortcut turns the bytes into UTF-8 text (UTF-16 after a byte order mark, else UTF-8,
 * else the caller's code page decoder). It then scans the INI lines of [InternetShortcut] and
 * [InternetShortcut.W], and wide values that decode replace the plain ones. url_scheme extracts
 * the lower-case scheme that url_for_handler, url_launch_allowed and scheme_consent rely on. Those
 * two check it against the refused list, the user's allowed schemes and the caller's registry
 * test. shortcut_info_from_url copies a parsed shortcut into a ShortcutInfo.
 */
#include "host/shortcuts/url_shortcut.hpp"

#include <algorithm>
#include <array>

#include "host/shortcuts/icon_source.hpp"
#include "host/shortcuts/link_fields.hpp"
#include "host/shortcuts/lnk_reader.hpp"
#include "host/shortcuts/path_rules.hpp"
#include "host/state/allowed_schemes.hpp"
#include "host/state/state_json.hpp"
#include "host/system/utf.hpp"

namespace velkaro {
namespace {

// Schemes that reach local files, scripts or system tools whatever their
// handler: refused even when registered.
constexpr std::array<std::string_view, 22> kRefusedSchemes = {
    "file",       "shell",         "javascript", "vbscript",      "data",           "about",
    "res",        "mk",            "its",        "ms-its",        "mhtml",          "hcp",
    "ms-msdt",    "search-ms",     "search",     "ms-officecmd",  "ms-cxh",         "ms-cxh-full",
    "ldap",       "ms-appinstaller", "jar",      "vnd.ms.radio",
};

// Value of one hex digit, or -1; url_for_handler only tests it for being non-negative ('b' gives
// 11, 'g' gives -1).
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bytes a URL holds raw (RFC 3986: the unreserved and reserved
// characters); '%' only where it starts an escape.
constexpr auto kUrlByte = [] {
    // Starts all false, and '%' is never set, so url_for_handler keeps a '%' only when it begins a
    // valid escape and encodes it otherwise.
    std::array<bool, 256> table{};
    for (int c = 'a'; c <= 'z'; ++c) table[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c) table[c] = true;
    for (int c = '0'; c <= '9'; ++c) table[c] = true;
    for (char c : std::string_view("-._~:/?#[]@!$&'()*+,;=")) table[static_cast<unsigned char>(c)] = true;
    return table;
}();

// Text after a UTF-16 byte order mark, as UTF-8; nothing for an odd length
// or a surrogate out of its pair.
std::optional<std::string> utf16_file_text(std::string_view raw, bool little_endian) {
    // An odd byte count cannot be whole UTF-16 units, so the text is refused rather than losing
    // its last byte.
    if (raw.size() % 2 != 0) return std::nullopt;
    std::u16string units(raw.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        const auto a = static_cast<unsigned char>(raw[2 * i]), b = static_cast<unsigned char>(raw[2 * i + 1]);
        // Bytes 0x41 0x00 give unit 0x0041 when little endian and 0x4100 when big endian.
        units[i] = static_cast<char16_t>(little_endian ? a | (b << 8) : (a << 8) | b);
    }
    // Checked before conversion so that a lone surrogate refuses the file instead of reaching
    // to_utf8.
    if (utf::holds_unpaired_surrogate(std::u16string_view(units))) return std::nullopt;
    return utf::to_utf8(std::u16string_view(units));
}

// UTF-7 (RFC 2152) to UTF-8: direct characters as they are, "+-" a plus,
// "+" then Base64 of UTF-16 units up to the first other character (a '-'
// there is taken with it). Nothing when ill-formed: a shift with bits left
// over, a surrogate out of its pair, a NUL, a byte beyond ASCII.
std::optional<std::string> utf7_to_utf8(std::string_view text) {
    static constexpr std::string_view kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::u16string units;
    units.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A NUL or any byte of 0x80 and above makes the whole value ill-formed, not just that
        // character.
        if (c == 0 || c >= 0x80) return std::nullopt;
        if (c != '+') {
            units.push_back(c);
            ++i;
            continue;
        }
        ++i;
        // "+-" is the escape for a literal plus and opens no Base64 run.
        if (i < text.size() && text[i] == '-') {
            units.push_back(u'+');
            ++i;
            continue;
        }
        // bits holds the Base64 bits not yet emitted, count how many there are; each time 16 are
        // ready one unit is pushed and only the low leftover bits kept.
        std::uint32_t bits = 0;
        int count = 0;
        std::size_t digits = 0;
        for (; i < text.size(); ++i, ++digits) {
            const std::size_t v = kBase64.find(text[i]);
            if (v == std::string_view::npos) break;
            bits = (bits << 6) | static_cast<std::uint32_t>(v);
            count += 6;
            // "+AGE-": A adds 0 (count 6), G adds 6 (count 12), E makes bits 388 with count 18, so
            // count drops to 2, the unit is 388 >> 2 = 97 ('a') and bits becomes 0.
            if (count >= 16) {
                count -= 16;
                units.push_back(static_cast<char16_t>(bits >> count));
                bits &= (1u << count) - 1;
            }
        }
        // Refused: a '+' followed by no Base64 digit, a whole unused sextet left over (count 6 or
        // more), or non-zero padding bits.
        if (digits == 0 || count >= 6 || bits != 0) return std::nullopt;
        // Only one '-' after a run is absorbed; any further one is a direct character.
        if (i < text.size() && text[i] == '-') ++i;
    }
    const std::u16string_view view(units);
    // Base64 can encode a zero unit ("+AAA-"), so NUL is checked again after decoding, together
    // with surrogate pairing.
    if (view.find(u'\0') != std::u16string_view::npos || utf::holds_unpaired_surrogate(view)) return std::nullopt;
    return utf::to_utf8(view);
}

// Decides in read_wide_value whether a value is read as UTF-7.
bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

// Each byte is decoded to UTF-16 as Windows-1252, then converted to UTF-8.
std::string windows_1252_to_utf8(std::string_view bytes) {
    return utf16_to_utf8(
        decode_windows_1252({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}));
}

std::expected<UrlShortcut, std::string> read_url_shortcut(std::span<const std::uint8_t> data,
                                                          const CodePageDecoder& code_page) {
    // The size bound comes before any decoding, so oversized input costs nothing further.
    if (data.size() > kMaxUrlFileBytes) return std::unexpected(std::string("file too large for an Internet shortcut"));
    std::string_view raw(reinterpret_cast<const char*>(data.data()), data.size());
    std::string text;
    // raw[0] tells the two marks apart: 0xFF first means little endian; the mark itself is
    // skipped.
    if (raw.starts_with("\xFF\xFE") || raw.starts_with("\xFE\xFF")) {
        auto wide = utf16_file_text(raw.substr(2), raw[0] == '\xFF');
        if (!wide) return std::unexpected(std::string("invalid UTF-16 in an Internet shortcut"));
        text = std::move(*wide);
    } else {
        if (raw.starts_with("\xEF\xBB\xBF")) raw.remove_prefix(3);
        // Valid UTF-8 is used as it stands; only otherwise does the caller's code page decoder see
        // the bytes.
        text = validate_utf8(raw) ? std::string(raw) : code_page(raw);
    }
    // Checked after decoding, so a NUL is refused whichever of the three paths produced the text.
    if (text.find('\0') != std::string::npos) return std::unexpected(std::string("NUL byte in an Internet shortcut"));

    UrlShortcut out;
    // [InternetShortcut.W]: its values, in the form Windows writes them.
    std::optional<std::string> wide_url, wide_icon;
    // The seen flags make the first occurrence of each plain key win; in_section and in_wide are
    // never both true, since the section names differ.
    bool in_section = false, in_wide = false, seen_section = false, seen_url = false, seen_icon = false,
         seen_index = false;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string_view line = trim_white_space(std::string_view(text).substr(at, end - at));
        at = end + 1;
        // Lines starting with ';' are INI comments; blank lines are skipped too.
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            // A header without ']' still takes the rest of the line as its name, so
            // "[InternetShortcut" opens the section.
            const std::string_view name = close == std::string_view::npos ? line.substr(1) : line.substr(1, close - 1);
            in_section = equal_ascii_folded(trim_white_space(name), "InternetShortcut");
            in_wide = equal_ascii_folded(trim_white_space(name), "InternetShortcut.W");
            // Only the plain section counts as seen, so a file with just [InternetShortcut.W] is
            // refused below.
            seen_section = seen_section || in_section;
            continue;
        }
        // Keys before any header or under other sections are ignored.
        if (!in_section && !in_wide) continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = trim_white_space(line.substr(0, eq));
        const std::string_view value = trim_white_space(line.substr(eq + 1));
        if (in_wide) {
            // A value that fails to decode is stored as "", which still blocks later wide URL keys
            // and then loses to the plain value below.
            if (equal_ascii_folded(key, "URL") && !wide_url) wide_url = read_wide_value(value).value_or("");
            else if (equal_ascii_folded(key, "IconFile") && !wide_icon) wide_icon = read_wide_value(value).value_or("");
            continue;
        }
        if (equal_ascii_folded(key, "URL") && !seen_url) {
            seen_url = true;
            out.url = std::string(value);
        } else if (equal_ascii_folded(key, "IconFile") && !seen_icon) {
            seen_icon = true;
            out.icon_file = std::string(value);
        } else if (equal_ascii_folded(key, "IconIndex") && !seen_index) {
            seen_index = true;
            // An unparseable IconIndex becomes 0 and still counts as seen, so a later IconIndex is
            // not consulted.
            out.icon_index = parse_icon_index(value).value_or(0);
        }
    }
    if (!seen_section) return std::unexpected(std::string("no [InternetShortcut] section"));
    // The plain values hold what the code page could not as '?': the wide
    // ones, which hold all of it, win when they decode to something.
    if (wide_url && !trim_white_space(*wide_url).empty()) out.url = std::string(trim_white_space(*wide_url));
    if (wide_icon && !trim_white_space(*wide_icon).empty()) out.icon_file = std::string(trim_white_space(*wide_icon));
    // Checked after the wide override, so a URL present only in [InternetShortcut.W] is enough.
    if (out.url.empty()) return std::unexpected(std::string("no URL in the [InternetShortcut] section"));
    return out;
}

std::optional<std::string> read_wide_value(std::string_view value) {
    // An ASCII value is read as UTF-7, so a '+' in it starts a shift; non-ASCII text comes from a
    // UTF-8 or UTF-16 file and is kept.
    if (is_ascii(value)) return utf7_to_utf8(value);
    if (value.find('\0') != std::string_view::npos) return std::nullopt;
    return std::string(value);
}

std::optional<std::string> url_for_handler(std::string_view url) {
    // Browsers drop what surrounds an address typed or pasted: spaces and
    // control characters at either end.
    while (!url.empty() && static_cast<unsigned char>(url.front()) <= 0x20) url.remove_prefix(1);
    while (!url.empty() && static_cast<unsigned char>(url.back()) <= 0x20) url.remove_suffix(1);
    // Only the presence of a scheme matters here; its value is not used.
    if (!url_scheme(url)) return std::nullopt;
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    for (std::size_t i = 0; i < url.size(); ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        // Needs two hex digits after the '%' within the text: "%2F" is kept, "%G1" becomes
        // "%25G1", and a trailing "%4" becomes "%254".
        const bool escape = c == '%' && i + 2 < url.size() && hex_digit(url[i + 1]) >= 0 && hex_digit(url[i + 2]) >= 0;
        if (escape || kUrlByte[c]) {
            out.push_back(static_cast<char>(c));
        } else {
            // A space (0x20) becomes "%20"; a UTF-8 byte 0xC3 becomes "%C3".
            const char encoded[3] = {'%', kHex[c >> 4], kHex[c & 15]};
            out.append(encoded, 3);
        }
        // Checked after every byte, so an oversized address stops early instead of being fully
        // encoded.
        if (out.size() > kMaxUrlLength) return std::nullopt;
    }
    return out;
}

std::optional<std::string> url_scheme(std::string_view url) {
    const std::size_t colon = url.find(':');
    // colon < 2 rejects an empty scheme (":x") and a drive letter ("C:\\").
    if (colon == std::string_view::npos || colon < 2) return std::nullopt;
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = url[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        // The first character must be a letter, later ones may also be digits, '+', '-' or '.':
        // "ms-settings:" gives "ms-settings", "1ab:" nothing.
        if (!letter && (i == 0 || !other)) return std::nullopt;
        scheme.push_back(ascii_lower(c));
    }
    return scheme;
}

bool scheme_refused_always(std::string_view scheme) {
    // An exact, case-sensitive match: callers pass the lower-case scheme that url_scheme yields.
    return std::find(kRefusedSchemes.begin(), kRefusedSchemes.end(), scheme) != kRefusedSchemes.end();
}

bool url_launch_allowed(std::string_view url, const SchemeTest& registered) {
    const auto scheme = url_scheme(url);
    if (!scheme) return false;
    // http and https are accepted before any other test and need no registered handler.
    if (*scheme == "http" || *scheme == "https") return true;
    if (scheme_refused_always(*scheme)) return false;
    return registered(*scheme);
}

SchemeConsent scheme_consent(const std::string& scheme, const std::vector<std::string>& allowed,
                             std::string_view allowed_once, const SchemeTest& registered) {
    // is_stored_scheme also requires lower case and at most kMaxSchemeLength characters, so
    // "Steam" is Refused here, not looked up.
    if (!is_stored_scheme(scheme) || scheme_refused_always(scheme)) return SchemeConsent::Refused;
    // mailto opens without a registry test here, unlike url_launch_allowed, which accepts it only
    // when registered.
    if (scheme == "http" || scheme == "https" || scheme == "mailto") return SchemeConsent::Open;
    // Tested before the allowed lists, so a scheme the user allowed but nothing handles gives
    // NoHandler.
    if (!registered(scheme)) return SchemeConsent::NoHandler;
    if (scheme == allowed_once || std::find(allowed.begin(), allowed.end(), scheme) != allowed.end())
        return SchemeConsent::Open;
    return SchemeConsent::Ask;
}

ShortcutInfo shortcut_info_from_url(std::string_view path, const UrlShortcut& shortcut) {
    ShortcutInfo info;
    // The display name comes from the file's path, not from anything inside the file.
    info.name = shortcut_display_name(path);
    info.originalShortcutPath = std::string(path);
    info.targetPath = shortcut.url;
    info.iconPath = shortcut.icon_file;
    info.iconIndex = shortcut.icon_index;
    info.showCommand = show_command_text(1);
    return info;
}

}  // namespace velkaro
