// Icons without Windows: .ico files, PNG, bitmap entries with their mask and
// PE icon groups, checked against icoutils where it is installed.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "host/shortcuts/icon_files.hpp"
#include "host/shortcuts/icon_pipeline.hpp"
#include "host/shortcuts/shortcut_platform.hpp"
#include "icon_images.hpp"
#include "test_support.hpp"

namespace velkaro {
namespace {

using test::Bgra;
using test::data_path;
using test::read_bytes;

const auto kNoMask = [](int, int) { return false; };

std::vector<std::uint8_t> solid_dib(int size, Bgra c) {
    return test::make_dib(size, size, 32, [c](int, int) { return c; }, kNoMask);
}

TEST(IconChoice, LargeIconRequestGetsTheNearestSize) {
    auto e = [](int w, int bits) { return IconDirEntry{w, w, bits, 0, 1, 0}; };
    using L = std::vector<IconDirEntry>;
    const std::pair<L, int> cases[] = {
        {L{e(16, 32), e(32, 32), e(48, 32)}, 1},
        {L{e(16, 32), e(48, 32)}, 1},                // equally near: the larger one
        {L{e(256, 32)}, 0},
        {L{e(48, 8), e(32, 4), e(32, 32), e(32, 8)}, 2},  // same size: depth nearest 32
        {L{e(64, 32), e(24, 32)}, 1},
        {L{}, -1},
    };
    for (const auto& [entries, expected] : cases) EXPECT_EQ(choose_icon_entry(entries), expected);
}

TEST(IcoFiles, DirectoryMatchesIcotool) {
    for (const char* name : {"ship.ico", "litexl.ico"}) {
        SCOPED_TRACE(name);
        const auto bytes = read_bytes(data_path(std::string("icons/") + name));
        auto entries = read_ico_directory(bytes);
        ASSERT_TRUE(entries);
        auto listing = test::run_tool("icotool", "icotool -l '" + data_path(std::string("icons/") + name) + "'");
        if (!listing) GTEST_SKIP() << "icotool is not installed";
        std::istringstream lines(*listing);
        std::string line;
        std::size_t i = 0;
        while (std::getline(lines, line)) {
            ASSERT_LT(i, entries->size());
            const auto& ent = (*entries)[i++];
            // icotool reports a PNG entry's own size; the directory can only
            // say 256 (litexl.ico's first entry is a 512 x 512 PNG).
            const bool png_bigger = line.find("--width=512") != std::string::npos;
            if (!png_bigger) {
                EXPECT_NE(line.find("--width=" + std::to_string(ent.width) + " "), std::string::npos) << line;
                EXPECT_NE(line.find("--height=" + std::to_string(ent.height) + " "), std::string::npos) << line;
            } else {
                EXPECT_EQ(ent.width, 256);
            }
            EXPECT_NE(line.find("--bit-depth=" + std::to_string(ent.bit_count) + " "), std::string::npos) << line;
        }
        EXPECT_EQ(i, entries->size());
    }
}

TEST(IcoFiles, ChosenEntryHasIcotoolsPixels) {
    // ship.ico's 32 x 32 entry (index 2 for icotool) is a 32-bit bitmap;
    // icotool writes it out as a PNG, which must hold the same pixels.
    test::TempDir dir;
    const std::string out = dir.file("ship32.png");
    if (!test::run_tool("icotool", "icotool -x --index=2 -o '" + out + "' '" + data_path("icons/ship.ico") + "'"))
        GTEST_SKIP() << "icotool is not installed";
    auto theirs = decode_png(read_bytes(out));
    ASSERT_TRUE(theirs) << theirs.error();
    auto ours = load_icon_from_bytes(read_bytes(data_path("icons/ship.ico")), 0);
    ASSERT_TRUE(ours) << ours.error();
    EXPECT_EQ(ours->width, 32);
    EXPECT_EQ(ours->height, 32);
    EXPECT_EQ(ours->pixels, theirs->pixels);
}

TEST(IcoFiles, EveryFixtureGivesItsThirtyTwoPixelEntry) {
    // wiki.ico's 48 x 48 entry declares more bytes than its bitmap needs, so
    // icotool refuses the whole file; the 32 x 32 entry is sound and read.
    for (const char* name : {"ship.ico", "litexl.ico", "wiki.ico"}) {
        auto image = load_icon_from_bytes(read_bytes(data_path(std::string("icons/") + name)), 0);
        ASSERT_TRUE(image) << name << ": " << image.error();
        EXPECT_EQ(image->width, 32) << name;
        EXPECT_TRUE(image->has_color);
    }
    // An .ico file has only index 0, as for ExtractIconEx.
    EXPECT_FALSE(load_icon_from_bytes(read_bytes(data_path("icons/ship.ico")), 1));
    EXPECT_FALSE(load_icon_from_bytes(read_bytes(data_path("icons/ship.ico")), -1));
}

TEST(IcoFiles, PngEntriesAreDecoded) {
    // litexl.ico's second entry is a 256 x 256 PNG.
    const auto bytes = read_bytes(data_path("icons/litexl.ico"));
    auto entries = read_ico_directory(bytes);
    ASSERT_TRUE(entries);
    const auto& e = (*entries)[1];
    auto image = decode_icon_image(std::span(bytes).subspan(e.offset_or_id, e.bytes));
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->width, 256);
    EXPECT_EQ(image->height, 256);
}

TEST(IconBitmaps, MaskAndAlphaRules) {
    const auto red = [](int, int) { return Bgra{0, 0, 200, 0}; };
    const auto left_half = [](int x, int) { return x < 8; };
    // 24-bit: no alpha, the mask decides.
    auto rgb = decode_icon_dib(test::make_dib(16, 16, 24, red, left_half));
    ASSERT_TRUE(rgb);
    EXPECT_EQ(rgb->pixels[3], 0);                   // x = 0: transparent
    EXPECT_EQ(rgb->pixels[8 * 4 + 2], 200);         // x = 8: red, opaque
    EXPECT_EQ(rgb->pixels[8 * 4 + 3], 255);
    // 32-bit with alpha: alpha kept, mask ignored.
    auto alpha = decode_icon_dib(test::make_dib(16, 16, 32, [](int, int) { return Bgra{1, 2, 3, 77}; }, left_half));
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->pixels[3], 77);
    // 32-bit whose alpha bytes are all zero: treated like 24-bit.
    auto zero = decode_icon_dib(test::make_dib(16, 16, 32, red, left_half));
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->pixels[3], 0);
    EXPECT_EQ(zero->pixels[8 * 4 + 3], 255);
    // 1-bit: no colour bitmap, white where set.
    auto mono = decode_icon_dib(test::make_dib(16, 16, 1, [](int x, int) { return x % 2 ? Bgra{255, 255, 255, 0} : Bgra{0, 0, 0, 0}; }, kNoMask));
    ASSERT_TRUE(mono);
    EXPECT_FALSE(mono->has_color);
    EXPECT_EQ(mono->pixels[4], 255);
    EXPECT_EQ(mono->pixels[0], 0);
    // A bitmap without its mask counts as opaque.
    auto dib = test::make_dib(16, 16, 24, red, left_half);
    dib.resize(dib.size() - 4 * 16);
    auto unmasked = decode_icon_dib(dib);
    ASSERT_TRUE(unmasked);
    EXPECT_EQ(unmasked->pixels[3], 255);
}

