#pragma once
// Files compiled into the program at build time (see embed_file.cmake).
#include <span>

namespace velkaro::embedded {

extern const std::span<const unsigned char> ui_index_html;
extern const std::span<const unsigned char> icon_png_16;
extern const std::span<const unsigned char> icon_png_24;
extern const std::span<const unsigned char> icon_png_32;
extern const std::span<const unsigned char> icon_png_48;
extern const std::span<const unsigned char> icon_png_64;
extern const std::span<const unsigned char> icon_png_128;
extern const std::span<const unsigned char> icon_png_256;

}  // namespace velkaro::embedded
