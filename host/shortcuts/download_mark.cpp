/*
 * Turns the two kinds of download mark into an origin address. zone_identifier_origin reads the
 * text of a Zone.Identifier stream, first converting UTF-16 to UTF-8 when the text opens with its
 * byte order mark. It keeps the first ZoneId, HostUrl and ReferrerUrl of the [ZoneTransfer]
 * section. origin_address_text then checks whichever address is used, and the Linux reader applies
 * it to the origin attribute as well.
 */
#include "host/shortcuts/download_mark.hpp"

#include "host/shortcuts/icon_source.hpp"
#include "host/system/utf.hpp"

namespace velkaro {
namespace {

// UTF-16 little-endian after its byte order mark, as UTF-8; a stray last
// byte is dropped.
std::string utf16le_to_utf8(std::string_view bytes) {
    // Each pair of bytes makes one unit, low byte first; with 5 bytes the loop stops at i = 4 and
    // gives 2 units.
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return utf::to_utf8(std::u16string_view(units));
}

// At most nine digits, so the largest value, 999999999, stays within int and the loop cannot
// overflow; a sign, a space or the empty text gives nothing.
std::optional<int> zone_number(std::string_view text) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

std::string origin_address_text(std::string_view bytes) {
    const std::string_view address = trim_white_space(bytes);
    for (std::size_t i = 0; i < address.size();) {
        char32_t cp = 0;
        const std::size_t len = utf::decode_utf8(address, i, cp);
        // The first undecodable sequence, C0 control (which takes in NUL), DEL or C1 control gives
        // the empty text rather than a cut-down address.
        if (len == 0 || cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return {};
        i += len;
    }
    return std::string(address);
}

std::optional<std::string> zone_identifier_origin(std::string_view raw) {
    // decoded owns the converted text; text and the zone, host and referrer views below point into
    // it, so it must live until the function returns.
    std::string decoded;
    std::string_view text = raw;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    } else if (text.substr(0, 2) == "\xFF\xFE") {
        decoded = utf16le_to_utf8(text.substr(2));
        text = decoded;
    }
    bool in_zone = false;
    std::optional<std::string_view> zone, host, referrer;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack its LF; npos then takes the rest of the text.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        line = trim_white_space(line);  // a CR before the LF goes too
        // Every section header decides whether the keys after it count, so keys before the first
        // header or under another section are skipped.
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            in_zone = equal_ascii_folded(trim_white_space(line.substr(1, line.size() - 2)), "ZoneTransfer");
            continue;
        }
        const std::size_t eq = line.find('=');
        if (!in_zone || eq == std::string_view::npos) continue;
        const std::string_view key = trim_white_space(line.substr(0, eq));
        const std::string_view value = trim_white_space(line.substr(eq + 1));
        // The !zone, !host and !referrer tests keep the first of repeated keys.
        if (equal_ascii_folded(key, "ZoneId") && !zone) zone = value;
        else if (equal_ascii_folded(key, "HostUrl") && !host) host = value;
        else if (equal_ascii_folded(key, "ReferrerUrl") && !referrer) referrer = value;
    }
    // A missing or non-numeric ZoneId gives no id and so, like zones 0 to 2, no origin.
    const std::optional<int> id = zone ? zone_number(*zone) : std::nullopt;
    // 3 is the Internet zone, 4 the restricted sites.
    if (id != 3 && id != 4) return std::nullopt;
    // A HostUrl that fails origin_address_text falls back to ReferrerUrl; if that fails too, the
    // result is the empty text, which still counts as a mark.
    if (host) {
        std::string address = origin_address_text(*host);
        if (!address.empty()) return address;
    }
    return referrer ? origin_address_text(*referrer) : std::string();
}

}  // namespace velkaro
