#pragma once
// Small icon images and PE files built for tests, each showing one rule.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velkaro::test {

struct Bgra {
    std::uint8_t b, g, r, a;
};

// A bitmap icon image (header, palette for 1 bit, bottom-up rows, AND mask).
// bits: 1, 24 or 32. mask(x, y) true means transparent.
std::vector<std::uint8_t> make_dib(int w, int h, int bits, const std::function<Bgra(int, int)>& color,
                                   const std::function<bool(int, int)>& mask);

// An .ico file holding these images with the given directory sizes.
struct IcoImage {
    int width, height, bits;
    std::vector<std::uint8_t> data;
};
std::vector<std::uint8_t> make_ico(const std::vector<IcoImage>& images);

// A PE32+ file whose only section holds these resources.
struct PeResource {
    std::uint32_t type;
    std::u16string name;  // empty: identified by id
    std::uint32_t id;
    std::vector<std::uint8_t> data;
};
std::vector<std::uint8_t> make_pe(const std::vector<PeResource>& resources);

// A group icon directory naming RT_ICON ids.
std::vector<std::uint8_t> make_group(const std::vector<std::pair<IcoImage, std::uint16_t>>& entries);

}  // namespace velkaro::test
