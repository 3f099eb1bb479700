#pragma once
// The colour the view's page is painted on (its `--page` in ui/src/style.css,
// light and dark). Each shell fills its web view with it before the page has
// drawn anything, so a start on a dark desktop never flashes white.
#include <cstdint>

namespace velkaro {

struct GroundColour {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

inline constexpr GroundColour kPageGroundLight{0xf4, 0xf1, 0xea};
inline constexpr GroundColour kPageGroundDark{0x12, 0x16, 0x16};

inline constexpr GroundColour page_ground(bool dark) { return dark ? kPageGroundDark : kPageGroundLight; }

}  // namespace velkaro
