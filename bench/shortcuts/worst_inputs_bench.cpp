// Each reader beside a crafted worst input of about the same size as a
// normal one: the costs must stay of one order (linear readers), where the
// crafted input used to cost the square of its size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/bridge/bridge.hpp"
#include "host/bridge/json_out.hpp"
#include "host/shortcuts/icon_files.hpp"
#include "host/shortcuts/icon_pipeline.hpp"
#include "host/shortcuts/lnk_reader.hpp"
#include "host/shortcuts/path_rules.hpp"
#include "host/state/state_json.hpp"
#include "tests/host/shortcuts/icon_images.hpp"

namespace velkaro {
namespace {

// Spliced in right after "settings":{. It has no trailing comma, so each crafted member added
// later brings its own leading comma.
constexpr const char* kSettings =
    R"("autoDeleteDesktopShortcut":true,"autoHideWhenDocked":true,"alwaysOnTop":false,"launchAtStartup":false,)"
    R"("hideAfterLaunch":false,"showGroupBar":true,"dockPosition":"none","isPinned":false,"windowWidth":420,)"
    R"("windowHeight":640,"language":"system")";

// A state of `bytes` size: entries with icons (normal), or settings with
// that many bytes of distinct unknown members (crafted).
std::string state_text(std::size_t bytes, bool crafted) {
    // Both shapes begin with the same shortcuts array. The crafted one leaves it empty and puts
    // all its bulk in the settings.
    std::string out = R"({"shortcuts":[)";
    if (!crafted) {
        // The size is checked before each entry is added, so the text overshoots bytes by up to
        // one entry, about 3.4 KB, plus the groups and settings.
        for (int i = 0; out.size() < bytes; ++i) {
            if (i > 0) out += ',';
            out += R"({"id":")" + std::to_string(i) + R"(","name":"n","originalShortcutPath":"p","targetPath":"t",)"
                   R"("arguments":"","workingDirectory":"","iconPath":"","iconIndex":0,"iconDataUrl":")" +
                   std::string(3000, 'A') + R"(","groupId":"g","isFavorite":false,"sortOrder":1,"remark":"",)"
                   R"("description":"","hotkey":"","showCommand":"normal","createdAt":"c","updatedAt":"u"})";
        }
    }
    // In the crafted case the shortcuts array closes empty here.
    out += R"(],"groups":[],"settings":{)";
    out += kSettings;
    // Members u0, u1, and so on are all distinct. At five digits each one is 11 bytes, so 1 MiB
    // holds on the order of 95 000 of them. The crafted test in the condition keeps the normal
    // case from adding any.
    for (int i = 0; crafted && out.size() < bytes; ++i) out += ",\"u" + std::to_string(i) + "\":0";
    out += "}}";
    return out;
}

void BM_StateReader(benchmark::State& s) {
    // range(0) is the target size in bytes and range(1) selects the crafted shape. The text is
    // built once, outside the timed loop.
    const std::string text = state_text(static_cast<std::size_t>(s.range(0)), s.range(1) != 0);
    for (auto _ : s) benchmark::DoNotOptimize(parse_state_document(text));
    s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * text.size()));
    s.SetLabel(s.range(1) ? "unknown members" : "entries with icons");
}
// Four runs: 1 MiB and 4 MiB, each normal and crafted. Under linear cost, each 4 MiB run takes
// about four times its 1 MiB run.
BENCHMARK(BM_StateReader)->ArgsProduct({{1 << 20, 1 << 22}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_BridgeSaveRequest(benchmark::State& s) {
    CommandTable table;
    // The only command registered answers null without saving. The time is therefore the bridge
    // reading the request and its AppState argument.
    table.add("save_app_state", {{"state", ArgType::AppState}}, [](Args&) -> Result<std::string> { return json_null(); });
    Bridge bridge(table);
    const std::string request =
        R"({"id":1,"cmd":"save_app_state","args":{"state":)" + state_text(static_cast<std::size_t>(s.range(0)), s.range(1) != 0) + "}}";
    for (auto _ : s) benchmark::DoNotOptimize(bridge.handle(request));
    s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * request.size()));
    s.SetLabel(s.range(1) ? "unknown members" : "entries with icons");
}
BENCHMARK(BM_BridgeSaveRequest)->ArgsProduct({{1 << 20, 1 << 22}, {0, 1}})->Unit(benchmark::kMillisecond);