TEST(IconBitmaps, SmallAndLargeImagesAreDrawnAtThirtyTwo) {
    test::TempDir dir;
    struct Case {
        int size;
        int bits;
    };
    for (const Case c : {Case{8, 32}, Case{16, 1}, Case{32, 24}, Case{256, 32}}) {
        SCOPED_TRACE(c.size);
        auto image = test::make_dib(c.size, c.size, c.bits, [](int, int) { return Bgra{255, 255, 255, 255}; }, kNoMask);
        const std::string path = dir.file("i" + std::to_string(c.size) + ".ico");
        test::write_bytes(path, test::make_ico({{c.size, c.size, c.bits, image}}));
        auto url = candidate_icon_data_url({path, 0});
        ASSERT_TRUE(url) << url.error();
        ASSERT_EQ(url->rfind(kPngDataUrlPrefix, 0), 0u);
        // Width and height sit in the PNG header, bytes 16..23, which are
        // Base64 characters 22..31 of the encoded file (whole groups of 3).
        const std::string b64 = url->substr(std::string(kPngDataUrlPrefix).size(), 32);
        std::string head;
        for (std::size_t i = 0; i + 4 <= b64.size(); i += 4) {
            auto val = [](char ch) -> int {
                if (ch >= 'A' && ch <= 'Z') return ch - 'A';
                if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
                if (ch >= '0' && ch <= '9') return ch - '0' + 52;
                return ch == '+' ? 62 : 63;
            };
            const int v = (val(b64[i]) << 18) | (val(b64[i + 1]) << 12) | (val(b64[i + 2]) << 6) | val(b64[i + 3]);
            head += static_cast<char>(v >> 16);
            head += static_cast<char>((v >> 8) & 255);
            head += static_cast<char>(v & 255);
        }
        ASSERT_GE(head.size(), 24u);
        EXPECT_EQ(static_cast<unsigned char>(head[19]), 32);  // width
        EXPECT_EQ(static_cast<unsigned char>(head[23]), 32);  // height
    }
}

