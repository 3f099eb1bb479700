/*
 * Decodes icons from PNG files, .ico files and the icon resources of PE executables into top-down
 * BGRA images, and resamples them. load_icon_from_bytes picks the route by the leading bytes. For
 * a PE it goes through read_pe_layout, open_pe, type_entries for the group type and resource_data
 * for the chosen group, then choose_icon_entry. It then fetches the image resource with the picked
 * id, which decode_icon_image hands to decode_png or decode_icon_dib. A caller that does not hold
 * the whole file calls pe_resource_range on the headers, reads that file range, and passes both to
 * load_pe_icon_from_parts. Damaged input is reported as an error text.
 */
#include "host/shortcuts/icon_files.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <zlib.h>

#include "host/shortcuts/icon_pipeline.hpp"

namespace velkaro {
namespace {

using Bytes = std::span<const std::uint8_t>;
using Err = std::unexpected<std::string>;

// Icons larger than this are refused rather than allocated.
constexpr int kMaxImageSide = 2048;

// Resource type ids: group resources list the images and refer to them by id, and those ids are
// looked up among the entries of the icon type.
constexpr std::uint32_t kRtIcon = 3;
constexpr std::uint32_t kRtGroupIcon = 14;

// These readers do no bounds check of their own, so the range is checked with fits before they are
// called.
std::uint16_t le16(Bytes d, std::size_t at) { return static_cast<std::uint16_t>(d[at] | (d[at + 1] << 8)); }
std::uint32_t le32(Bytes d, std::size_t at) {
    return static_cast<std::uint32_t>(d[at]) | (static_cast<std::uint32_t>(d[at + 1]) << 8) |
           (static_cast<std::uint32_t>(d[at + 2]) << 16) | (static_cast<std::uint32_t>(d[at + 3]) << 24);
}
// Big-endian, as PNG stores chunk lengths, tags and header fields.
std::uint32_t be32(Bytes d, std::size_t at) {
    return (static_cast<std::uint32_t>(d[at]) << 24) | (static_cast<std::uint32_t>(d[at + 1]) << 16) |
           (static_cast<std::uint32_t>(d[at + 2]) << 8) | static_cast<std::uint32_t>(d[at + 3]);
}
// Written as len <= size - at after checking at <= size, so that at + len cannot wrap; at = 10,
// size = 12 and len = SIZE_MAX gives false.
bool fits(Bytes d, std::size_t at, std::size_t len) { return at <= d.size() && len <= d.size() - at; }

bool is_png(Bytes d) {
    static constexpr std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return d.size() >= 8 && std::equal(sig, sig + 8, d.begin());
}

// Reads the directory entries shared by .ico files and group resources:
// count entries of entry_size bytes starting at first.
std::vector<IconDirEntry> read_entries(Bytes d, std::size_t first, std::size_t count, bool group) {
    std::vector<IconDirEntry> out;
    const std::size_t entry_size = group ? 14 : 16;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = first + i * entry_size;
        if (!fits(d, at, entry_size)) break;
        IconDirEntry e;
        // A stored 0 stands for 256, which a byte cannot hold.
        e.width = d[at] == 0 ? 256 : d[at];
        e.height = d[at + 1] == 0 ? 256 : d[at + 1];
        e.color_count = d[at + 2];
        e.bit_count = le16(d, at + 6);
        e.bytes = le32(d, at + 8);
        e.offset_or_id = group ? le16(d, at + 12) : le32(d, at + 12);
        out.push_back(e);
    }
    return out;
}

// The entries of an icon group resource; none when it is damaged.
std::vector<IconDirEntry> group_entries(Bytes group) {
    // The type word at offset 2 must be 1 and the count sits at 4, with the entries starting at 6;
    // a group under 6 bytes or of another type gives no entries.
    if (group.size() < 6 || le16(group, 2) != 1) return {};
    return read_entries(group, 6, le16(group, 4), true);
}

// Used only to break ties between entries of equal size. Without a bit count, the depth is the
// fewest bits (capped at 8) whose value range holds the colour count: 16 colours give 4, 200 give
// 8, and 0 gives 32.
int entry_depth(const IconDirEntry& e) {
    if (e.bit_count != 0) return e.bit_count;
    if (e.color_count == 0) return 32;  // PNG entries often leave both zero
    int bits = 1;
    while ((1 << bits) < e.color_count && bits < 8) ++bits;
    return bits;
}

// A PE file's resources, read from its first bytes (the headers) and a
// window of the file that holds the resource section: the whole file, or
// only that section when the caller read no more.
struct PeResources {
    // Every file offset is turned into an index of window by subtracting window_base; open_pe
    // checks that the resource section starts inside the window.
    Bytes window;                 // file bytes from window_base on
    std::size_t window_base = 0;
    std::size_t section_offset = 0;  // file offset of the resource directory
    std::uint32_t section_rva = 0;
    std::size_t section_size = 0;
    struct Section {
        std::uint32_t rva, virtual_size, raw_size, raw_offset;
    };
    std::vector<Section> sections;

