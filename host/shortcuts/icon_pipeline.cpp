/*
 * Turns drawn icon pixels into a PNG data URL and computes the sizes icons are drawn and stored
 * at. bgra_to_data_url runs the whole path: it swaps channels and repairs alpha, zeroes the colour
 * of fully transparent pixels, encodes a PNG, and wraps its Base64 text in the data URL prefix.
 * The encoder chooses a filter per row, deflates the filtered rows at level 9, and writes the
 * IHDR, IDAT and IEND chunks through put_chunk. The two size functions stand alone and clamp each
 * side to 16..256.
 */
#include "host/shortcuts/icon_pipeline.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <zlib.h>

namespace velkaro {
namespace {

// Big-endian, the byte order PNG uses for every integer.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// A chunk is length, type, data, CRC; the CRC covers type and data but not the length, so the
// type's position is kept.
void put_chunk(std::vector<std::uint8_t>& out, const char type[4], std::span<const std::uint8_t> data) {
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t type_at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + type_at, static_cast<uInt>(4 + data.size()));
    put_u32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

// Ties prefer a, then b, as PNG requires. Example: a=10, b=20, c=15 gives p=15, pa=5, pb=5, pc=0,
// so c.
int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

IconSize icon_render_size(std::optional<IconSize> bitmap, bool has_color_bitmap) {
    IconSize size;
    // A missing, zero-wide or zero-high bitmap yields the default 32 x 32.
    if (!bitmap || bitmap->width < 1 || bitmap->height < 1) return size;
    size = *bitmap;
    // Example: a 32 x 64 mask gives 32 x 32.
    if (!has_color_bitmap) size.height >>= 1;
    size.width = std::clamp(size.width, kMinIconSize, kMaxIconSize);
    size.height = std::clamp(size.height, kMinIconSize, kMaxIconSize);
    return size;
}

IconSize icon_draw_size(IconSize natural, int want) {
    IconSize size = natural;
    if (size.width < 1 || size.height < 1) return IconSize{};
    // Rounds to nearest with side/2, in long long so that the product cannot overflow. Example:
    // 256 x 128 at want 128 gives (32768+128)/256 = 128 by (16384+128)/256 = 64.
    const int side = std::max(size.width, size.height);
    if (side > want) {
        size.width = std::max(1, static_cast<int>((static_cast<long long>(size.width) * want + side / 2) / side));
        size.height = std::max(1, static_cast<int>((static_cast<long long>(size.height) * want + side / 2) / side));
    }
    // The clamp can still enlarge: an 8 x 8 image becomes 16 x 16, and 256 x 8 at want 128 becomes
    // 128 x 16.
    size.width = std::clamp(size.width, kMinIconSize, kMaxIconSize);
    size.height = std::clamp(size.height, kMinIconSize, kMaxIconSize);
    return size;
}

void bgra_to_rgba_with_alpha_repair(std::span<std::uint8_t> p) {
    bool any_alpha = false;
    bool any_color = false;
    // Trailing bytes that do not fill a whole pixel are left untouched.
    const std::size_t n = p.size() / 4 * 4;
    for (std::size_t i = 0; i < n; i += 4) {
        std::swap(p[i], p[i + 2]);
        any_alpha = any_alpha || p[i + 3] != 0;
        any_color = any_color || p[i] != 0 || p[i + 1] != 0 || p[i + 2] != 0;
    }
    // Any nonzero alpha means the alpha channel is kept as it is. An all-black image is also left
    // alone.
    if (any_alpha || !any_color) return;
    for (std::size_t i = 0; i < n; i += 4)
        p[i + 3] = (p[i] != 0 || p[i + 1] != 0 || p[i + 2] != 0) ? 255 : 0;
}

std::expected<std::vector<std::uint8_t>, std::string> encode_png_rgba(int width, int height,
                                                                       std::span<const std::uint8_t> rgba) {
    if (width < 1 || height < 1 || width > 0x7FFF || height > 0x7FFF)
        return std::unexpected(std::string("png: image size out of range"));
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    if (rgba.size() != row * static_cast<std::size_t>(height))
        return std::unexpected(std::string("png: pixel buffer does not match the image size"));
    // Each row takes the filter whose output has the smallest sum of absolute
    // values (read as signed bytes), the usual guess at what deflate packs best.
    std::vector<std::uint8_t> raw;
    raw.reserve((row + 1) * static_cast<std::size_t>(height));
    // A cheaper trial is swapped into best, so no copy is made; the stale trial is rewritten by
    // the next filter.
    std::vector<std::uint8_t> trial(row), best(row);
    const std::uint8_t* previous = nullptr;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* line = rgba.data() + row * static_cast<std::size_t>(y);
        // The test is strict, so on equal cost the lower filter number wins.
        std::uint64_t best_cost = UINT64_MAX;
        std::uint8_t best_filter = 0;
        for (std::uint8_t filter = 0; filter <= 4; ++filter) {
            std::uint64_t cost = 0;
            for (std::size_t x = 0; x < row; ++x) {
                // These are the same byte of the left pixel, the upper row and the upper-left
                // pixel; outside the image they count as 0.
                const int a = x >= 4 ? line[x - 4] : 0;
                const int b = previous ? previous[x] : 0;
                const int c = previous && x >= 4 ? previous[x - 4] : 0;
                int predicted = 0;
                switch (filter) {
                    case 1: predicted = a; break;
                    case 2: predicted = b; break;
                    case 3: predicted = (a + b) / 2; break;
                    case 4: predicted = paeth(a, b, c); break;
                    default: break;
                }
                // The byte wraps modulo 256, and the cost reads it as signed: 255 costs 1.
                const auto v = static_cast<std::uint8_t>(line[x] - predicted);
                trial[x] = v;
                cost += v < 128 ? v : 256 - v;
            }
            if (cost < best_cost) {
                best_cost = cost;
                best_filter = filter;
                best.swap(trial);
            }
        }
        raw.push_back(best_filter);
        raw.insert(raw.end(), best.begin(), best.end());
        // Filters predict from the raw previous row, not from its filtered bytes.
        previous = line;
    }
    // compressBound gives a worst-case capacity; compress2 sets packed_size to the real length.
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(packed_size);
    const int rc = compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 9);
    if (rc != Z_OK) return std::unexpected(std::string("png: zlib compression failed (") + std::to_string(rc) + ")");
    packed.resize(packed_size);

    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> ihdr;
    put_u32(ihdr, static_cast<std::uint32_t>(width));
    put_u32(ihdr, static_cast<std::uint32_t>(height));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, filter set 0, no interlace
    put_chunk(png, "IHDR", ihdr);
    put_chunk(png, "IDAT", packed);
    put_chunk(png, "IEND", {});
    return png;
}

std::string base64_encode(std::span<const std::uint8_t> b) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((b.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Each 3 bytes become 4 characters; for example, "Man" is 0x4D616E, which gives "TWFu".
    for (; i + 3 <= b.size(); i += 3) {
        const std::uint32_t v = (b[i] << 16) | (b[i + 1] << 8) | b[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One leftover byte gives two characters and "==", two leftover bytes give three and "=".
    if (b.size() - i == 1) {
        const std::uint32_t v = b[i] << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (b.size() - i == 2) {
        const std::uint32_t v = (b[i] << 16) | (b[i + 1] << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::expected<std::string, std::string> bgra_to_data_url(int width, int height, std::vector<std::uint8_t> pixels) {
    bgra_to_rgba_with_alpha_repair(pixels);
    // This runs after the repair, so alpha the repair sets to 0 also drops colour.
    for (std::size_t i = 0; i + 4 <= pixels.size(); i += 4)
        if (pixels[i + 3] == 0) pixels[i] = pixels[i + 1] = pixels[i + 2] = 0;
    auto png = encode_png_rgba(width, height, pixels);
    if (!png) return std::unexpected(png.error());
    return kPngDataUrlPrefix + base64_encode(*png);
}

}  // namespace velkaro