std::vector<std::uint8_t> sample_pe() {
    const test::IcoImage red{16, 16, 32, solid_dib(16, {0, 0, 255, 255})};
    const test::IcoImage green{32, 32, 32, solid_dib(32, {0, 255, 0, 255})};
    const test::IcoImage blue{32, 32, 32, solid_dib(32, {255, 0, 0, 255})};
    const test::IcoImage blue16{16, 16, 32, solid_dib(16, {255, 0, 0, 255})};
    return test::make_pe({
        {3, u"", 1, red.data},
        {3, u"", 2, green.data},
        {3, u"", 3, blue.data},
        {3, u"", 4, blue16.data},
        {14, u"", 9, test::make_group({{green, 2}})},
        {14, u"", 5, test::make_group({{blue16, 4}, {blue, 3}})},
        {14, u"MAIN", 0, test::make_group({{red, 1}})},
    });
}

Bgra first_pixel(const BgraImage& image) {
    return {image.pixels[0], image.pixels[1], image.pixels[2], image.pixels[3]};
}

TEST(PeIcons, IndexesCountGroupsAndNegativeOnesNameIds) {
    const auto pe = sample_pe();
    struct Case {
        std::int32_t index;
        int expected;  // 0 red, 1 green, 2 blue, -1 none
    };
    // Resource order: the named group, then ids 5 and 9.
    for (const Case c : {Case{0, 0}, Case{1, 2}, Case{2, 1}, Case{3, -1}, Case{-9, 1}, Case{-5, 2}, Case{-7, -1}}) {
        SCOPED_TRACE(c.index);
        auto image = load_icon_from_bytes(pe, c.index);
        if (c.expected < 0) {
            EXPECT_FALSE(image);
            continue;
        }
        ASSERT_TRUE(image) << image.error();
        const Bgra p = first_pixel(*image);
        EXPECT_EQ(c.expected == 2 ? 255 : 0, p.b);
        EXPECT_EQ(c.expected == 1 ? 255 : 0, p.g);
        EXPECT_EQ(c.expected == 0 ? 255 : 0, p.r);
    }
    // Group 5 holds 16 and 32 pixels: the large icon takes the 32.
    EXPECT_EQ(load_icon_from_bytes(pe, 1)->width, 32);
}

TEST(PeIcons, GroupsMatchWrestool) {
    test::TempDir dir;
    const std::string path = dir.file("icons.dll");
    test::write_bytes(path, sample_pe());
    auto listing = test::run_tool("wrestool", "wrestool -l --type=14 '" + path + "' 2>&1");
    if (!listing) GTEST_SKIP() << "wrestool is not installed";
    auto groups = read_pe_icon_groups(sample_pe());
    ASSERT_TRUE(groups);
    std::istringstream lines(*listing);
    std::string line;
    std::size_t i = 0;
    while (std::getline(lines, line)) {
        if (line.find("--type=14") == std::string::npos) continue;
        ASSERT_LT(i, groups->size());
        const auto& g = (*groups)[i++];
        const std::string name = g.named ? "--name='MAIN'" : "--name=" + std::to_string(g.id) + " ";
        EXPECT_NE(line.find(name), std::string::npos) << line;
    }
    EXPECT_EQ(i, groups->size());
}

TEST(IconReaders, DamagedInputNeverCrashes) {
    std::mt19937 random(7);
    std::vector<std::vector<std::uint8_t>> inputs = {sample_pe()};
    for (const char* name : {"ship.ico", "litexl.ico", "wiki.ico"})
        inputs.push_back(read_bytes(data_path(std::string("icons/") + name)));
    for (const auto& original : inputs) {
        // Truncations at a spread of lengths, then random damage.
        for (std::size_t len = 0; len < original.size(); len += 1 + original.size() / 400)
            (void)load_icon_from_bytes(std::span(original).first(len), 0);
        for (int round = 0; round < 200; ++round) {
            auto copy = original;
            for (int k = 0; k < 1 + static_cast<int>(random() % 6); ++k) {
                // Damage the headers more often than the pixels.
                const std::size_t limit = random() % 2 ? std::min<std::size_t>(copy.size(), 1024) : copy.size();
                copy[random() % limit] = static_cast<std::uint8_t>(random());
            }
            for (std::int32_t index : {0, 1, -5})
                (void)load_icon_from_bytes(copy, index);
        }
    }
    SUCCEED();
}

}  // namespace
}  // namespace velkaro
