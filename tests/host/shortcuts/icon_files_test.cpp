// Icons without Windows: .ico files, PNG, bitmap entries with their mask and
// PE icon groups, checked against icoutils where it is installed.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "host/shortcuts/icon_files.hpp"
#include "host/shortcuts/icon_pipeline.hpp"
#include "host/shortcuts/shortcut_platform.hpp"
#include "icon_images.hpp"
#include "png_data_url.hpp"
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

TEST(IconChoice, SmallestImageThatReachesTheSizeElseTheLargest) {
    auto e = [](int w, int bits) { return IconDirEntry{w, w, bits, 0, 1, 0}; };
    using L = std::vector<IconDirEntry>;
    struct Case {
        L entries;
        int want;
        int expected;
    };
    const Case cases[] = {
        {L{e(16, 32), e(32, 32), e(48, 32), e(256, 32)}, 128, 3},
        {L{e(256, 32), e(128, 32), e(16, 32)}, 128, 1},      // exact size
        {L{e(16, 32), e(48, 32), e(32, 32)}, 128, 1},        // nothing reaches it: the largest
        {L{e(48, 8), e(256, 4), e(256, 32), e(256, 8)}, 128, 2},  // same size: depth nearest 32
        {L{e(256, 32), e(256, 32)}, 128, 0},                 // all equal: the first
        {L{e(16, 32), e(32, 32), e(48, 32)}, 32, 1},
        {L{e(64, 32), e(24, 32)}, 32, 0},
        {L{}, 128, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(choose_icon_entry(c.entries, c.want), c.expected);
    // A group resource as the system hands it out gives the chosen entry's size.
    const test::IcoImage small{32, 32, 32, solid_dib(32, {1, 2, 3, 255})};
    const test::IcoImage large{256, 256, 32, solid_dib(256, {1, 2, 3, 255})};
    EXPECT_EQ(icon_group_best_size(test::make_group({{small, 1}, {large, 2}}), 128), (std::pair{256, 256}));
    EXPECT_EQ(icon_group_best_size(test::make_group({{small, 1}}), 128), (std::pair{32, 32}));
    EXPECT_FALSE(icon_group_best_size(std::vector<std::uint8_t>{0, 0, 1, 0}, 128));
    // And an .ico file's directory, as the Windows host sizes its extraction by.
    EXPECT_EQ(icon_file_best_size(read_bytes(data_path("icons/ship.ico")), 128), (std::pair{128, 128}));
    EXPECT_EQ(icon_file_best_size(read_bytes(data_path("icons/wiki.ico")), 128), (std::pair{48, 48}));
    EXPECT_FALSE(icon_file_best_size(test::make_group({{small, 1}}), 128));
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
    // ship.ico's entries for 32 and 128 pixels (indexes 2 and 5 for icotool)
    // are 32-bit bitmaps; icotool writes them out as PNGs, which must hold
    // the same pixels.
    test::TempDir dir;
    for (const auto& [want, icotool_index] : {std::pair{32, 2}, std::pair{kIconRenderSize, 5}}) {
        SCOPED_TRACE(want);
        const std::string out = dir.file("ship" + std::to_string(want) + ".png");
        if (!test::run_tool("icotool", "icotool -x --index=" + std::to_string(icotool_index) + " -o '" + out + "' '" +
                                           data_path("icons/ship.ico") + "'"))
            GTEST_SKIP() << "icotool is not installed";
        auto theirs = decode_png(read_bytes(out));
        ASSERT_TRUE(theirs) << theirs.error();
        auto ours = load_icon_from_bytes(read_bytes(data_path("icons/ship.ico")), 0, want);
        ASSERT_TRUE(ours) << ours.error();
        EXPECT_EQ(ours->width, want);
        EXPECT_EQ(ours->height, want);
        EXPECT_EQ(ours->pixels, theirs->pixels);
    }
}

TEST(IcoFiles, EveryFixtureGivesItsBestEntryForTheStoredSize) {
    // wiki.ico's largest entry (48 x 48) declares more bytes than its bitmap
    // needs, so icotool refuses the whole file; the entry itself is sound.
    // litexl.ico has a 512-pixel PNG as well, which the directory can only
    // call 256: its 128-pixel entry is the one taken.
    struct Case {
        const char* name;
        int side;
    };
    for (const Case c : {Case{"ship.ico", 128}, Case{"litexl.ico", 128}, Case{"wiki.ico", 48}}) {
        auto image = load_icon_from_bytes(read_bytes(data_path(std::string("icons/") + c.name)), 0, kIconRenderSize);
        ASSERT_TRUE(image) << c.name << ": " << image.error();
        EXPECT_EQ(image->width, c.side) << c.name;
        EXPECT_EQ(image->height, c.side) << c.name;
        EXPECT_TRUE(image->has_color);
    }
    // An .ico file has only index 0, as for ExtractIconEx.
    EXPECT_FALSE(load_icon_from_bytes(read_bytes(data_path("icons/ship.ico")), 1, kIconRenderSize));
    EXPECT_FALSE(load_icon_from_bytes(read_bytes(data_path("icons/ship.ico")), -1, kIconRenderSize));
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

TEST(IconBitmaps, LargeImagesAreShrunkAndSmallOnesKeptAtTheirSize) {
    test::TempDir dir;
    struct Case {
        int size;
        int bits;
        int stored;
    };
    // Below the state file's 16 pixels an image is enlarged to 16; above the
    // stored size shrunk to it; in between kept as it is.
    for (const Case c : {Case{8, 32, 16}, Case{16, 1, 16}, Case{32, 24, 32}, Case{48, 32, 48}, Case{256, 32, 128}}) {
        SCOPED_TRACE(c.size);
        auto image = test::make_dib(c.size, c.size, c.bits, [](int, int) { return Bgra{255, 255, 255, 255}; }, kNoMask);
        const std::string path = dir.file("i" + std::to_string(c.size) + ".ico");
        test::write_bytes(path, test::make_ico({{c.size, c.size, c.bits, image}}));
        auto url = candidate_icon_data_url({path, 0});
        ASSERT_TRUE(url) << url.error();
        auto png = test::png_of_data_url(*url);
        ASSERT_TRUE(png) << png.error();
        EXPECT_EQ(png->width, c.stored);
        EXPECT_EQ(png->height, c.stored);
    }
}

// A picture with hard edges, fine lines, a gradient and soft alpha: what a
// downscaler gets wrong shows in it.
BgraImage test_picture(int side) {
    BgraImage image{side, side, std::vector<std::uint8_t>(static_cast<std::size_t>(side) * side * 4), true};
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * side + x) * 4];
            p[0] = static_cast<std::uint8_t>(x * 255 / (side - 1));
            p[1] = static_cast<std::uint8_t>(((x / 8 + y / 8) % 2) ? 230 : 20);
            p[2] = static_cast<std::uint8_t>(y % 3 == 0 ? 255 : 0);
            p[3] = 255;
        }
    }
    return image;
}

