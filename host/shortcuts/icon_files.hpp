#pragma once
// Icons read from files without the Windows shell: .ico files (PNG and
// bitmap entries with their AND mask), PNG files, and the icon group
// resources of PE executables and DLLs. Any byte sequence is safe input.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <utility>
#include <span>
#include <string>
#include <vector>

namespace velkaro {

// An icon or PNG file is small: Windows' own icon files stay below 1 MiB, and
// the decoder takes no image beyond 2048 pixels a side. A larger file is read
// as no icon file.
inline constexpr std::size_t kMaxIconFileBytes = 16u << 20;

// A decoded image: straight (not premultiplied) blue-green-red-alpha, rows
// top to bottom.
struct BgraImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    // False for a 1-bit icon: Windows keeps such an icon as a mask of twice
    // its height and no colour bitmap.
    bool has_color = true;
};

// One entry of an icon directory (.ico file or icon group resource).
struct IconDirEntry {
    int width = 0;   // 0 in the file means 256
    int height = 0;
    int bit_count = 0;
    int color_count = 0;
    std::uint32_t bytes = 0;
    std::uint32_t offset_or_id = 0;  // file offset (.ico) or RT_ICON id (group)
};

// Index of the entry that draws best at want pixels: the smallest one whose
// sides both reach want (shrinking loses nothing), else the largest one (the
// source has nothing bigger); among equal sizes the colour depth nearest 32
// bits, then the first. -1 for an empty list.
int choose_icon_entry(std::span<const IconDirEntry> entries, int want);

std::expected<BgraImage, std::string> decode_png(std::span<const std::uint8_t> data);
// A bitmap icon image: header, palette, colour rows and AND mask.
std::expected<BgraImage, std::string> decode_icon_dib(std::span<const std::uint8_t> data);
// A PNG or bitmap icon image, told apart by the PNG signature.
std::expected<BgraImage, std::string> decode_icon_image(std::span<const std::uint8_t> data);

std::expected<std::vector<IconDirEntry>, std::string> read_ico_directory(std::span<const std::uint8_t> data);

// Icon groups of a PE file in resource order (named groups first, then ids
// ascending), each with its entries.
struct IconGroup {
    bool named = false;
    std::uint32_t id = 0;
    std::vector<IconDirEntry> entries;
};
std::expected<std::vector<IconGroup>, std::string> read_pe_icon_groups(std::span<const std::uint8_t> data);
// The bytes of the RT_ICON resource with this id.
std::expected<std::span<const std::uint8_t>, std::string> pe_icon_resource(std::span<const std::uint8_t> data,
                                                                            std::uint32_t id);

// Where a PE file's resource section lies (file offset and length, as far as
// its headers say), from the file's first bytes; a reader that needs only
// the icons reads no more than these two parts.
struct PeSectionRange {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};
std::expected<PeSectionRange, std::string> pe_resource_range(std::span<const std::uint8_t> head);
// The image load_icon_from_bytes gives for a PE file, from its first bytes
// and the bytes of the file from section_offset on (its resource section).
std::expected<BgraImage, std::string> load_pe_icon_from_parts(std::span<const std::uint8_t> head,
                                                               std::span<const std::uint8_t> section,
                                                               std::uint64_t section_offset, std::int32_t index,
                                                               int want);

// The image of the icon at index that draws best at want pixels, from a
// file's bytes, with the indexes counted as ExtractIconEx counts them: an
// .ico or PNG file has only index 0; in a PE file a non-negative index
// counts groups, a negative one names the group resource id -index.
std::expected<BgraImage, std::string> load_icon_from_bytes(std::span<const std::uint8_t> data, std::int32_t index,
                                                           int want);

// The size of the entry choose_icon_entry picks from an icon group resource
// (the bytes of one RT_GROUP_ICON, as the system's resource calls hand them
// out); nothing for a damaged or empty group.
std::optional<std::pair<int, int>> icon_group_best_size(std::span<const std::uint8_t> group, int want);
// The same for an .ico file's directory; nothing when it is none.
std::optional<std::pair<int, int>> icon_file_best_size(std::span<const std::uint8_t> ico, int want);

// The image resampled to width x height (area average on premultiplied
// colour).
BgraImage resample(const BgraImage& image, int width, int height);

}  // namespace velkaro
