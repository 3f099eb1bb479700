/*
 * Parses and formats global hot key text such as "Ctrl+Alt+Shift+V". parse_hot_key splits the text
 * at each '+': every part but the last must name a modifier, matched without regard to ASCII case,
 * and sets its flag in HotKey. key_name turns the last part into the canonical key name.
 * format_hot_key writes the flags back in a fixed order, so parsing and then formatting normalizes
 * case and modifier order ("shift+ctrl+a" gives "Ctrl+Shift+A").
 */
#include "host/state/hot_key.hpp"

namespace velkaro {
namespace {

// ASCII only; any other byte is returned unchanged.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

// The key's canonical name, or nothing when it is no key we offer.
std::optional<std::string> key_name(std::string_view text) {
    // A single letter is upper-cased ("a" gives "A"); a digit is kept; anything else is no key.
    if (text.size() == 1) {
        const char c = upper(text[0]);
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return std::string(1, c);
        return std::nullopt;
    }
    if (same_name(text, "Space")) return std::string("Space");
    // F keys: "F" and one or two digits; text[1] != '0' rejects "F0" and "F01", and the range
    // check refuses "F25": "f12" gives "F12".
    if ((text[0] == 'F' || text[0] == 'f') && text.size() <= 3) {
        int n = 0;
        for (char c : text.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
            n = n * 10 + (c - '0');
        }
        if (text[1] != '0' && n >= 1 && n <= 24) return "F" + std::to_string(n);
    }
    return std::nullopt;
}

}  // namespace

Result<std::optional<HotKey>> parse_hot_key(std::string_view text) {
    if (text.empty()) return std::optional<HotKey>();
    HotKey key;
    std::size_t start = 0;
    for (;;) {
        // Since '+' separates parts, "Ctrl++" yields an empty last part and is refused; no key can
        // be named "+".
        const std::size_t plus = text.find('+', start);
        const std::string_view part = text.substr(start, plus == std::string_view::npos ? text.npos : plus - start);
        const bool last = plus == std::string_view::npos;
        if (part.empty()) return fail("an empty part");
        if (!last) {
            bool* modifier = same_name(part, "Ctrl")    ? &key.ctrl
                             : same_name(part, "Alt")   ? &key.alt
                             : same_name(part, "Shift") ? &key.shift
                             : same_name(part, "Win")   ? &key.super
                                                        : nullptr;
            if (modifier == nullptr) return fail("\"" + std::string(part) + "\" is no modifier");
            // A repeated modifier is refused, even in another case ("Ctrl+ctrl+A").
            if (*modifier) return fail("\"" + std::string(part) + "\" twice");
            *modifier = true;
            start = plus + 1;
            continue;
        }
        std::optional<std::string> name = key_name(part);
        if (!name) return fail("\"" + std::string(part) + "\" is no key");
        key.key = *name;
        break;
    }
    // A bare key such as "A" parses as a key but is refused here.
    if (!key.ctrl && !key.alt && !key.shift && !key.super) return fail("no modifier");
    return std::optional<HotKey>(key);
}

std::string format_hot_key(const HotKey& key) {
    std::string text;
    if (key.ctrl) text += "Ctrl+";
    if (key.alt) text += "Alt+";
    if (key.shift) text += "Shift+";
    if (key.super) text += "Win+";
    return text + key.key;
}

}  // namespace velkaro