    // Safe to slice only because open_pe has clamped section_size to what the window holds past
    // section_offset.
    Bytes resources() const { return window.subspan(section_offset - window_base, section_size); }

    // The file bytes an RVA range stands for, when the window holds them.
    std::optional<Bytes> at_rva(std::uint32_t rva, std::size_t len) const {
        // The section is found by the larger of its virtual and raw sizes. The bytes must then lie
        // within its raw part and inside the window. With section rva 0x5000 and raw offset 0x400,
        // rva 0x5010 maps to file offset 0x410. Sums are 64-bit so delta + len cannot wrap.
        for (const auto& s : sections) {
            const std::uint64_t span = std::max(s.virtual_size, s.raw_size);
            if (rva >= s.rva && rva - s.rva < span) {
                const std::uint64_t delta = rva - s.rva;
                // The part of a section beyond its raw size has no bytes in the file.
                if (delta + len > s.raw_size) return std::nullopt;
                const std::uint64_t off = s.raw_offset + delta;
                if (off < window_base || !fits(window, static_cast<std::size_t>(off - window_base), len))
                    return std::nullopt;
                return window.subspan(static_cast<std::size_t>(off - window_base), len);
            }
        }
        return std::nullopt;
    }
};

// One 8-byte directory entry. The high bit of the name word marks a name (the rest an offset)
// instead of an id. The high bit of the data word marks a subdirectory instead of a data entry.
struct ResEntry {
    bool named = false;
    std::uint32_t id = 0;
    bool is_dir = false;
    std::uint32_t offset = 0;  // relative to the resource directory
};

// The caller has checked that 8 bytes fit at at.
ResEntry res_entry_at(Bytes res, std::size_t at) {
    const std::uint32_t name = le32(res, at);
    const std::uint32_t data = le32(res, at + 4);
    ResEntry e;
    e.named = (name & 0x80000000u) != 0;
    e.id = name & 0x7FFFFFFFu;
    e.is_dir = (data & 0x80000000u) != 0;
    e.offset = data & 0x7FFFFFFFu;
    return e;
}

// Entries of one resource directory, named first, as stored.
std::expected<std::vector<ResEntry>, std::string> read_res_dir(const PeResources& pe, std::uint32_t rel) {
    // The directory header is 16 bytes, with the named count at 12 and the id count at 14, and the
    // entries follow. At most 131070 entries of 8 bytes, so the size product cannot wrap.
    Bytes res = pe.resources();
    if (!fits(res, rel, 16)) return Err("resource directory out of bounds");
    const std::size_t named = le16(res, rel + 12);
    const std::size_t ids = le16(res, rel + 14);
    if (!fits(res, rel + 16, (named + ids) * 8)) return Err("resource entries out of bounds");
    std::vector<ResEntry> out;
    out.reserve(named + ids);
    for (std::size_t i = 0; i < named + ids; ++i) out.push_back(res_entry_at(res, rel + 16 + i * 8));
    return out;
}

// Where the resource section lies in the file, from the headers alone.
struct PeLayout {
    std::size_t section_offset = 0;
    std::uint32_t section_rva = 0;
    std::size_t section_size = 0;
    std::vector<PeResources::Section> sections;
};

// Requires the MZ start, the header offset at 0x3C, and a 24-byte signature and COFF header there,
// with the section count at +6 and the optional header size at +20.
std::expected<PeLayout, std::string> read_pe_layout(Bytes d) {
    if (d.size() < 0x40 || d[0] != 'M' || d[1] != 'Z') return Err("not a PE file");
    const std::size_t pe = le32(d, 0x3C);
    if (!fits(d, pe, 24) || le32(d, pe) != 0x00004550) return Err("no PE header");
    const std::size_t nsections = le16(d, pe + 6);
    const std::size_t opt_size = le16(d, pe + 20);
    const std::size_t opt = pe + 24;
    if (!fits(d, opt, opt_size) || opt_size < 2) return Err("truncated optional header");
    const std::uint16_t magic = le16(d, opt);
    std::size_t dirs_at = 0, count_at = 0;
    // The magic decides whether the 32-bit or 64-bit optional header layout applies, which fixes
    // where the directory count and the data directories sit. The resource directory is the third
    // 8-byte data directory, hence a count of at least 3 and the reads at dirs_at + 16 and + 20.
    if (magic == 0x10B) { count_at = opt + 92; dirs_at = opt + 96; }
    else if (magic == 0x20B) { count_at = opt + 108; dirs_at = opt + 112; }
    else return Err("unknown optional header");
    if (count_at + 4 > opt + opt_size || le32(d, count_at) < 3 || dirs_at + 24 > opt + opt_size)
        return Err("no resource directory");
    PeLayout r;
    r.section_rva = le32(d, dirs_at + 16);
    r.section_size = le32(d, dirs_at + 20);
    if (r.section_rva == 0 || r.section_size == 0) return Err("no resources");
    const std::size_t table = opt + opt_size;
    // At most 96 sections are read. Each header is 40 bytes, with virtual size at 8, rva at 12,
    // raw size at 16 and raw offset at 20, pushed in the member order of Section.
    for (std::size_t i = 0; i < nsections && i < 96; ++i) {
        const std::size_t at = table + i * 40;
        if (!fits(d, at, 40)) return Err("truncated section table");
        r.sections.push_back({le32(d, at + 12), le32(d, at + 8), le32(d, at + 16), le32(d, at + 20)});
    }
    // The directory may be shorter in the file than its declared size.
    for (const auto& s : r.sections) {
        // The match uses raw_size, not the virtual size, so the offset lands on bytes present in
        // the file, and the size is clamped to what remains of that raw data.
        if (r.section_rva >= s.rva && r.section_rva - s.rva < s.raw_size) {
            const std::size_t delta = r.section_rva - s.rva;
            r.section_offset = static_cast<std::size_t>(s.raw_offset) + delta;
            r.section_size = std::min<std::size_t>(r.section_size, s.raw_size - delta);
            return r;
        }
    }
    return Err("resource directory outside every section");
}

// head must hold the headers, while window holds the file bytes from window_base on; for the whole
// file both are the same span with base 0.
std::expected<PeResources, std::string> open_pe(Bytes head, Bytes window, std::size_t window_base) {
    auto layout = read_pe_layout(head);
    if (!layout) return Err(layout.error());
    PeResources r;
    r.window = window;
    r.window_base = window_base;
    r.section_rva = layout->section_rva;
    r.sections = std::move(layout->sections);
    r.section_offset = layout->section_offset;
    // A section that starts exactly at the window's end passes with size 0, so later reads fail as
    // out of bounds instead of here.
    if (r.section_offset < window_base || r.section_offset - window_base > window.size())
        return Err("resource section outside the file");
    r.section_size = std::min(layout->section_size, window.size() - (r.section_offset - window_base));
    return r;
}

std::expected<PeResources, std::string> open_pe(Bytes d) { return open_pe(d, d, 0); }

// The data of the first language of resource (type, id). Only that first
// entry is read: a directory that names itself as its own language level
// costs one entry, not all of them again.
std::expected<Bytes, std::string> resource_data(const PeResources& pe, const ResEntry& name_entry) {
    // The name entry must lead to a language directory, of which only the first entry is taken. It
    // must be a data entry of 16 bytes, with RVA at 0 and size at 4. The RVA is resolved through
    // the section table, as it is not an offset into the resource bytes.
    if (!name_entry.is_dir) return Err("resource without language level");
    Bytes res = pe.resources();
    const std::size_t rel = name_entry.offset;
    if (!fits(res, rel, 16)) return Err("resource directory out of bounds");
    if (le16(res, rel + 12) + le16(res, rel + 14) == 0) return Err("resource without data");
    if (!fits(res, rel + 16, 8)) return Err("resource entries out of bounds");
    const ResEntry lang = res_entry_at(res, rel + 16);
    if (lang.is_dir) return Err("resource without data");
    const std::uint32_t at = lang.offset;
    if (!fits(res, at, 16)) return Err("resource data entry out of bounds");
    const std::uint32_t rva = le32(res, at);
    const std::uint32_t size = le32(res, at + 4);
    auto data = pe.at_rva(rva, size);
    if (!data) return Err("resource data outside the file");
    return *data;
}

// Searches the top directory at offset 0 for the unnamed entry with that id. A missing type gives
// an empty list, not an error, so callers then report the resource as not found.
std::expected<std::vector<ResEntry>, std::string> type_entries(const PeResources& pe, std::uint32_t type) {
    auto types = read_res_dir(pe, 0);
    if (!types) return Err(types.error());
    for (const auto& t : *types) {
        if (!t.named && t.id == type) {
            if (!t.is_dir) return Err("resource type without names");
            return read_res_dir(pe, t.offset);
        }
    }
    return std::vector<ResEntry>{};
}

// The image a large-icon request at index gets from an opened PE file: one
// pass over the group names, then only the chosen group's entries.
std::expected<BgraImage, std::string> load_pe_icon(const PeResources& pe, std::int32_t index, int want) {
    auto names = type_entries(pe, kRtGroupIcon);
    if (!names) return Err(names.error());
    const ResEntry* group = nullptr;
    if (index >= 0) {
        if (static_cast<std::size_t>(index) < names->size()) group = &(*names)[static_cast<std::size_t>(index)];
    } else {
        const std::uint32_t id = static_cast<std::uint32_t>(-static_cast<std::int64_t>(index));
        for (const auto& n : *names)
            if (!n.named && n.id == id) group = &n;
    }
    if (group == nullptr) return Err("icon resource not found");
    std::vector<IconDirEntry> entries;
    // A group whose data cannot be read yields no entries, and so the empty-icon error below.
    if (auto data = resource_data(pe, *group)) entries = group_entries(*data);
    const int pick = choose_icon_entry(entries, want);
    if (pick < 0) return Err("icon resource is empty");
    auto icons = type_entries(pe, kRtIcon);
    if (!icons) return Err(icons.error());
    // In a group entry offset_or_id holds the id of the image resource, not a file offset.
    const std::uint32_t id = entries[static_cast<std::size_t>(pick)].offset_or_id;
    for (const auto& n : *icons) {
        if (n.named || n.id != id) continue;
        auto image = resource_data(pe, n);
        if (!image) return Err(image.error());
        return decode_icon_image(*image);
    }
    return Err("icon image resource not found");
}

}  // namespace

