#pragma once
// UTF-8 and UTF-16 of our own, the one conversion of the host: the state
// file, the link reader and the Win32 wide calls all go through it.
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace velkaro::utf {

// The code point of the well-formed UTF-8 sequence at s[i] and its length;
// 0 when the bytes there are not one (truncated, overlong, a surrogate,
// beyond U+10FFFF, a stray continuation byte).
inline std::size_t decode_utf8(std::string_view s, std::size_t i, char32_t& cp) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len;
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
    else return 0;
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    const char32_t min = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// A JSON parser decodes a "\udc00"-style escape without its pair into the
// three bytes ED B0 80, which no UTF-8 text holds. In a decoded string whose
// source was valid UTF-8 they can only come from such an escape. Answers the
// surrogate found, or 0 when there is none.
inline char16_t find_decoded_surrogate(std::string_view s) {
    const char* at = s.data();
    const char* end = s.data() + s.size();
    while (at < end) {
        const void* hit = std::memchr(at, 0xED, static_cast<std::size_t>(end - at));
        if (hit == nullptr) return 0;
        const char* p = static_cast<const char*>(hit);
        if (end - p >= 3 && (static_cast<unsigned char>(p[1]) & 0xE0) == 0xA0)
            return static_cast<char16_t>(0xD000 | ((static_cast<unsigned char>(p[1]) & 0x3F) << 6) |
                                         (static_cast<unsigned char>(p[2]) & 0x3F));
        at = p + 1;
    }
    return 0;
}

// "unpaired surrogate \udc00", the words every reader refuses such a text with.
inline std::string unpaired_surrogate_phrase(char16_t unit) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "unpaired surrogate \\u";
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(unit >> shift) & 0xF]);
    return out;
}

// A text as an error quotes it: whole when it is short, else its first
// max_chars characters and "…", so that a refusal never grows with its input.
inline std::string excerpt(std::string_view s, std::size_t max_chars = 40) {
    std::size_t i = 0;
    for (std::size_t chars = 0; i < s.size(); ++chars) {
        if (chars == max_chars) return std::string(s.substr(0, i)) + "\u2026";
        char32_t cp = 0;
        const std::size_t len = decode_utf8(s, i, cp);
        i += len == 0 ? 1 : len;
    }
    return std::string(s);
}

// The text with every byte that starts no well-formed sequence replaced by
// U+FFFD; the text itself when it is valid.
inline std::string repair_utf8(std::string_view s);

inline void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// UTF-16 (char16_t, or wchar_t where it is 16 bits) to UTF-8; every unpaired
// surrogate becomes U+FFFD.
template <class Unit>
std::string to_utf8(std::basic_string_view<Unit> text) {
    static_assert(sizeof(Unit) == 2, "UTF-16 code units");
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t u = static_cast<char16_t>(text[i]);
        const char32_t next = i + 1 < text.size() ? static_cast<char16_t>(text[i + 1]) : 0;
        if (u >= 0xD800 && u <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
            append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00));
            ++i;
        } else {
            append_utf8(out, u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u);
        }
    }
    return out;
}

// Whether UTF-16 text holds a surrogate without its pair: such a text (a
// Windows name or value may be one) has no UTF-8 form and would come back
// from to_utf8 as another text.
template <class Unit>
bool holds_unpaired_surrogate(std::basic_string_view<Unit> text) {
    static_assert(sizeof(Unit) == 2, "UTF-16 code units");
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t u = static_cast<char16_t>(text[i]);
        const char32_t next = i + 1 < text.size() ? static_cast<char16_t>(text[i + 1]) : 0;
        if (u >= 0xD800 && u <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF)
            ++i;
        else if (u >= 0xD800 && u <= 0xDFFF)
            return true;
    }
    return false;
}

// UTF-8 to UTF-16. Lenient: each byte that starts no well-formed sequence
// becomes U+FFFD. Strict: nothing for such a text, or for one holding a NUL.
template <class Unit>
std::optional<std::basic_string<Unit>> to_utf16(std::string_view text, bool strict) {
    static_assert(sizeof(Unit) == 2, "UTF-16 code units");
    std::basic_string<Unit> out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t cp = 0;
        std::size_t len = decode_utf8(text, i, cp);
        if (len == 0 || (strict && cp == 0)) {
            if (strict) return std::nullopt;
            out.push_back(static_cast<Unit>(0xFFFD));
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<Unit>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<Unit>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<Unit>(cp));
        }
        i += len;
    }
    return out;
}

inline std::string repair_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        char32_t cp = 0;
        const std::size_t len = decode_utf8(s, i, cp);
        if (len == 0) {
            append_utf8(out, 0xFFFD);
            ++i;
        } else {
            out.append(s.substr(i, len));
            i += len;
        }
    }
    return out;
}

}  // namespace velkaro::utf
