#pragma once
// A second reader of JSON text, for requests read often and large (a save of
// the whole library). It hands a request's handlers the very events the
// general parser does, in one pass that also checks the UTF-8, and hands on
// every text without an escape where it stands, copying none. It takes only
// what is valid, JSON and UTF-8 both, and gives up without a word at the
// first thing it does not take: every fault, and the valid rarities it
// leaves to the general parser (a root that is not an object, numbers with a
// fraction or an exponent, integers longer than kLongestInteger digits,
// escaped surrogates without their pair and escaped NUL). The caller then reads the text again with the general parser, which
// finds the fault and words it, so a refusal reads the same either way.
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "host/system/utf.hpp"

namespace velkaro::quick_json {

// Where the texts with escapes are kept, decoded, at addresses that stay
// while the arena lives.
class TextArena {
public:
    std::string_view keep(std::string_view text) {
        if (text.size() > left_) {
            const std::size_t size = text.size() > kBlock / 4 ? text.size() : kBlock;
            blocks_.push_back(std::unique_ptr<char[]>(new char[size]));  // not zeroed: written before read
            at_ = blocks_.back().get();
            left_ = size;
        }
        if (!text.empty()) std::memcpy(at_, text.data(), text.size());
        const std::string_view kept(at_, text.size());
        at_ += text.size();
        left_ -= text.size();
        return kept;
    }

private:
    static constexpr std::size_t kBlock = 64u << 10;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* at_ = nullptr;
    std::size_t left_ = 0;
};

// The longest integer taken here, in digits. Up to this length every
// integer fits 64 bits, which the general parser reads as an integer; a
// longer one it reads through a double and refuses once that overflows
// (about 309 digits), so it is the general parser's to judge.
inline constexpr std::size_t kLongestInteger = 18;

namespace detail {

inline bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

inline std::size_t skip_space(const char* s, std::size_t i, std::size_t n) {
    while (i < n && is_space(s[i])) ++i;
    return i;
}

// From i, the first byte that ends a run of plain text: a quote, a
// backslash, a control character or a byte of a multi-byte sequence;
// sixteen bytes at a time where the processor compares them at once.
inline std::size_t plain_ascii_end(const char* s, std::size_t i, std::size_t n) {
#ifdef __SSE2__
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), space = _mm_set1_epi8(0x20);
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        // As signed bytes, both the control characters and the bytes from
        // 0x80 up are less than a space.
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                         _mm_cmplt_epi8(v, space));
        if (const int mask = _mm_movemask_epi8(hit); mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
    }
#endif
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) return i;
    }
    return n;
}

inline int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The four hex digits at s[i], or -1.
inline long hex4(const char* s, std::size_t i, std::size_t n) {
    if (i + 4 > n) return -1;
    long value = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        const int digit = hex_value(s[i + k]);
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

// Whether \uXXXX at s is how the state file's writer escapes the unit: a
// control character without a letter of its own, in upper-case digits.
inline bool written_alike(const char* s, long unit) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    return unit < 0x20 && unit != '\b' && unit != '\t' && unit != '\n' && unit != '\f' && unit != '\r' &&
           s[2] == '0' && s[3] == '0' && s[4] == kHex[unit >> 4] && s[5] == kHex[unit & 15];
}

// From j, on a backslash within a text: where the text
// ends (on its closing quote) when every escape from j on is one the state
// file's writer makes; npos when one is not, or the text is invalid.
inline std::size_t end_of_written(std::string_view text, std::size_t j) {
    const char* s = text.data();
    const std::size_t n = text.size();
    for (;;) {
        j = plain_ascii_end(s, j, n);
        if (j >= n) return std::string_view::npos;
        const auto c = static_cast<unsigned char>(s[j]);
        if (c == '"') return j;
        if (c == '\\') {
            if (j + 1 >= n) return std::string_view::npos;
            const char e = s[j + 1];
            if (e == 'u') {
                const long unit = hex4(s, j + 2, n);
                if (unit <= 0 || !written_alike(s + j, unit)) return std::string_view::npos;
                j += 6;
            } else if (e == '"' || e == '\\' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
                j += 2;
            } else {
                return std::string_view::npos;
            }
            continue;
        }
        if (c < 0x80) return std::string_view::npos;
        char32_t cp = 0;
        const std::size_t len = utf::decode_utf8(text, j, cp);
        if (len == 0) return std::string_view::npos;
        j += len;
    }
}