// Returns the index of the best entry for a square of side want, or -1 when there are none. An
// entry that reaches want in both sides beats one that does not. Among those that reach it the
// smaller w+h wins, and among those that do not the larger wins. Equal sizes go to the depth
// nearest 32, and full ties keep the first. For want 48 and entries 32x32, 64x64 and 256x256 the
// pick is 64x64; for want 300 it is 256x256.
int choose_icon_entry(std::span<const IconDirEntry> entries, int want) {
    int best = -1;
    auto reaches = [want](const IconDirEntry& e) { return e.width >= want && e.height >= want; };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        if (best < 0) { best = static_cast<int>(i); continue; }
        const auto& b = entries[static_cast<std::size_t>(best)];
        if (reaches(e) != reaches(b)) {
            if (reaches(e)) best = static_cast<int>(i);
            continue;
        }
        const int se = e.width + e.height, sb = b.width + b.height;
        if (se != sb) {
            // Both reach want: the smaller one; neither does: the larger one.
            if (reaches(e) ? se < sb : se > sb) best = static_cast<int>(i);
            continue;
        }
        if (std::abs(entry_depth(e) - 32) < std::abs(entry_depth(b) - 32)) best = static_cast<int>(i);
    }
    return best;
}

namespace {

// Same choice, but gives the width and height of the winner instead of its index.
std::optional<std::pair<int, int>> best_entry_size(std::span<const IconDirEntry> entries, int want) {
    const int pick = choose_icon_entry(entries, want);
    if (pick < 0) return std::nullopt;
    const auto& e = entries[static_cast<std::size_t>(pick)];
    return std::pair{e.width, e.height};
}

}  // namespace

