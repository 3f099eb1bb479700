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
// The side an icon is stored at when its source has images this large: a tile's
// 44-pixel box needs 88 device pixels at 200 % and 132 at 300 %; 128 leaves the
// browser a slight enlargement at 300 % only, and halves a 256-pixel image
// exactly.
inline constexpr int kIconRenderSize = 128;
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

// The size an image of this natural size is stored at for a request of want
// pixels: shrunk, keeping its shape, until its larger side fits want, never
// enlarged beyond its own size (a source with small images only stays small),
// and each side within the state file's 16 to 256.
IconSize icon_draw_size(IconSize natural, int want = kIconRenderSize);

// Blue-green-red-alpha to red-green-blue-alpha in place. When no pixel has
// alpha but some has colour, coloured pixels become opaque and pure black
// ones transparent (icons without alpha are drawn with alpha 0 everywhere).
void bgra_to_rgba_with_alpha_repair(std::span<std::uint8_t> pixels);

// The PNG Paeth predictor of a pixel byte from its left (a), upper (b) and
// upper-left (c) neighbours; the encoder and the decoder share it.
int paeth(int a, int b, int c);

// An 8-bit RGBA PNG of exactly these pixels (rows top to bottom), each row
// with the filter that suits it best and the strongest compression. The
// error is the encoder's reason.
std::expected<std::vector<std::uint8_t>, std::string> encode_png_rgba(int width, int height,
                                                                       std::span<const std::uint8_t> rgba);

// Standard alphabet, '=' padding, no line breaks.
std::string base64_encode(std::span<const std::uint8_t> bytes);

// Steps after drawing: convert, repair, encode, wrap. pixels are BGRA. The
// colour of fully transparent pixels is dropped (set to zero): it is never
// seen and only costs room in the file.
std::expected<std::string, std::string> bgra_to_data_url(int width, int height, std::vector<std::uint8_t> pixels);

}  // namespace velkaro