// The text whose opening quote is at i: where it stands when it holds no
// escape, else decoded into the arena. written: the text as it stands
// between its quotes when JSON writes it that way, escapes and all (always
// so without escapes); else empty. With decode false a text that stands as
// written is not decoded: out is then written too. i ends after the closing
// quote.
inline bool read_text(std::string_view text, std::size_t& i, std::string_view& out, std::string_view& written,
                      TextArena& arena, std::string& scratch, bool decode = true) {
    const char* s = text.data();
    const std::size_t n = text.size();
    const std::size_t start = i + 1;
    std::size_t j = start;
    for (;;) {
        j = plain_ascii_end(s, j, n);
        if (j >= n) return false;
        const auto c = static_cast<unsigned char>(s[j]);
        if (c == '"') {
            out = text.substr(start, j - start);
            written = out;
            i = j + 1;
            return true;
        }
        if (c == '\\') break;
        if (c < 0x80) return false;  // a control character
        char32_t cp = 0;
        const std::size_t len = utf::decode_utf8(text, j, cp);
        if (len == 0) return false;
        j += len;
    }
    if (!decode) {
        if (const std::size_t end = end_of_written(text, j); end != std::string_view::npos) {
            out = written = text.substr(start, end - start);
            i = end + 1;
            return true;
        }
    }
    scratch.assign(s + start, j - start);
    bool alike = true;
    for (;;) {
        if (j >= n) return false;
        const auto c = static_cast<unsigned char>(s[j]);
        if (c == '"') break;
        if (c == '\\') {
            if (j + 1 >= n) return false;
            const char e = s[j + 1];
            static constexpr std::string_view kFrom = "\"\\/bfnrt", kTo = "\"\\/\b\f\n\r\t";
            if (const std::size_t k = kFrom.find(e); e != '\0' && k != std::string_view::npos) {
                scratch.push_back(kTo[k]);
                alike = alike && e != '/';
                j += 2;
                continue;
            }
            if (e != 'u') return false;
            const long unit = hex4(s, j + 2, n);
            if (unit <= 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;  // NUL, a low surrogate first
            alike = alike && written_alike(s + j, unit);
            char32_t cp = static_cast<char32_t>(unit);
            j += 6;
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                if (j + 2 > n || s[j] != '\\' || s[j + 1] != 'u') return false;
                const long low = hex4(s, j + 2, n);
                if (low < 0xDC00 || low > 0xDFFF) return false;
                cp = 0x10000 + ((cp - 0xD800) << 10) + static_cast<char32_t>(low - 0xDC00);
                j += 6;
            }
            utf::append_utf8(scratch, cp);
            continue;
        }
        if (c < 0x20) return false;
        if (c >= 0x80) {
            char32_t cp = 0;
            const std::size_t len = utf::decode_utf8(text, j, cp);
            if (len == 0) return false;
            scratch.append(s + j, len);
            j += len;
            continue;
        }
        const std::size_t end = plain_ascii_end(s, j, n);
        scratch.append(s + j, end - j);
        j = end;
    }
    out = arena.keep(scratch);
    written = alike ? text.substr(start, j - start) : std::string_view();
    i = j + 1;
    return true;
}

