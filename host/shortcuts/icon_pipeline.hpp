#pragma once
// Everything after an icon has been drawn: the size rule, BGRA to RGBA with
// the alpha repair, PNG, Base64 and the data URL. Shared by both hosts.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velkaro {

inline constexpr int kMinIconSize = 16;
inline constexpr int kMaxIconSize = 256;
inline constexpr int kDefaultIconSize = 32;
inline constexpr const char* kPngDataUrlPrefix = "data:image/png;base64,";

struct IconSize {
    int width = kDefaultIconSize;
    int height = kDefaultIconSize;
    bool operator==(const IconSize&) const = default;
};

// The size an icon is drawn at, from the dimensions of its bitmap (colour
// bitmap, or the mask when it has none). No readable bitmap: 32 x 32. A mask
// holds two images one above the other, so its height is halved.
IconSize icon_render_size(std::optional<IconSize> bitmap, bool has_color_bitmap);

// Blue-green-red-alpha to red-green-blue-alpha in place. When no pixel has
// alpha but some has colour, coloured pixels become opaque and pure black
// ones transparent (icons without alpha are drawn with alpha 0 everywhere).
void bgra_to_rgba_with_alpha_repair(std::span<std::uint8_t> pixels);

// An 8-bit RGBA PNG of exactly these pixels (rows top to bottom). The error
// is the encoder's reason.
std::expected<std::vector<std::uint8_t>, std::string> encode_png_rgba(int width, int height,
                                                                       std::span<const std::uint8_t> rgba);

// Standard alphabet, '=' padding, no line breaks.
std::string base64_encode(std::span<const std::uint8_t> bytes);

// Steps after drawing: convert, repair, encode, wrap. pixels are BGRA.
std::expected<std::string, std::string> bgra_to_data_url(int width, int height, std::vector<std::uint8_t> pixels);

}  // namespace velkaro
