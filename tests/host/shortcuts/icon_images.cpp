/*
 * Builds the bytes of Windows icon formats for tests: a bitmap as stored inside an icon, an .ico
 * file around such images, an icon group directory, and a small 64-bit PE whose resource section
 * holds the given resources. make_dib output becomes IcoImage data, which make_ico embeds
 * directly, or which make_pe stores as resources that a make_group directory refers to by id.
 * Every multi-byte value is written little-endian by put16 and put32.
 */
#include "icon_images.hpp"

#include <algorithm>
#include <map>

namespace velkaro::test {
namespace {

// Writes the low 16 bits of v little-endian at at. The buffer must already hold at + 2 bytes,
// because nothing here checks bounds or grows it.
void put16(std::vector<std::uint8_t>& d, std::size_t at, std::uint32_t v) {
    d[at] = static_cast<std::uint8_t>(v);
    d[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// The four-byte counterpart of put16, with the same precondition for at + 4 bytes.
void put32(std::vector<std::uint8_t>& d, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

std::vector<std::uint8_t> make_dib(int w, int h, int bits, const std::function<Bgra(int, int)>& color,
                                   const std::function<bool(int, int)>& mask) {
    const std::size_t palette = bits == 1 ? 8 : 0;
    // Rows are padded to a multiple of four bytes. For example, w = 16 at 24 bits gives (384 + 31)
    // / 32 * 4 = 48 bytes, and its mask row gives (16 + 31) / 32 * 4 = 4 bytes.
    const std::size_t xor_stride = (static_cast<std::size_t>(w) * bits + 31) / 32 * 4;
    const std::size_t and_stride = (static_cast<std::size_t>(w) + 31) / 32 * 4;
    // The buffer is zero-filled, so mask bits and 1-bit colour bits only ever need setting.
    std::vector<std::uint8_t> d(40 + palette + (xor_stride + and_stride) * h, 0);
    put32(d, 0, 40);
    put32(d, 4, static_cast<std::uint32_t>(w));
    // An icon bitmap's header height counts the colour and mask bitmaps together, hence 2 * h.
    put32(d, 8, static_cast<std::uint32_t>(2 * h));
    put16(d, 12, 1);
    put16(d, 14, static_cast<std::uint32_t>(bits));
    if (bits == 1) {  // black, white
        // The second palette entry becomes white (B, G, R at 44 to 46), and the first stays black
        // from the zero fill.
        d[44] = d[45] = d[46] = 255;
    }
    const std::size_t xor_at = 40 + palette;
    const std::size_t and_at = xor_at + xor_stride * h;
    for (int y = 0; y < h; ++y) {
        // Picture row y is stored at row h - 1 - y because the bitmap runs bottom-up. The mask
        // rows follow the same order.
        const std::size_t row = xor_at + static_cast<std::size_t>(h - 1 - y) * xor_stride;
        const std::size_t mrow = and_at + static_cast<std::size_t>(h - 1 - y) * and_stride;
        for (int x = 0; x < w; ++x) {
            const Bgra c = color(x, y);
            if (bits == 1) {
                // At 1 bit only the red channel decides: any nonzero red selects the white entry,
                // with the most significant bit first.
                if (c.r != 0) d[row + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            } else {
                const std::size_t at = row + static_cast<std::size_t>(x) * (bits / 8);
                d[at] = c.b;
                d[at + 1] = c.g;
                d[at + 2] = c.r;
                if (bits == 32) d[at + 3] = c.a;
            }
            // A true mask sets that pixel's AND bit. Cutting the last and_stride * h bytes removes
            // the whole mask.
            if (mask(x, y)) d[mrow + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
    }
    return d;
}

// The result is a header (reserved 0, type 1, count), then 16-byte entries, then each image's
// bytes in input order.
std::vector<std::uint8_t> make_ico(const std::vector<IcoImage>& images) {
    std::vector<std::uint8_t> d(6 + 16 * images.size(), 0);
    put16(d, 2, 1);
    put16(d, 4, static_cast<std::uint32_t>(images.size()));
    for (std::size_t i = 0; i < images.size(); ++i) {
        const auto& im = images[i];
        const std::size_t at = 6 + 16 * i;
        // A side of 256 or more is stored as 0, because the field is one byte.
        d[at] = static_cast<std::uint8_t>(im.width >= 256 ? 0 : im.width);
        d[at + 1] = static_cast<std::uint8_t>(im.height >= 256 ? 0 : im.height);
        put16(d, at + 4, 1);
        put16(d, at + 6, static_cast<std::uint32_t>(im.bits));
        put32(d, at + 8, static_cast<std::uint32_t>(im.data.size()));
        // The offset is the buffer size just before the insert below, which is exactly where this
        // image's bytes land. The two lines must stay in this order.
        put32(d, at + 12, static_cast<std::uint32_t>(d.size()));
        d.insert(d.end(), im.data.begin(), im.data.end());
    }
    return d;
}

// This uses the same header as make_ico, but with 14-byte entries that end in a 16-bit resource id
// instead of an offset. No image bytes are included, so each id must name a separate image
// resource.
std::vector<std::uint8_t> make_group(const std::vector<std::pair<IcoImage, std::uint16_t>>& entries) {
    std::vector<std::uint8_t> d(6 + 14 * entries.size(), 0);
    put16(d, 2, 1);
    put16(d, 4, static_cast<std::uint32_t>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& [im, id] = entries[i];
        const std::size_t at = 6 + 14 * i;
        d[at] = static_cast<std::uint8_t>(im.width >= 256 ? 0 : im.width);
        d[at + 1] = static_cast<std::uint8_t>(im.height >= 256 ? 0 : im.height);
        put16(d, at + 4, 1);
        put16(d, at + 6, static_cast<std::uint32_t>(im.bits));
        put32(d, at + 8, static_cast<std::uint32_t>(im.data.size()));
        put16(d, at + 12, id);
    }
    return d;
}

// Returns a PE32+ file with one section whose raw data, at file offset 0x200, is mapped at kRva
// and holds the resource tree.
std::vector<std::uint8_t> make_pe(const std::vector<PeResource>& resources) {
    // Resource tree: type -> name (named first, then ids ascending) -> one language.
    std::map<std::uint32_t, std::vector<const PeResource*>> by_type;
    // std::map yields ascending type ids, and entries with equal names or ids keep their input
    // order through stable_sort.
    for (const auto& r : resources) by_type[r.type].push_back(&r);
    for (auto& [type, list] : by_type)
        std::stable_sort(list.begin(), list.end(), [](const PeResource* a, const PeResource* b) {
            if (a->name.empty() != b->name.empty()) return !a->name.empty();
            if (!a->name.empty()) return a->name < b->name;
            return a->id < b->id;
        });
    const std::uint32_t kRva = 0x1000;
    // This sizes the fixed part: root directory, one name directory per type, a 24-byte language
    // directory and a 16-byte data entry per resource, then the names, rounded to four bytes. For
    // sample_pe this gives 32 + 48 + 40 = 120, plus 168, plus 112, plus 10 for MAIN, which is 410,
    // rounded to 412.
    std::size_t size = 16 + 8 * by_type.size();
    for (const auto& [type, list] : by_type) size += 16 + 8 * list.size();
    const std::size_t lang_at = size;
    size += resources.size() * 24;
    const std::size_t data_entries_at = size;
    size += resources.size() * 16;
    const std::size_t strings_at = size;
    for (const auto& r : resources) size += r.name.empty() ? 0 : 2 + 2 * r.name.size();
    size = (size + 3) / 4 * 4;
    std::vector<std::uint8_t> rs(size, 0);

    put16(rs, 14, static_cast<std::uint32_t>(by_type.size()));
    std::size_t dir_at = 16 + 8 * by_type.size();
    std::size_t t = 0, n = 0, string_at = strings_at;
    for (const auto& [type, list] : by_type) {
        put32(rs, 16 + 8 * t, type);
        // The high bit marks the offset as pointing to a subdirectory rather than to a data entry.
        put32(rs, 16 + 8 * t + 4, 0x80000000u | static_cast<std::uint32_t>(dir_at));
        ++t;
        const auto named = std::count_if(list.begin(), list.end(), [](auto* r) { return !r->name.empty(); });
        put16(rs, dir_at + 12, static_cast<std::uint32_t>(named));
        put16(rs, dir_at + 14, static_cast<std::uint32_t>(list.size() - named));
        for (std::size_t i = 0; i < list.size(); ++i, ++n) {
            const PeResource& r = *list[i];
            const std::size_t entry = dir_at + 16 + 8 * i;
            if (!r.name.empty()) {
                // For a named entry the high bit instead marks an offset to its name: a 16-bit
                // count of UTF-16 units followed by the units.
                put32(rs, entry, 0x80000000u | static_cast<std::uint32_t>(string_at));
                put16(rs, string_at, static_cast<std::uint32_t>(r.name.size()));
                for (std::size_t k = 0; k < r.name.size(); ++k) put16(rs, string_at + 2 + 2 * k, r.name[k]);
                string_at += 2 + 2 * r.name.size();
            } else {
                put32(rs, entry, r.id);
            }
            // n counts resources across all types, so each resource gets its own language
            // directory and data entry slot.
            const std::size_t lang = lang_at + 24 * n;
            put32(rs, entry + 4, 0x80000000u | static_cast<std::uint32_t>(lang));
            // Each language directory holds one id entry, whose offset has no high bit and so
            // leads to the data entry.
            put16(rs, lang + 14, 1);
            put32(rs, lang + 16, 0x409);
            const std::size_t data_entry = data_entries_at + 16 * n;
            put32(rs, lang + 20, static_cast<std::uint32_t>(data_entry));
            // The data entry holds an RVA: kRva plus the section offset where the bytes are about
            // to be appended. The padding after the insert keeps the next one four-byte aligned.
            put32(rs, data_entry, kRva + static_cast<std::uint32_t>(rs.size()));
            put32(rs, data_entry + 4, static_cast<std::uint32_t>(r.data.size()));
            rs.insert(rs.end(), r.data.begin(), r.data.end());
            while (rs.size() % 4) rs.push_back(0);
        }
        dir_at += 16 + 8 * list.size();
    }

    std::vector<std::uint8_t> pe(0x200, 0);
    pe[0] = 'M';
    pe[1] = 'Z';
    // e_lfanew at 0x3C points to the PE signature at 0x40. The file header follows it, and the
    // 240-byte optional header starts at 0x58.
    put32(pe, 0x3C, 0x40);
    put32(pe, 0x40, 0x00004550);
    put16(pe, 0x44, 0x8664);
    put16(pe, 0x46, 1);          // one section
    put16(pe, 0x54, 240);        // optional header size
    const std::size_t opt = 0x58;
    put16(pe, opt, 0x20B);
    // Sixteen 8-byte data directories start at opt + 112. The third one, at + 16, is the resource
    // table, which gets kRva and the section size.
    put32(pe, opt + 108, 16);
    put32(pe, opt + 112 + 16, kRva);
    put32(pe, opt + 112 + 20, static_cast<std::uint32_t>(rs.size()));
    const std::size_t section = opt + 240;
    const char name[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
    std::copy(name, name + 8, pe.begin() + static_cast<std::ptrdiff_t>(section));
    put32(pe, section + 8, static_cast<std::uint32_t>(rs.size()));
    put32(pe, section + 12, kRva);
    put32(pe, section + 16, static_cast<std::uint32_t>(rs.size()));
    // The section's raw data begins at 0x200, right after the headers, and that is where rs is
    // copied below.
    put32(pe, section + 20, 0x200);
    pe.resize(0x200 + rs.size());
    std::copy(rs.begin(), rs.end(), pe.begin() + 0x200);
    return pe;
}

}  // namespace velkaro::test