using Bytes = std::vector<std::uint8_t>;

test::IcoImage solid(int side) {
    // A side x side 32-bit image whose every pixel is Bgra{0, 0, 255, 255}. The second callback
    // answers false for every pixel.
    return test::IcoImage{side, side, 32,
                          test::make_dib(side, side, 32, [](int, int) { return test::Bgra{0, 0, 255, 255}; },
                                         [](int, int) { return false; })};
}

// A normal PE: one group of 16 and 32 pixels.
Bytes normal_pe() {
    // The group's members 1 and 2 match the two type 3 resources by id, one 16-pixel image and one
    // 32-pixel image.
    return test::make_pe({{14, u"", 1, test::make_group({{solid(16), 1}, {solid(32), 2}})},
                          {3, u"", 1, solid(16).data},
                          {3, u"", 2, solid(32).data}});
}

// Little-endian: put32(d, at, 0x1000) stores 00 10 00 00.
void put16(Bytes& d, std::size_t at, std::uint32_t v) {
    d[at] = static_cast<std::uint8_t>(v);
    d[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(Bytes& d, std::size_t at, std::uint32_t v) {
    put16(d, at, v & 0xFFFF);
    put16(d, at + 2, v >> 16);
}

// A PE whose icon-group directory holds n entries, each naming the directory
// itself as its language level.
Bytes self_referencing_pe(std::size_t n) {
    // Resource types sit at offset 0 of the section. Names start at 24, after the 16-byte type
    // directory header and its one 8-byte entry. For n = 32000 the section is 24 + 16 + 256000 =
    // 256040 bytes.
    const std::size_t section_at = 0x400;
    const std::size_t types = 0, names = 24;  // the type and name directories
    const std::size_t size = names + 16 + n * 8;
    Bytes d(section_at + size, 0);
    d[0] = 'M';
    d[1] = 'Z';
    // The PE header's offset is stored at 0x3C and points to 0x80.
    put32(d, 0x3C, 0x80);
    put32(d, 0x80, 0x00004550);
    put16(d, 0x86, 1);       // one section
    put16(d, 0x94, 240);     // optional header size (PE32+)
    const std::size_t opt = 0x98;
    put16(d, opt, 0x20B);
    // For PE32+, the number of data directories is at +108 of the optional header and the 8-byte
    // directories start at +112. The resource directory is the third, at +16.
    put32(d, opt + 108, 16);  // data directories
    put32(d, opt + 112 + 16, 0x1000);  // resources: RVA
    put32(d, opt + 112 + 20, static_cast<std::uint32_t>(size));
    const std::size_t section = opt + 240;
    // Virtual size, virtual address, raw size and raw offset, in that order. RVA 0x1000 maps to
    // file offset 0x400, which is where the resource directory begins.
    put32(d, section + 8, static_cast<std::uint32_t>(size));
    put32(d, section + 12, 0x1000);
    put32(d, section + 16, static_cast<std::uint32_t>(size));
    put32(d, section + 20, static_cast<std::uint32_t>(section_at));
    // Offset 14 of a resource directory counts the id entries. The named-entry count at 12 stays
    // zero.
    put16(d, section_at + types + 14, 1);  // one id entry: RT_GROUP_ICON
    put32(d, section_at + types + 16, 14);
    // The high bit marks the entry as a subdirectory, with its offset taken from the start of the
    // resources.
    put32(d, section_at + types + 20, 0x80000000u | names);
    // The count is a 16-bit field, and 32000 fits.
    put16(d, section_at + names + 14, static_cast<std::uint16_t>(n));
    for (std::size_t i = 0; i < n; ++i) {
        // Each entry points back at this same directory, so following any entry one level down
        // meets the same n entries again.
        put32(d, section_at + names + 16 + i * 8, static_cast<std::uint32_t>(i + 1));
        put32(d, section_at + names + 20 + i * 8, 0x80000000u | names);
    }
    return d;
}

void BM_PeIcon(benchmark::State& s) {
    const Bytes pe = s.range(0) ? self_referencing_pe(32000) : normal_pe();
    for (auto _ : s) benchmark::DoNotOptimize(load_icon_from_bytes(pe, 0, velkaro::kIconRenderSize));
    s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * pe.size()));
    s.SetLabel(s.range(0) ? "group directory naming itself, 32000 entries" : "one group, two sizes");
}
BENCHMARK(BM_PeIcon)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// An .ico of 65535 entries that all point at one image, beside one entry.
void BM_IcoIcon(benchmark::State& s) {
    Bytes ico = test::make_ico({solid(32)});
    if (s.range(0)) {
        // The largest count a 16-bit field can hold.
        const std::size_t count = 65535;
        // A 6-byte header and then 65535 entries of 16 bytes, 1048566 bytes in all, before the
        // single image.
        Bytes crafted(6 + count * 16, 0);
        put16(crafted, 2, 1);
        put16(crafted, 4, static_cast<std::uint32_t>(count));
        const std::uint32_t image_at = static_cast<std::uint32_t>(crafted.size());
        for (std::size_t i = 0; i < count; ++i) {
            // Each entry is a copy of the one real entry at bytes 6 to 22, with its image offset
            // at +12 rewritten to the end of the directory.
            std::copy(ico.begin() + 6, ico.begin() + 22, crafted.begin() + 6 + i * 16);
            put32(crafted, 6 + i * 16 + 12, image_at);
        }
        crafted.insert(crafted.end(), ico.begin() + 22, ico.end());
        ico = std::move(crafted);
    }
    for (auto _ : s) benchmark::DoNotOptimize(load_icon_from_bytes(ico, 0, velkaro::kIconRenderSize));
    s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * ico.size()));
    s.SetLabel(s.range(0) ? "65535 entries" : "one entry");
}
BENCHMARK(BM_IcoIcon)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A link whose ID list is 65535 bytes of two-byte items, beside a link of
// the same size made of its strings.
void BM_LnkReader(benchmark::State& s) {
    Bytes d(0x4C, 0);
    // The first four bytes hold the header size, 0x4C. The flags follow at 0x14.
    put32(d, 0, 0x4C);
    const std::uint8_t clsid[16] = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    std::copy(clsid, clsid + 16, d.begin() + 4);
    if (s.range(0)) {
        put32(d, 0x14, 0x81);  // an ID list, Unicode
        // The list holds 32766 two-byte items of size 2 (empty bodies) and then the 2-byte
        // terminator, 65532 + 2 = 65534 bytes. This exactly matches the 32767 UTF-16 units of the
        // other branch, so both links come to the same size.
        const std::size_t list = 65534;
        d.push_back(static_cast<std::uint8_t>(list));
        d.push_back(static_cast<std::uint8_t>(list >> 8));
        for (std::size_t i = 0; i + 2 < list; i += 2) d.insert(d.end(), {2, 0});
        d.insert(d.end(), {0, 0});
    } else {
        put32(d, 0x14, 0x80 | 0x20);  // Unicode arguments
        const std::size_t units = 32767;
        d.push_back(static_cast<std::uint8_t>(units));
        d.push_back(static_cast<std::uint8_t>(units >> 8));
        for (std::size_t i = 0; i < units; ++i) d.insert(d.end(), {'a', 0});
    }
    // The 4-byte terminal block that ends the link in both branches.
    d.insert(d.end(), {0, 0, 0, 0});
    for (auto _ : s) benchmark::DoNotOptimize(read_lnk(d));
    s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * d.size()));
    s.SetLabel(s.range(0) ? "ID list of 32766 empty items" : "64 KiB of arguments");
}
BENCHMARK(BM_LnkReader)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Path comparison over 1 MiB: separators and "." components, beside names.
void BM_SamePath(benchmark::State& s) {
    // The two paths differ in the drive letter's case and the separator. In the crafted case they
    // also differ by one repeated three-byte group per step: a dot and two backslashes on one
    // side, /./ on the other.
    std::string a = "C:\\", b = "c:/";
    for (int i = 0; a.size() < (1u << 20); ++i) {
        a += s.range(0) ? ".\\\\" : "folder\\";
        b += s.range(0) ? "/./" : "folder/";
    }
    a += "x.lnk";
    b += "x.lnk";
    for (auto _ : s) benchmark::DoNotOptimize(same_shortcut_path(a, b));
    s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * (a.size() + b.size())));
    s.SetLabel(s.range(0) ? "separators and dots" : "names");
}
BENCHMARK(BM_SamePath)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velkaro

BENCHMARK_MAIN();
