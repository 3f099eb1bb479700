#include "host/shortcuts/lnk_reader.hpp"

#include <array>
#include <optional>
#include <vector>

namespace velkaro {
namespace {

// Link flags.
constexpr std::uint32_t kHasIdList = 1u << 0;
constexpr std::uint32_t kHasLinkInfo = 1u << 1;
constexpr std::uint32_t kHasName = 1u << 2;
constexpr std::uint32_t kHasRelativePath = 1u << 3;
constexpr std::uint32_t kHasWorkingDir = 1u << 4;
constexpr std::uint32_t kHasArguments = 1u << 5;
constexpr std::uint32_t kHasIconLocation = 1u << 6;
constexpr std::uint32_t kIsUnicode = 1u << 7;
constexpr std::uint32_t kForceNoLinkInfo = 1u << 8;
constexpr std::uint32_t kHasExpString = 1u << 9;
constexpr std::uint32_t kHasExpIcon = 1u << 14;

constexpr std::uint32_t kEnvironmentBlock = 0xA0000001;
constexpr std::uint32_t kIconEnvironmentBlock = 0xA0000007;

constexpr std::array<std::uint8_t, 16> kShellLinkClsid = {
    0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
// {20D04FE0-3AEA-1069-A2D8-08002B30309D}, "This PC".
constexpr std::array<std::uint8_t, 16> kMyComputer = {
    0xE0, 0x4F, 0xD0, 0x20, 0xEA, 0x3A, 0x69, 0x10, 0xA2, 0xD8, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D};

using Bytes = std::span<const std::uint8_t>;

std::uint16_t u16(Bytes d, std::size_t at) {
    return static_cast<std::uint16_t>(d[at] | (d[at + 1] << 8));
}
std::uint32_t u32(Bytes d, std::size_t at) {
    return static_cast<std::uint32_t>(d[at]) | (static_cast<std::uint32_t>(d[at + 1]) << 8) |
           (static_cast<std::uint32_t>(d[at + 2]) << 16) | (static_cast<std::uint32_t>(d[at + 3]) << 24);
}

bool fits(Bytes d, std::size_t at, std::size_t len) { return at <= d.size() && len <= d.size() - at; }

std::string where(const char* what, std::size_t at) {
    return std::string(what) + " at byte " + std::to_string(at);
}

// Zero-terminated strings inside a bounded region; an unterminated one ends
// with the region.
std::u16string ansi_z(Bytes region, std::size_t at) {
    if (at >= region.size()) return {};
    std::size_t end = at;
    while (end < region.size() && region[end] != 0) ++end;
    return decode_windows_1252(region.subspan(at, end - at));
}
std::u16string unicode_z(Bytes region, std::size_t at) {
    std::u16string out;
    for (std::size_t i = at; i + 1 < region.size(); i += 2) {
        const char16_t c = u16(region, i);
        if (c == 0) break;
        out.push_back(c);
    }
    return out;
}

struct LinkInfoPaths {
    std::u16string local;    // local base path + common suffix
    std::u16string network;  // net name + common suffix
};

// Link info: its outer size must fit; damaged inner offsets only make the
// paths unavailable, as the link API then still loads the file.
LinkInfoPaths read_link_info(Bytes info) {
    LinkInfoPaths out;
    if (info.size() < 0x1C) return out;
    const std::uint32_t header = u32(info, 4);
    const std::uint32_t flags = u32(info, 8);
    const std::uint32_t local_off = u32(info, 0x10);
    const std::uint32_t net_off = u32(info, 0x14);
    const std::uint32_t suffix_off = u32(info, 0x18);
    const bool wide = header >= 0x24 && info.size() >= 0x24;
    std::u16string suffix;
    if (wide && u32(info, 0x20) != 0 && u32(info, 0x20) < info.size())
        suffix = unicode_z(info, u32(info, 0x20));
    else if (suffix_off != 0 && suffix_off < info.size())
        suffix = ansi_z(info, suffix_off);
    if ((flags & 1) != 0) {
        std::u16string base;
        if (wide && u32(info, 0x1C) != 0 && u32(info, 0x1C) < info.size())
            base = unicode_z(info, u32(info, 0x1C));
        else if (local_off != 0 && local_off < info.size())
            base = ansi_z(info, local_off);
        if (!base.empty()) out.local = base + suffix;
    }
    if ((flags & 2) != 0 && net_off != 0 && net_off < info.size()) {
        Bytes net = info.subspan(net_off);
        if (net.size() >= 0x14) {
            const std::uint32_t net_size = u32(net, 0);
            if (net_size >= 0x14 && net_size <= net.size()) {
                net = net.subspan(0, net_size);
                const std::uint32_t name_off = u32(net, 8);
                std::u16string name;
                if (name_off > 0x14 && net_size >= 0x1C && u32(net, 0x14) != 0)
                    name = unicode_z(net, u32(net, 0x14));
                else if (name_off != 0)
                    name = ansi_z(net, name_off);
                if (!name.empty()) {
                    out.network = name;
                    if (!suffix.empty()) out.network += u'\\' + suffix;
                }
            }
        }
    }
    return out;
}

// The long name stored in a file entry's 0xBEEF0004 extension, if any.
std::optional<std::u16string> extension_long_name(Bytes item) {
    for (std::size_t p = 4; p + 4 <= item.size(); ++p) {
        if (u32(item, p) != 0xBEEF0004) continue;
        const std::size_t start = p - 4;
        const std::uint16_t size = u16(item, start);
        const std::uint16_t version = u16(item, start + 2);
        if (size < 8 || start + size > item.size()) continue;
        Bytes ext = item.subspan(start, size);
        std::size_t name_at = 0;
        if (version >= 9) name_at = 0x2E;
        else if (version >= 8) name_at = 0x2A;
        else if (version >= 7) name_at = 0x26;
        else if (version >= 3) name_at = 0x14;
        else continue;
        if (name_at >= ext.size()) continue;
        std::u16string name = unicode_z(ext, name_at);
        if (!name.empty()) return name;
    }
    return std::nullopt;
}

// The file-system path an ID list names, when it is "This PC", a drive and
// file entries. Other roots (known folders, network, applications) need the
// shell to resolve: nothing then.
std::optional<std::u16string> id_list_path(const std::vector<Bytes>& items) {
    if (items.size() < 2) return std::nullopt;
    Bytes root = items[0];
    // Size, type, sort index and the 16-byte class id.
    if (root.size() < 4 + kMyComputer.size() || (root[2] & 0x70) != 0x10) return std::nullopt;
    if (!std::equal(kMyComputer.begin(), kMyComputer.end(), root.begin() + 4)) return std::nullopt;
    Bytes volume = items[1];
    if (volume.size() < 6 || (volume[2] & 0x70) != 0x20) return std::nullopt;
    std::u16string path = ansi_z(volume.subspan(0, std::min<std::size_t>(volume.size(), 3 + 20)), 3);
    const bool letter = !path.empty() && ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'));
    if (!letter || path.size() < 2 || path[1] != u':') return std::nullopt;
    for (std::size_t i = 2; i < items.size(); ++i) {
        Bytes item = items[i];
        if (item.size() < 15 || (item[2] & 0x70) != 0x30) return std::nullopt;
        std::u16string name;
        if (auto long_name = extension_long_name(item)) {
            name = *long_name;
        } else if ((item[2] & 0x04) != 0) {
            name = unicode_z(item, 14);
        } else {
            name = ansi_z(item, 14);
        }
        if (name.empty()) return std::nullopt;
        if (!path.empty() && path.back() != u'\\') path.push_back(u'\\');
        path += name;
    }
    return path;
}

}  // namespace

std::u16string decode_windows_1252(Bytes bytes) {
    // 0x80..0x9F; 0 marks the five unassigned bytes, kept as their C1 code.
    static constexpr std::array<char16_t, 32> kHigh = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::u16string out;
    out.reserve(bytes.size());
    for (std::uint8_t b : bytes) {
        if (b >= 0x80 && b <= 0x9F && kHigh[b - 0x80] != 0)
            out.push_back(kHigh[b - 0x80]);
        else
            out.push_back(b);
    }
    return out;
}

std::expected<LinkFields, std::string> read_lnk(Bytes d) {
    using Err = std::unexpected<std::string>;
    if (d.size() < 0x4C) return Err("file too short for a shell link header (" + std::to_string(d.size()) + " bytes)");
    if (u32(d, 0) != 0x4C) return Err("bad shell link header size at byte 0");
    if (!std::equal(kShellLinkClsid.begin(), kShellLinkClsid.end(), d.begin() + 4))
        return Err("bad shell link class identifier at byte 4");

    LinkFields f;
    const std::uint32_t flags = u32(d, 0x14);
    f.icon_index = static_cast<std::int32_t>(u32(d, 0x38));
    f.show_command = u32(d, 0x3C);
    f.hotkey = u16(d, 0x40);
    std::size_t at = 0x4C;

    std::vector<Bytes> items;
    if (flags & kHasIdList) {
        if (!fits(d, at, 2)) return Err(where("truncated item list size", at));
        const std::size_t list_size = u16(d, at);
        at += 2;
        if (!fits(d, at, list_size)) return Err(where("item list runs past the end", at));
        Bytes list = d.subspan(at, list_size);
        std::size_t p = 0;
        for (;;) {
            if (!fits(list, p, 2)) return Err(where("item list without terminator", at + p));
            const std::size_t item_size = u16(list, p);
            if (item_size == 0) break;
            if (item_size < 2 || !fits(list, p, item_size)) return Err(where("item overruns its list", at + p));
            items.push_back(list.subspan(p, item_size));
            p += item_size;
        }
        at += list_size;
    }

    LinkInfoPaths info_paths;
    if (flags & kHasLinkInfo) {
        if (!fits(d, at, 4)) return Err(where("truncated link info size", at));
        const std::size_t info_size = u32(d, at);
        if (info_size < 4 || !fits(d, at, info_size)) return Err(where("link info runs past the end", at));
        if (!(flags & kForceNoLinkInfo)) info_paths = read_link_info(d.subspan(at, info_size));
        at += info_size;
    }

    const bool unicode = (flags & kIsUnicode) != 0;
    auto read_string = [&](std::uint32_t flag, std::u16string* into) -> std::optional<std::string> {
        if (!(flags & flag)) return std::nullopt;
        if (!fits(d, at, 2)) return where("truncated string length", at);
        const std::size_t count = u16(d, at);
        const std::size_t bytes = unicode ? count * 2 : count;
        if (!fits(d, at + 2, bytes)) return where("string runs past the end", at);
        Bytes s = d.subspan(at + 2, bytes);
        std::u16string text;
        if (unicode) {
            text.reserve(count);
            for (std::size_t i = 0; i < count; ++i) text.push_back(u16(s, i * 2));
        } else {
            text = decode_windows_1252(s);
        }
        if (into) *into = std::move(text);
        at += 2 + bytes;
        return std::nullopt;
    };
    std::u16string relative_path;
    for (auto [flag, into] : {std::pair{kHasName, &f.description}, std::pair{kHasRelativePath, &relative_path},
                              std::pair{kHasWorkingDir, &f.working_directory},
                              std::pair{kHasArguments, &f.arguments},
                              std::pair{kHasIconLocation, &f.icon_location}}) {
        if (auto err = read_string(flag, into)) return Err(*err);
    }

    // Extra data: a list of sized, signed blocks ended by a size below 4.
    std::u16string env_target;
    std::u16string env_icon;
    while (fits(d, at, 4)) {
        const std::size_t block = u32(d, at);
        if (block < 4) break;
        if (block < 8 || !fits(d, at, block)) return Err(where("extra data block runs past the end", at));
        const std::uint32_t sig = u32(d, at + 4);
        if ((sig == kEnvironmentBlock || sig == kIconEnvironmentBlock) && block >= 0x314) {
            Bytes b = d.subspan(at, block);
            // The unicode copy starts at byte 0x10C; the ANSI one at 0x08.
            std::u16string text = unicode_z(b.subspan(0x10C, 520), 0);
            if (text.empty()) text = ansi_z(b.subspan(8, 260), 0);
            (sig == kEnvironmentBlock ? env_target : env_icon) = std::move(text);
        }
        at += block;
    }

    // The target as the link API gives it with the raw-path flag: the stored
    // environment form first, then the item list's file-system path, then the
    // link info's local or network path.
    if ((flags & kHasExpString) && !env_target.empty()) {
        f.target_path = env_target;
    } else if (auto p = id_list_path(items)) {
        f.target_path = *p;
    } else if (!info_paths.local.empty()) {
        f.target_path = info_paths.local;
    } else {
        f.target_path = info_paths.network;
    }
    if ((flags & kHasExpIcon) && !env_icon.empty()) f.icon_location = env_icon;
    return f;
}

}  // namespace velkaro