TEST(IconResample, MatchesAReferenceAreaFilterWithinATolerance) {
    // ImageMagick's -scale, when shrinking, averages each output pixel's
    // area of the source, partial pixels by their share: the same filter,
    // computed independently.
    test::TempDir dir;
    std::vector<BgraImage> sources = {test_picture(256)};
    const auto litexl = read_bytes(data_path("icons/litexl.ico"));
    auto entries = read_ico_directory(litexl);
    ASSERT_TRUE(entries);
    auto png_entry = decode_icon_image(std::span(litexl).subspan((*entries)[1].offset_or_id, (*entries)[1].bytes));
    ASSERT_TRUE(png_entry) << png_entry.error();
    // Its alpha is soft at the edges; the reference blends in premultiplied
    // colour as well, so only opaque pixels' colours are compared there.
    sources.push_back(*png_entry);
    for (std::size_t s = 0; s < sources.size(); ++s) {
        for (int side : {128, 96}) {
            SCOPED_TRACE(::testing::Message() << "source " << s << " to " << side);
            const BgraImage& src = sources[s];
            std::vector<std::uint8_t> rgba = src.pixels;
            for (std::size_t i = 0; i < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
            auto encoded = encode_png_rgba(src.width, src.height, rgba);
            ASSERT_TRUE(encoded);
            const std::string in = dir.file("in.png"), out = dir.file("out.png");
            test::write_bytes(in, *encoded);
            const std::string geometry = std::to_string(side) + "x" + std::to_string(side) + "!";
            if (!test::run_tool("convert", "convert '" + in + "' -scale " + geometry +
                                               " -define png:color-type=6 -depth 8 '" + out + "'"))
                GTEST_SKIP() << "ImageMagick is not installed";
            auto theirs = decode_png(read_bytes(out));
            ASSERT_TRUE(theirs) << theirs.error();
            const BgraImage ours = resample(src, side, side);
            ASSERT_EQ(theirs->width, side);
            ASSERT_EQ(theirs->pixels.size(), ours.pixels.size());
            int worst = 0;
            double total = 0;
            std::size_t compared = 0;
            for (std::size_t i = 0; i < ours.pixels.size(); i += 4) {
                const int alpha_diff = std::abs(ours.pixels[i + 3] - theirs->pixels[i + 3]);
                worst = std::max(worst, alpha_diff);
                if (ours.pixels[i + 3] < 255) continue;
                for (int c = 0; c < 3; ++c) {
                    const int d = std::abs(ours.pixels[i + c] - theirs->pixels[i + c]);
                    worst = std::max(worst, d);
                    total += d;
                    ++compared;
                }
            }
            EXPECT_LE(worst, 3);
            EXPECT_LT(total / std::max<std::size_t>(compared, 1), 1.0);
        }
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
        auto image = load_icon_from_bytes(pe, c.index, kIconRenderSize);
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
    // Group 5 holds 16 and 32 pixels: both requests take the 32.
    EXPECT_EQ(load_icon_from_bytes(pe, 1, kIconRenderSize)->width, 32);
    EXPECT_EQ(load_icon_from_bytes(pe, 1, 16)->width, 16);
}

TEST(PeIcons, WineProgramsGiveTheImageIcotoolExtracts) {
    // Real programs with multi-size icon groups: the image taken must be the
    // one icoutils finds for the chosen size, pixel for pixel.
    const std::string folder = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/";
    test::TempDir dir;
    int checked = 0;
    for (const char* name : {"notepad.exe", "winemine.exe", "regedit.exe", "wordpad.exe"}) {
        SCOPED_TRACE(name);
        const std::string path = folder + name;
        if (!test::exists(path)) continue;
        const auto bytes = read_bytes(path);
        auto groups = read_pe_icon_groups(bytes);
        ASSERT_TRUE(groups) << groups.error();
        ASSERT_FALSE(groups->empty());
        const auto& group = (*groups)[0];
        const int pick = choose_icon_entry(group.entries, kIconRenderSize);
        ASSERT_GE(pick, 0);
        const auto& entry = group.entries[static_cast<std::size_t>(pick)];
        auto ours = load_icon_from_bytes(bytes, 0, kIconRenderSize);
        ASSERT_TRUE(ours) << ours.error();
        EXPECT_EQ(ours->width, entry.width);
        // icoutils' own copy of the chosen image resource.
        const std::string raw = dir.file(std::string(name) + ".raw");
        if (!test::run_tool("wrestool", "wrestool -x --raw --type=3 --name=" + std::to_string(entry.offset_or_id) +
                                            " -o '" + raw + "' '" + path + "'"))
            GTEST_SKIP() << "icoutils is not installed";
        auto theirs = decode_icon_image(read_bytes(raw));
        ASSERT_TRUE(theirs) << theirs.error();
        EXPECT_EQ(theirs->width, entry.width);
        EXPECT_EQ(ours->pixels, theirs->pixels);
        ++checked;
    }
    if (checked == 0) GTEST_SKIP() << "Wine's programs are not installed";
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
            (void)load_icon_from_bytes(std::span(original).first(len), 0, kIconRenderSize);
        for (int round = 0; round < 200; ++round) {
            auto copy = original;
            for (int k = 0; k < 1 + static_cast<int>(random() % 6); ++k) {
                // Damage the headers more often than the pixels.
                const std::size_t limit = random() % 2 ? std::min<std::size_t>(copy.size(), 1024) : copy.size();
                copy[random() % limit] = static_cast<std::uint8_t>(random());
            }
            for (std::int32_t index : {0, 1, -5})
                (void)load_icon_from_bytes(copy, index, kIconRenderSize);
        }
    }
    SUCCEED();
}

}  // namespace
}  // namespace velkaro
