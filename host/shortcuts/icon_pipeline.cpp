#include "host/shortcuts/icon_pipeline.hpp"

#include <algorithm>
#include <zlib.h>

namespace velkaro {
namespace {

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void put_chunk(std::vector<std::uint8_t>& out, const char type[4], std::span<const std::uint8_t> data) {
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t type_at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + type_at, static_cast<uInt>(4 + data.size()));
    put_u32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

IconSize icon_render_size(std::optional<IconSize> bitmap, bool has_color_bitmap) {
    IconSize size;
    if (!bitmap || bitmap->width < 1 || bitmap->height < 1) return size;
    size = *bitmap;
    if (!has_color_bitmap) size.height >>= 1;
    size.width = std::clamp(size.width, kMinIconSize, kMaxIconSize);
    size.height = std::clamp(size.height, kMinIconSize, kMaxIconSize);
    return size;
}

void bgra_to_rgba_with_alpha_repair(std::span<std::uint8_t> p) {
    bool any_alpha = false;
    bool any_color = false;
    const std::size_t n = p.size() / 4 * 4;
    for (std::size_t i = 0; i < n; i += 4) {
        std::swap(p[i], p[i + 2]);
        any_alpha = any_alpha || p[i + 3] != 0;
        any_color = any_color || p[i] != 0 || p[i + 1] != 0 || p[i + 2] != 0;
    }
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
    // Every row gets filter type 0; icons are small and compress well as is.
    std::vector<std::uint8_t> raw;
    raw.reserve((row + 1) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        auto start = rgba.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(y));
        raw.insert(raw.end(), start, start + static_cast<std::ptrdiff_t>(row));
    }
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(packed_size);
    const int rc = compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 6);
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
    for (; i + 3 <= b.size(); i += 3) {
        const std::uint32_t v = (b[i] << 16) | (b[i + 1] << 8) | b[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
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
    auto png = encode_png_rgba(width, height, pixels);
    if (!png) return std::unexpected(png.error());
    return kPngDataUrlPrefix + base64_encode(*png);
}

}  // namespace velkaro
