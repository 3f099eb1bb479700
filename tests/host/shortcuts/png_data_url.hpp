/*
 * Turns a "data:image/png;base64," URL back into pixels so tests can check what an icon route
 * produced. png_bytes_of_data_url undoes the Base64 step and png_of_data_url hands those bytes to
 * decode_png, passing any error text on unchanged.
 */
#pragma once
// The image a "data:image/png;base64," URL holds, decoded by our reader.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "host/shortcuts/icon_files.hpp"

namespace velkaro::test {

// The bytes of the PNG file a "data:image/png;base64," URL holds.
inline std::expected<std::vector<std::uint8_t>, std::string> png_bytes_of_data_url(const std::string& url) {
    static const std::string prefix = "data:image/png;base64,";
    if (url.rfind(prefix, 0) != 0) return std::unexpected(std::string("not a PNG data URL"));
    std::vector<std::uint8_t> bytes;
    std::uint32_t bits = 0;
    int count = 0;
    // Decoding stops at the first '=', so padding ends the data. Any other character outside the
    // alphabet, a line break included, refuses the URL.
    for (std::size_t i = prefix.size(); i < url.size() && url[i] != '='; ++i) {
        const char ch = url[i];
        int v = -1;
        if (ch >= 'A' && ch <= 'Z') v = ch - 'A';
        else if (ch >= 'a' && ch <= 'z') v = ch - 'a' + 26;
        else if (ch >= '0' && ch <= '9') v = ch - '0' + 52;
        else if (ch == '+') v = 62;
        else if (ch == '/') v = 63;
        if (v < 0) return std::unexpected(std::string("not Base64"));
        // Six bits go in per character and a byte comes out once eight are held. For "Zg==", 25
        // and 32 give 12 bits; after the second character the byte 0x66 is pushed and 4 bits are
        // left over, then dropped at the '='.
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<std::uint8_t>(bits >> count));
        }
    }
    return bytes;
}

inline std::expected<BgraImage, std::string> png_of_data_url(const std::string& url) {
    auto bytes = png_bytes_of_data_url(url);
    if (!bytes) return std::unexpected(bytes.error());
    return decode_png(*bytes);
}

}  // namespace velkaro::test