// A member name and its colon, from i on the opening quote to i on the value.
template <class Handler>
bool read_key(std::string_view text, std::size_t& i, Handler& handler, std::size_t& position, TextArena& arena,
              std::string& scratch) {
    const char* s = text.data();
    const std::size_t n = text.size();
    if (i >= n || s[i] != '"') return false;
    position = i;
    std::string_view name, written;
    if (!read_text(text, i, name, written, arena, scratch)) return false;
    // Every text this reader takes is free of surrogates.
    if (!handler.Key(name.data(), static_cast<unsigned>(name.size()), false, true)) return false;
    i = skip_space(s, i, n);
    if (i >= n || s[i] != ':') return false;
    i = skip_space(s, i + 1, n);
    return true;
}

}  // namespace detail

// Reads text, an object, to handler: the interface of the general parser's
// handlers with numbers as their literal text, where String also takes the
// text as it stands between its quotes when JSON writes it that way (see
// read_text), and Key whether the name is free of surrogates (always).
// Where handler.takes_written_alone(), a text that stands as written comes
// undecoded, as both. position is set, before each event, to where
// the general parser's stream stands then: on the text's opening quote, on
// the bracket. Answers whether all of text was read and every event taken.
template <class Handler>
bool read(std::string_view text, Handler& handler, std::size_t& position, TextArena& arena) {
    using namespace detail;
    const char* s = text.data();
    const std::size_t n = text.size();
    if (text.size() > 0xFFFFFFFFu) return false;
    std::string scratch;
    struct Level {
        bool object;
        unsigned count;
    };
    std::vector<Level> levels;
    std::size_t i = skip_space(s, 0, n);
    if (i >= n || s[i] != '{') return false;
    for (;;) {
        // A value at i.
        if (i >= n) return false;
        position = i;
        const char c = s[i];
        if (c == '{' || c == '[') {
            const bool object = c == '{';
            if (!(object ? handler.StartObject() : handler.StartArray())) return false;
            levels.push_back(Level{object, 0});
            i = skip_space(s, i + 1, n);
            if (i < n && s[i] == (object ? '}' : ']')) {
                position = i;
                if (!(object ? handler.EndObject(0) : handler.EndArray(0))) return false;
                levels.pop_back();
                ++i;
            } else {
                if (object && !read_key(text, i, handler, position, arena, scratch)) return false;
                continue;
            }
        } else if (c == '"') {
            std::string_view value, written;
            if (!read_text(text, i, value, written, arena, scratch, !handler.takes_written_alone())) return false;
            if (!handler.String(value.data(), static_cast<unsigned>(value.size()), false, written)) return false;
        } else if (c == 't' || c == 'f' || c == 'n') {
            const std::string_view word = c == 't' ? "true" : c == 'f' ? "false" : "null";
            if (text.substr(i, word.size()) != word) return false;
            if (!(c == 'n' ? handler.Null() : handler.Bool(c == 't'))) return false;
            i += word.size();
        } else {
            // An integer; a fraction, an exponent or a long integer is left
            // to the general parser.
            const std::size_t start = i;
            if (s[i] == '-') ++i;
            if (i >= n || s[i] < '0' || s[i] > '9') return false;
            const std::size_t digits = i;
            if (s[i] == '0') ++i;
            else
                while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
            if (i < n && (s[i] == '.' || s[i] == 'e' || s[i] == 'E' || (s[i] >= '0' && s[i] <= '9'))) return false;
            if (i - digits > kLongestInteger) return false;
            if (!handler.RawNumber(s + start, static_cast<unsigned>(i - start), false)) return false;
        }
        // A value ended: separators and closing brackets up to the next value.
        for (;;) {
            if (levels.empty()) return skip_space(s, i, n) == n;
            Level& top = levels.back();
            ++top.count;
            i = skip_space(s, i, n);
            if (i >= n) return false;
            if (s[i] == ',') {
                i = skip_space(s, i + 1, n);
                if (top.object && !read_key(text, i, handler, position, arena, scratch)) return false;
                break;
            }
            if (s[i] != (top.object ? '}' : ']')) return false;
            position = i;
            if (!(top.object ? handler.EndObject(top.count) : handler.EndArray(top.count))) return false;
            levels.pop_back();
            ++i;
        }
    }
}

}  // namespace velkaro::quick_json