// A damaged group gives no entries and so nothing.
std::optional<std::pair<int, int>> icon_group_best_size(Bytes group, int want) {
    return best_entry_size(group_entries(group), want);
}

// Unlike group_entries, a damaged .ico gives nothing through the failed directory read.
std::optional<std::pair<int, int>> icon_file_best_size(Bytes ico, int want) {
    auto entries = read_ico_directory(ico);
    if (!entries) return std::nullopt;
    return best_entry_size(*entries, want);
}

// Walks the chunks while a 12-byte frame fits. It keeps the last IHDR, PLTE and tRNS, joins every
// IDAT in order and skips unknown chunks. It stops at IEND or at the end of the bytes, and decodes
// only non-interlaced images.
std::expected<BgraImage, std::string> decode_png(Bytes d) {
    if (!is_png(d)) return Err("png: no signature");
    std::size_t at = 8;
    std::uint32_t w = 0, h = 0;
    int depth = 0, type = -1, interlace = 0;
    std::vector<std::uint8_t> palette;  // RGB triples
    std::vector<std::uint8_t> trns;
    std::vector<std::uint8_t> idat;
    bool seen_end = false;
    while (fits(d, at, 12)) {
        const std::uint32_t len = be32(d, at);
        // The +4 covers the CRC after the body, and the cast widens len before the addition.
        if (!fits(d, at + 8, static_cast<std::size_t>(len) + 4)) return Err("png: chunk runs past the end");
        Bytes body = d.subspan(at + 8, len);
        const std::uint32_t tag = be32(d, at + 4);
        if (tag == 0x49484452) {  // IHDR
            if (len < 13) return Err("png: short header");
            w = be32(body, 0);
            h = be32(body, 4);
            depth = body[8];
            type = body[9];
            interlace = body[12];
        } else if (tag == 0x504C5445) {  // PLTE
            palette.assign(body.begin(), body.end());
        } else if (tag == 0x74524E53) {  // tRNS
            trns.assign(body.begin(), body.end());
        } else if (tag == 0x49444154) {  // IDAT
            idat.insert(idat.end(), body.begin(), body.end());
        } else if (tag == 0x49454E44) {  // IEND
            seen_end = true;
            break;
        }
        at += 12 + len;
    }
    (void)seen_end;
    if (type < 0) return Err("png: no header");
    if (w == 0 || h == 0 || w > kMaxImageSide || h > kMaxImageSide) return Err("png: unsupported size");
    if (interlace != 0) return Err("png: interlaced images are not supported");
    int channels = 0;
    switch (type) {
        case 0: channels = 1; break;
        case 2: channels = 3; break;
        case 3: channels = 1; break;
        case 4: channels = 2; break;
        case 6: channels = 4; break;
        default: return Err("png: unknown colour type");
    }
    // Allowed depths: 8 for every colour type, 16 for all but palette, and 1, 2 or 4 only for grey
    // and palette.
    const bool depth_ok = depth == 8 || (depth == 16 && type != 3) ||
                          ((depth == 1 || depth == 2 || depth == 4) && (type == 0 || type == 3));
    if (!depth_ok) return Err("png: unsupported bit depth");
    // Each row has stride bytes after one filter byte, hence raw's size. bpp is the byte distance
    // to the left neighbour, at least 1. Ten 4-bit palette pixels give bits_pp 4, stride 5 and bpp
    // 1; 16-bit RGBA gives bits_pp 64 and bpp 8.
    const std::size_t bits_pp = static_cast<std::size_t>(channels) * depth;
    const std::size_t stride = (w * bits_pp + 7) / 8;
    const std::size_t bpp = std::max<std::size_t>(1, bits_pp / 8);
    std::vector<std::uint8_t> raw((stride + 1) * h);
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return Err("png: zlib init failed");
    zs.next_in = idat.data();
    zs.avail_in = static_cast<uInt>(idat.size());
    zs.next_out = raw.data();
    zs.avail_out = static_cast<uInt>(raw.size());
    // One inflate into a buffer of exactly the needed size; the data counts as complete only if it
    // filled that buffer, and anything beyond is ignored.
    const int rc = inflate(&zs, Z_FINISH);
    const bool complete = zs.avail_out == 0;
    inflateEnd(&zs);
    if (!complete && rc != Z_STREAM_END) return Err("png: image data is damaged or short");
    if (!complete) return Err("png: image data is short");
    // prev starts as zeros, so the first row sees zero above, and a and c are zero for the first
    // bpp bytes of a row.
    std::vector<std::uint8_t> prev(stride, 0), cur(stride);
    BgraImage img;
    img.width = static_cast<int>(w);
    img.height = static_cast<int>(h);
    img.pixels.resize(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t y = 0; y < h; ++y) {
        const std::uint8_t filter = raw[y * (stride + 1)];
        const std::uint8_t* src = &raw[y * (stride + 1) + 1];
        for (std::size_t x = 0; x < stride; ++x) {
            const int a = x >= bpp ? cur[x - bpp] : 0;
            const int b = prev[x];
            const int c = x >= bpp ? prev[x - bpp] : 0;
            int v = src[x];
            switch (filter) {
                case 0: break;
                case 1: v += a; break;
                case 2: v += b; break;
                // The average rounds down, and the sum wraps modulo 256 in the cast to the byte
                // below.
                case 3: v += (a + b) / 2; break;
                case 4: v += paeth(a, b, c); break;
                default: return Err("png: unknown row filter");
            }
            cur[x] = static_cast<std::uint8_t>(v);
        }
        for (std::size_t x = 0; x < w; ++x) {
            // A 16-bit sample takes its first, high byte. Smaller depths are packed from the high
            // bit down: depth 2 at x = 5 is bit 10, so byte 1 shifted right by 8 - 2 - 2 = 4.
            auto sample = [&](std::size_t ch) -> unsigned {
                if (depth == 8) return cur[x * channels + ch];
                if (depth == 16) return cur[(x * channels + ch) * 2];
                const std::size_t bit = x * depth;
                return (cur[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
            };
            std::uint8_t r = 0, g = 0, bl = 0, al = 255;
            if (type == 3) {
                const unsigned i = sample(0);
                // An index outside the palette leaves the pixel black, and an index past the tRNS
                // list keeps alpha 255.
                if (i * 3 + 2 < palette.size()) {
                    r = palette[i * 3];
                    g = palette[i * 3 + 1];
                    bl = palette[i * 3 + 2];
                }
                if (i < trns.size()) al = trns[i];
            } else if (type == 0 || type == 4) {
                unsigned v = sample(0);
                // Scales low-depth grey to the full byte range, so 15 at depth 4 becomes 255.
                if (depth < 8) v = v * 255 / ((1u << depth) - 1);
                r = g = bl = static_cast<std::uint8_t>(v);
                if (type == 4) al = static_cast<std::uint8_t>(sample(1));
                else if (trns.size() >= 2 && depth <= 8 && ((trns[0] << 8) | trns[1]) == static_cast<int>(sample(0)))
                    al = 0;
            } else {
                r = static_cast<std::uint8_t>(sample(0));
                g = static_cast<std::uint8_t>(sample(1));
                bl = static_cast<std::uint8_t>(sample(2));
                if (type == 6) al = static_cast<std::uint8_t>(sample(3));
            }
            // The output is written in blue, green, red, alpha order.
            std::uint8_t* p = &img.pixels[(y * w + x) * 4];
            p[0] = bl;
            p[1] = g;
            p[2] = r;
            p[3] = al;
        }
        // The finished row becomes the row above for the next one.
        std::swap(prev, cur);
    }
    return img;
}

// The height field counts the colour rows plus the AND mask, so it is twice the image height. The
// palette follows the header at 4 bytes per colour, then the colour rows, then the mask, all
// stored bottom-up.
std::expected<BgraImage, std::string> decode_icon_dib(Bytes d) {
    if (d.size() < 40) return Err("bitmap: short header");
    const std::uint32_t header = le32(d, 0);
    if (header < 40 || header > d.size()) return Err("bitmap: bad header size");
    const std::int32_t width = static_cast<std::int32_t>(le32(d, 4));
    const std::int32_t height2 = static_cast<std::int32_t>(le32(d, 8));
    const int bits = le16(d, 14);
    const std::uint32_t compression = le32(d, 16);
    const std::uint32_t used = le32(d, 32);
    if (width <= 0 || width > kMaxImageSide || height2 <= 1 || height2 / 2 > kMaxImageSide)
        return Err("bitmap: unsupported size");
    if (compression != 0) return Err("bitmap: compressed entries are not supported");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return Err("bitmap: unsupported bit count");
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height2) / 2;
    std::size_t colors = 0;
    // The colour count comes from the used count when it is nonzero and no more than the depth
    // allows, else the full 2^bits, so 4 bits with used 0 gives 16.
    if (bits <= 8) colors = used != 0 && used <= (1u << bits) ? used : (1u << bits);
    const std::size_t palette_at = header;
    const std::size_t xor_at = palette_at + colors * 4;
    // Rows are padded to 4 bytes: 20 pixels at 24 bits give (480 + 31) / 32 * 4 = 60 bytes, and
    // their mask row takes 4.
    const std::size_t xor_stride = (w * bits + 31) / 32 * 4;
    const std::size_t and_stride = (w + 31) / 32 * 4;
    const std::size_t and_at = xor_at + xor_stride * h;
    if (!fits(d, xor_at, xor_stride * h)) return Err("bitmap: colour rows run past the end");
    // Some writers leave the mask out; the image then counts as opaque.
    const bool has_mask = fits(d, and_at, and_stride * h);
    BgraImage img;
    img.width = static_cast<int>(w);
    img.height = static_cast<int>(h);
    // A 1-bit bitmap is reported as having no colour.
    img.has_color = bits != 1;
    img.pixels.assign(w * h * 4, 0);
    bool any_alpha = false;
    for (std::size_t y = 0; y < h; ++y) {
        const std::size_t row = xor_at + (h - 1 - y) * xor_stride;  // rows are stored bottom-up
        for (std::size_t x = 0; x < w; ++x) {
            std::uint8_t* p = &img.pixels[(y * w + x) * 4];
            if (bits <= 8) {
                const std::size_t bit = x * bits;
                // Sub-byte indexes are packed from the high bit down, as in PNG.
                const unsigned i = (d[row + bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                // An index past the palette leaves the pixel black.
                if (i < colors) {
                    p[0] = d[palette_at + i * 4];
                    p[1] = d[palette_at + i * 4 + 1];
                    p[2] = d[palette_at + i * 4 + 2];
                }
            } else if (bits == 16) {
                const unsigned v = le16(d, row + x * 2);
                // Scales the 5-bit fields from 0..31 to 0..255, blue in the low bits.
                p[0] = static_cast<std::uint8_t>((v & 0x1F) * 255 / 31);
                p[1] = static_cast<std::uint8_t>(((v >> 5) & 0x1F) * 255 / 31);
                p[2] = static_cast<std::uint8_t>(((v >> 10) & 0x1F) * 255 / 31);
            } else {
                const std::size_t at = row + x * (bits / 8);
                p[0] = d[at];
                p[1] = d[at + 1];
                p[2] = d[at + 2];
                if (bits == 32) {
                    p[3] = d[at + 3];
                    // Any nonzero alpha byte means the bitmap carries real alpha, and the mask is
                    // then ignored.
                    any_alpha = any_alpha || p[3] != 0;
                }
            }
        }
    }
    // Also covers 32-bit bitmaps whose alpha bytes are all zero. A set mask bit clears the pixel;
    // otherwise it becomes opaque, and without a mask every pixel is.
    if (!any_alpha) {
        // No alpha channel: the AND mask says which pixels are transparent.
        for (std::size_t y = 0; y < h; ++y) {
            const std::size_t row = and_at + (h - 1 - y) * and_stride;
            for (std::size_t x = 0; x < w; ++x) {
                const bool transparent = has_mask && ((d[row + x / 8] >> (7 - x % 8)) & 1) != 0;
                std::uint8_t* p = &img.pixels[(y * w + x) * 4];
                if (transparent) {
                    p[0] = p[1] = p[2] = p[3] = 0;
                } else {
                    p[3] = 255;
                }
            }
        }
    }
    return img;
}

std::expected<BgraImage, std::string> decode_icon_image(Bytes d) {
    // The image data is tried as PNG by its signature, else read as a bitmap.
    return is_png(d) ? decode_png(d) : decode_icon_dib(d);
}

// Reserved word 0, type 1 and a nonzero count. Unlike a group resource, the whole directory must
// fit or the file is refused.
std::expected<std::vector<IconDirEntry>, std::string> read_ico_directory(Bytes d) {
    if (d.size() < 6 || le16(d, 0) != 0 || le16(d, 2) != 1) return Err("not an icon file");
    const std::size_t count = le16(d, 4);
    if (count == 0) return Err("icon file without images");
    if (!fits(d, 6, count * 16)) return Err("icon directory runs past the end");
    return read_entries(d, 6, count, false);
}

// Lists every group in stored order, even one whose data cannot be read, which then has no
// entries.
std::expected<std::vector<IconGroup>, std::string> read_pe_icon_groups(Bytes d) {
    auto pe = open_pe(d);
    if (!pe) return Err(pe.error());
    auto names = type_entries(*pe, kRtGroupIcon);
    if (!names) return Err(names.error());
    std::vector<IconGroup> groups;
    for (const auto& n : *names) {
        IconGroup g;
        g.named = n.named;
        g.id = n.id;
        if (auto data = resource_data(*pe, n)) g.entries = group_entries(*data);
        groups.push_back(std::move(g));
    }
    return groups;
}

// Finds the image resource whose unnamed id matches and returns its data bytes.
std::expected<Bytes, std::string> pe_icon_resource(Bytes d, std::uint32_t id) {
    auto pe = open_pe(d);
    if (!pe) return Err(pe.error());
    auto names = type_entries(*pe, kRtIcon);
    if (!names) return Err(names.error());
    for (const auto& n : *names)
        if (!n.named && n.id == id) return resource_data(*pe, n);
    return Err("icon image resource not found");
}

// Needs only the header bytes. Gives the file offset and clamped size of the resource section, so
// the caller can read just that range for load_pe_icon_from_parts.
std::expected<PeSectionRange, std::string> pe_resource_range(Bytes head) {
    auto layout = read_pe_layout(head);
    if (!layout) return Err(layout.error());
    return PeSectionRange{layout->section_offset, layout->section_size};
}

// section must be the file bytes starting at section_offset, as pe_resource_range gave them.
std::expected<BgraImage, std::string> load_pe_icon_from_parts(Bytes head, Bytes section, std::uint64_t section_offset,
                                                               std::int32_t index, int want) {
    auto pe = open_pe(head, section, static_cast<std::size_t>(section_offset));
    if (!pe) return Err(pe.error());
    return load_pe_icon(*pe, index, want);
}

// PNG and .ico inputs hold one icon, so any index but 0 is not found. Anything that is neither is
// treated as a PE file.
std::expected<BgraImage, std::string> load_icon_from_bytes(Bytes d, std::int32_t index, int want) {
    if (is_png(d)) {
        if (index != 0) return Err("icon resource not found");
        return decode_png(d);
    }
    if (d.size() >= 6 && le16(d, 0) == 0 && le16(d, 2) == 1) {
        if (index != 0) return Err("icon resource not found");
        auto entries = read_ico_directory(d);
        if (!entries) return Err(entries.error());
        // Entries whose data lies outside the file can't be chosen.
        std::vector<IconDirEntry> usable;
        for (const auto& e : *entries)
            if (e.bytes > 0 && fits(d, e.offset_or_id, e.bytes)) usable.push_back(e);
        const int pick = choose_icon_entry(usable, want);
        if (pick < 0) return Err("icon resource is empty");
        const auto& e = usable[static_cast<std::size_t>(pick)];
        return decode_icon_image(d.subspan(e.offset_or_id, e.bytes));
    }
    auto pe = open_pe(d);
    if (!pe) return Err(pe.error());
    return load_pe_icon(*pe, index, want);
}

// Area-weighted box filter. Each output pixel sums the source pixels it covers, weighted by the
// overlap, with colour multiplied by alpha so transparent pixels add no colour. Shrinking 64 to 32
// averages each 2x2 block with weight 1 apiece. Equal sizes copy the pixels.
BgraImage resample(const BgraImage& src, int width, int height) {
    BgraImage out;
    out.width = width;
    out.height = height;
    out.has_color = src.has_color;
    out.pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
    if (src.width == width && src.height == height) {
        out.pixels = src.pixels;
        return out;
    }
    const double sx = static_cast<double>(src.width) / width;
    const double sy = static_cast<double>(src.height) / height;
    for (int y = 0; y < height; ++y) {
        const double y0 = y * sy, y1 = (y + 1) * sy;
        for (int x = 0; x < width; ++x) {
            const double x0 = x * sx, x1 = (x + 1) * sx;
            double acc[4] = {0, 0, 0, 0};
            double area = 0;
            // The loops start at the pixel holding the left or top edge and include pixels only
            // partly covered.
            for (int yy = static_cast<int>(y0); yy < src.height && yy < y1; ++yy) {
                const double wy = std::min<double>(yy + 1, y1) - std::max<double>(yy, y0);
                for (int xx = static_cast<int>(x0); xx < src.width && xx < x1; ++xx) {
                    const double wx = std::min<double>(xx + 1, x1) - std::max<double>(xx, x0);
                    const double wgt = wx * wy;
                    const std::uint8_t* p = &src.pixels[(static_cast<std::size_t>(yy) * src.width + xx) * 4];
                    const double a = p[3] / 255.0;
                    acc[0] += p[0] * a * wgt;
                    acc[1] += p[1] * a * wgt;
                    acc[2] += p[2] * a * wgt;
                    acc[3] += p[3] * wgt;
                    area += wgt;
                }
            }
            std::uint8_t* q = &out.pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            if (area <= 0) continue;
            const double alpha = acc[3] / area;
            q[3] = static_cast<std::uint8_t>(std::lround(alpha));
            // A fully transparent result keeps colour 0.
            if (alpha <= 0) continue;
            // Dividing by alpha / 255 undoes the premultiplication, and the clamp keeps rounding
            // within a byte.
            for (int c = 0; c < 3; ++c)
                q[c] = static_cast<std::uint8_t>(std::clamp(std::lround(acc[c] / area / (alpha / 255.0)), 0L, 255L));
        }
    }
    return out;
}

}  // namespace velkaro
