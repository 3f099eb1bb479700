// The pure rules shared by both hosts: path tests, quoting, environment
// expansion, icon sources, field conversion and the icon tail.
#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <set>

#include "host/shortcuts/autostart_entry.hpp"
#include "host/shortcuts/icon_pipeline.hpp"
#include "host/shortcuts/icon_source.hpp"
#include "host/shortcuts/link_fields.hpp"
#include "host/shortcuts/path_rules.hpp"
#include "host/system/command_line.hpp"
#include "icon_images.hpp"
#include "png_data_url.hpp"

namespace velkaro {
namespace {

// The extension is matched without regard to case after trailing separators and "." components are
// skipped. A name whose only dot is its first character has no extension, so ".lnk" fails while
// "..lnk" passes with stem ".". Parent references like ".." name no file, and a trailing space is
// part of the text.
TEST(LnkExtension, DecidesOnTheTextOfTheLastComponent) {
    const std::pair<const char*, bool> cases[] = {
        {"C:\\Users\\u\\Desktop\\App.lnk", true},
        {"App.LNK", true},
        {"App.Lnk", true},
        {"/home/u/Desktop/App.lnk", true},
        {"dir/App.lnk/", true},       // trailing separator ignored
        {"dir\\App.lnk\\.", true},    // trailing "." component ignored
        {"My App.beta.lnk", true},
        {"..lnk", true},              // the stem is "."
        {".lnk", false},              // only dot is the first character
        {"dir/.lnk", false},
        {"App.lnk ", false},
        {"App.lnk.txt", false},
        {"App.url", false},
        {"App", false},
        {"lnk", false},
        {"..", false},
        {"dir/..", false},
        {"", false},
        {"App.lnk/..", false},
        {"App.lnkx", false},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(has_lnk_extension(path), expected) << path;
}

// Either separator counts, repeated separators and "." components vanish, and a trailing separator
// is ignored. ".." stays literal and the "\\?\" prefix is kept. The drive letter matches without
// regard to case but the rest must match exactly. A drive-relative "C:App.lnk" is not the rooted
// path.
TEST(ShortcutPath, ComparesComponentByComponent) {
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"C:/Users/u/Desktop/App.lnk", "c:\\Users\\u\\Desktop\\App.lnk", true},
        {"C:\\Users\\u\\Desktop\\App.lnk", "C:\\Users\\u\\Desktop\\app.lnk", false},
        {"C:\\Desktop\\App.lnk", "C:\\Desktop\\App.LNK", false},
        {"C:\\Desktop\\\\App.lnk", "C:/Desktop/App.lnk", true},
        {"C:\\Desktop\\.\\App.lnk", "C:\\Desktop\\App.lnk", true},
        {"C:\\Desktop\\App.lnk\\", "C:\\Desktop\\App.lnk", true},
        {"C:\\a\\..\\App.lnk", "C:\\App.lnk", false},  // ".." is not resolved
        {"C:\\a\\..\\App.lnk", "C:/a/../App.lnk", true},
        {"\\\\?\\C:\\Desktop\\App.lnk", "C:\\Desktop\\App.lnk", false},
        {"\\\\server\\share\\App.lnk", "//server/share/App.lnk", true},
        {"\\\\server\\share\\App.lnk", "\\\\SERVER\\share\\App.lnk", false},
        {"./App.lnk", "App.lnk", false},
        {"/home/u/App.lnk", "/home/u//App.lnk", true},
        {"/home/u/App.lnk", "home/u/App.lnk", false},
        {"C:App.lnk", "C:\\App.lnk", false},
    };
    // Each pair is checked both ways, so the comparison must stay symmetric.
    for (const auto& [a, b, expected] : cases) {
        EXPECT_EQ(same_shortcut_path(a, b), expected) << a << " vs " << b;
        EXPECT_EQ(same_shortcut_path(b, a), expected) << b << " vs " << a;
    }
}

// Only the last extension goes, whatever its case, so the inner dot of "My App.beta" stays.
TEST(ShortcutName, IsTheFileNameWithoutItsLastExtension) {
    EXPECT_EQ(shortcut_display_name("C:\\Users\\u\\Desktop\\Mail.lnk"), "Mail");
    EXPECT_EQ(shortcut_display_name("/d/My App.beta.lnk"), "My App.beta");
    EXPECT_EQ(shortcut_display_name("/d/App.LNK"), "App");
}

// Quoting happens only for an empty argument or one holding a space or tab. Backslashes are
// doubled only before a quote or before the closing quote added here. For example, a, two
// backslashes, a quote and b become four backslashes, then an escaped quote.
TEST(CommandLine, QuotesAsTheSystemParserUndoes) {
    const std::pair<const char*, const char*> cases[] = {
        {"/select,\"C:\\Program Files\\App\\app.exe\"", "\"/select,\\\"C:\\Program Files\\App\\app.exe\\\"\""},
        {"/select,\"C:\\Tools\\app.exe\"", "/select,\\\"C:\\Tools\\app.exe\\\""},
        {"plain", "plain"},
        {"", "\"\""},
        {"a b\\", "\"a b\\\\\""},       // trailing backslashes doubled before the closing quote
        {"a\\\\\"b", "a\\\\\\\\\\\"b"},  // backslashes before a quote doubled, quote escaped
        {"tab\there", "\"tab\there\""},
        {"C:\\dir\\", "C:\\dir\\"},      // no quoting, trailing backslash stays single
    };
    // Besides the exact text, each quoted form must split back into one argument equal to the
    // input, which ties this quoting to split_windows_arguments.
    for (const auto& [arg, expected] : cases) {
        EXPECT_EQ(quote_windows_argument(arg), expected) << arg;
        // What is quoted splits back into exactly the argument.
        auto back = split_windows_arguments(quote_windows_argument(arg));
        ASSERT_EQ(back.size(), 1u) << arg;
        EXPECT_EQ(back[0], arg);
    }
}

TEST(CommandLine, RegistryArgumentsRoundTrip) {
    const std::vector<std::string> args = {"add", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "/v",
                                           "Velkaro", "/t", "REG_SZ", "/d",
                                           "\"C:\\Program Files\\Velkaro\\velkaro.exe\"", "/f"};
    // The program is quoted even without spaces, so the first 10 characters are the quoted
    // "reg.exe" and one space, and the remaining arguments must split back unchanged.
    const std::string line = build_windows_command_line("reg.exe", args);
    EXPECT_EQ(line.substr(0, 10), "\"reg.exe\" ");
    EXPECT_EQ(split_windows_arguments(line.substr(10)), args);
}

// Space and tab separate arguments. 2n backslashes before a quote give n backslashes and toggle
// quoting, while 2n+1 give n and a literal quote. A doubled quote inside quotes is one literal
// quote, so the six-quote case keeps the quotes around a.
TEST(CommandLine, SplitsByTheSystemRules) {
    using V = std::vector<std::string>;
    const std::pair<const char*, V> cases[] = {
        {"", V{}},
        {"   ", V{}},
        {"a b  c", V{"a", "b", "c"}},
        {"\"a b\" c", V{"a b", "c"}},
        {"a\\\\b", V{"a\\\\b"}},             // backslashes not before a quote stay
        {"a\\\"b", V{"a\"b"}},               // odd backslashes: literal quote
        {"a\\\\\"b c\"", V{"a\\b c"}},       // even backslashes: half, then a quote
        {"\"\"", V{""}},
        {"\"a\"\"b\"", V{"a\"b"}},           // doubled quote inside quotes
        {"\"\"\"a\"\"\"", V{"\"a\""}},
        {"/c ren x\\*.vbss *.vbs", V{"/c", "ren", "x\\*.vbss", "*.vbs"}},
        {"\ta\t", V{"a"}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(split_windows_arguments(text), expected) << text;
}

// The lambda holds its own copy of the map, so it stays usable after the caller's map is gone. An
// unlisted name answers nullopt, as a missing variable would.
EnvLookup fake_env(std::map<std::string, std::string> vars) {
    return [vars](std::string_view name) -> std::optional<std::string> {
        auto it = vars.find(std::string(name));
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

// References are paired left to right. A known name is replaced once and its value is not scanned
// again. An unknown one is left as written and scanning resumes after its closing '%', so in the
// last case "SystemRoot%" is never seen as a reference. An empty value removes the reference.
TEST(ExpandEnvVars, ReplacesKnownReferencesOnly) {
    const auto env = fake_env({{"SystemRoot", "C:\\Windows"}, {"P", "%SystemRoot%"}, {"E", ""}});
    const std::pair<const char*, const char*> cases[] = {
        {"%SystemRoot%\\system32\\shell32.dll", "C:\\Windows\\system32\\shell32.dll"},
        {"%Missing%\\x", "%Missing%\\x"},
        {"a%%b", "a%%b"},
        {"100%", "100%"},
        {"a%b", "a%b"},
        {"%P%", "%SystemRoot%"},  // values are not scanned again
        {"%E%x", "x"},
        {"%SystemRoot%%SystemRoot%", "C:\\WindowsC:\\Windows"},
        {"x%Missing%SystemRoot%", "x%Missing%SystemRoot%"},  // the pair is %Missing%, then a lone '%'
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(expand_env_vars(text, env), expected) << text;
    }
}

// One optional sign, then decimal digits only. Leading zeros are allowed, and the value must fit
// int32 exactly: 2147483648 fails while -2147483648 passes. Whitespace, hex and a bare sign are
// refused.
TEST(IconIndex, AcceptsOnlySigned32BitDecimals) {
    const std::pair<const char*, std::optional<std::int32_t>> cases[] = {
        {"2", 2}, {"-16", -16}, {"+7", 7}, {"007", 7}, {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()}, {"2147483648", std::nullopt},
        {"99999999999999999999", std::nullopt}, {"+", std::nullopt}, {"-", std::nullopt}, {"", std::nullopt},
        {"1x", std::nullopt}, {"+-1", std::nullopt}, {" 1", std::nullopt}, {"0x10", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse_icon_index(text), expected) << text;
}

// References are expanded before the file test. The whole text is tried as a file first, so the
// existing "C:\odd,5" keeps its comma. Otherwise a trailing ",index" overrides the given index,
// with spaces around it trimmed. Surrounding quotes and whitespace, Unicode spaces included, are
// stripped. A bad index or a missing file gives nullopt rather than a fallback.
TEST(IconSource, ResolvesFilesAndCommaForms) {
    const auto env = fake_env({{"SystemRoot", "C:\\Windows"}});
    const std::set<std::string> files = {"C:\\Windows\\system32\\shell32.dll", "C:\\Tools\\app.dll",
                                         "C:\\odd,5", "%Missing%\\a.ico", "C:\\a%%b.ico"};
    // Only the listed paths exist; an unexpandable "%Missing%" path resolves because it is listed
    // as written.
    const FileTest is_file = [&files](const std::string& p) { return files.count(p) > 0; };
    using C = std::optional<IconCandidate>;
    const std::tuple<const char*, std::int32_t, C> cases[] = {
        {"%SystemRoot%\\system32\\shell32.dll", 3, IconCandidate{"C:\\Windows\\system32\\shell32.dll", 3}},
        {"%SystemRoot%\\system32\\shell32.dll,-16", 0, IconCandidate{"C:\\Windows\\system32\\shell32.dll", -16}},
        {"C:\\Tools\\app.dll,2", 9, IconCandidate{"C:\\Tools\\app.dll", 2}},
        {"C:\\Tools\\app.dll, 2 ", 9, IconCandidate{"C:\\Tools\\app.dll", 2}},
        {"\"C:\\Tools\\app.dll\",4", 0, IconCandidate{"C:\\Tools\\app.dll", 4}},
        {"  \"C:\\Tools\\app.dll\"  ", 1, IconCandidate{"C:\\Tools\\app.dll", 1}},
        {"\xE2\x80\x83\"C:\\Tools\\app.dll\"\xC2\xA0", 1, IconCandidate{"C:\\Tools\\app.dll", 1}},
        {"C:\\odd,5", 1, IconCandidate{"C:\\odd,5", 1}},  // the whole name exists
        {"C:\\Tools\\app.dll,+", 0, std::nullopt},
        {"C:\\Tools\\app.dll,1x", 0, std::nullopt},
        {"C:\\Tools\\app.dll,99999999999", 0, std::nullopt},
        {"C:\\Tools\\app.dll,", 0, std::nullopt},
        {",3", 0, std::nullopt},
        {"%Missing%\\a.ico", 0, IconCandidate{"%Missing%\\a.ico", 0}},  // kept as written
        {"C:\\a%%b.ico", 0, IconCandidate{"C:\\a%%b.ico", 0}},
        {"C:\\nothing.ico", 0, std::nullopt},
        {"   ", 0, std::nullopt},
        {"\"\"", 0, std::nullopt},
    };
    for (const auto& [text, index, expected] : cases)
        EXPECT_EQ(resolve_icon_source(text, index, env, is_file), expected) << text;
}

// The icon location comes first and the target second. An entry whose path matches an earlier one
// under ASCII case folding, with the same index, is dropped, and the first spelling wins. With
// index 2 the icon's entry no longer equals the target's, so both stay.
TEST(IconSource, CandidatesAreDeduplicatedUnderAsciiCaseFolding) {
    const FileTest all = [](const std::string&) { return true; };
    const auto env = fake_env({});
    auto list = icon_candidates("C:\\App\\App.exe", "c:\\app\\APP.EXE", 0, env, all);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].path, "C:\\App\\App.exe");
    list = icon_candidates("C:\\App\\App.exe", "C:\\App\\App.exe", 2, env, all);
    EXPECT_EQ(list.size(), 2u);  // indexes differ
    list = icon_candidates("C:\\App\\icon.ico", "C:\\App\\App.exe", 0, env, all);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].path, "C:\\App\\App.exe");
    const FileTest none = [](const std::string&) { return false; };
    EXPECT_TRUE(icon_candidates("", "", 0, env, none).empty());
}

// The second argument is the buffer size, so at most size-1 units survive, as 300 x's with 260
// give 259. Text ends at the first NUL, and unpaired surrogates become U+FFFD (EF BF BD).
TEST(LinkFields, TextIsBoundedByTheBufferAndRepaired) {
    EXPECT_EQ(field_text(u"abc", 260), "abc");
    EXPECT_EQ(field_text(std::u16string(u"ab\0cd", 5), 260), "ab");
    EXPECT_EQ(field_text(std::u16string(300, u'x'), 260), std::string(259, 'x'));
    EXPECT_EQ(field_text(u"a\xD800z", 260), "a\xEF\xBF\xBDz");       // lone high surrogate
    EXPECT_EQ(field_text(u"\xDC00", 260), "\xEF\xBF\xBD");          // lone low surrogate
    EXPECT_EQ(field_text(u"\xD83D\xDE00", 260), "\xF0\x9F\x98\x80");  // a pair stays
    // A pair cut by the buffer's end loses its second half.
    EXPECT_EQ(field_text(std::u16string(2, u'x') + u"\xD83D\xDE00", 4), "xx\xEF\xBF\xBD");
}

// Only 3 and 7 have their own text; every other value shown, 0 and 2 included, reads as normal.
// The hot key prints as the decimal of the 16-bit value: 0x0374 is 3*256+116 = 884, and zero
// prints as empty.
TEST(LinkFields, ShowCommandAndHotkeyTexts) {
    const std::pair<std::uint32_t, const char*> shows[] = {
        {1, "normal"}, {2, "normal"}, {3, "maximized"}, {7, "minimized"}, {0, "normal"}, {0x0006f000, "normal"}};
    for (const auto& [value, text] : shows) EXPECT_EQ(show_command_text(value), text) << value;
    EXPECT_EQ(hotkey_text(0x0641), "1601");
    EXPECT_EQ(hotkey_text(0x0374), "884");
    EXPECT_EQ(hotkey_text(0), "");
}

// The icon path copies the target only while the icon location is empty, and the target keeps its
// unexpanded "%windir%" text.
TEST(LinkFields, IconPathFallsBackToTheTargetOnlyWhenEmpty) {
    LinkFields f;
    f.target_path = u"%windir%\\notepad.exe";
    f.icon_index = 0;
    ShortcutInfo info = shortcut_info_from_fields("C:\\d\\Note.lnk", f);
    EXPECT_EQ(info.iconPath, "%windir%\\notepad.exe");
    EXPECT_EQ(info.targetPath, "%windir%\\notepad.exe");
    f.icon_location = u"C:\\i.ico";
    f.icon_index = 4;
    info = shortcut_info_from_fields("C:\\d\\Note.lnk", f);
    EXPECT_EQ(info.iconPath, "C:\\i.ico");
    EXPECT_EQ(info.iconIndex, 4);
}

// Without a bitmap size the answer is 32x32, as it is when a side is zero. A monochrome bitmap's
// height is halved because its mask stacks two images, so 16x32 gives 16x16. Each side is then
// held within 16..256 on its own, so 300x20 gives 256x20 and the shape is not kept.
TEST(IconTail, RenderSizeFollowsTheBitmap) {
    using S = std::optional<IconSize>;
    const std::tuple<S, bool, IconSize> cases[] = {
        {S{}, true, {32, 32}},
        {IconSize{16, 32}, false, {16, 16}},   // monochrome: mask holds two images
        {IconSize{8, 8}, true, {16, 16}},
        {IconSize{512, 512}, true, {256, 256}},
        {IconSize{48, 48}, true, {48, 48}},
        {IconSize{0, 32}, true, {32, 32}},     // unreadable size: default
        {IconSize{32, 1}, false, {32, 16}},
        {IconSize{300, 20}, true, {256, 20}},
    };
    for (const auto& [bitmap, color, expected] : cases) EXPECT_EQ(icon_render_size(bitmap, color), expected);
}

// The image is scaled down so its larger side is the wanted size, keeping the ratio (256x128 to
// 128x64), and is never scaled up. A side still ends at 16 or more, so 300x2 gives 128x16. A zero
// side gives the 32x32 default.
TEST(IconTail, DrawSizeShrinksToTheStoredSizeAndNeverEnlarges) {
    const std::tuple<IconSize, int, IconSize> cases[] = {
        {{256, 256}, 128, {128, 128}},
        {{512, 512}, 128, {128, 128}},
        {{128, 128}, 128, {128, 128}},
        {{48, 48}, 128, {48, 48}},     // a small source stays small
        {{8, 8}, 128, {16, 16}},       // the state file's smallest
        {{256, 128}, 128, {128, 64}},  // the shape is kept
        {{300, 2}, 128, {128, 16}},
        {{0, 48}, 128, {32, 32}},      // no readable size: the default
    };
    for (const auto& [natural, want, expected] : cases) EXPECT_EQ(icon_draw_size(natural, want), expected);
}

// Both the encoder and the reader work in B, G, R, A order, so the visible pixel comes back as
// given.
TEST(IconTail, TransparentPixelsLoseTheirColourOnly) {
    // B, G, R, A: a hidden colour under alpha 0, then a visible pixel.
    auto url = bgra_to_data_url(2, 1, {10, 20, 30, 0, 40, 50, 60, 255});
    ASSERT_TRUE(url);
    auto png = test::png_of_data_url(*url);
    ASSERT_TRUE(png) << png.error();
    EXPECT_EQ(png->pixels, (std::vector<std::uint8_t>{0, 0, 0, 0, 40, 50, 60, 255}));
}

// B and R swap in every pixel. Only when every alpha is 0 is alpha treated as absent, and pixels
// with any colour become opaque while all-zero pixels stay transparent. One nonzero alpha anywhere
// leaves every alpha as stored.
TEST(IconTail, AlphaRepairOnlyWhenNoPixelHasAlpha) {
    // B, G, R, A per pixel.
    std::vector<std::uint8_t> no_alpha = {10, 20, 30, 0, 0, 0, 0, 0, 0, 0, 5, 0};
    bgra_to_rgba_with_alpha_repair(no_alpha);
    EXPECT_EQ(no_alpha, (std::vector<std::uint8_t>{30, 20, 10, 255, 0, 0, 0, 0, 5, 0, 0, 255}));
    std::vector<std::uint8_t> with_alpha = {10, 20, 30, 128, 0, 0, 0, 0};
    bgra_to_rgba_with_alpha_repair(with_alpha);
    EXPECT_EQ(with_alpha, (std::vector<std::uint8_t>{30, 20, 10, 128, 0, 0, 0, 0}));
    std::vector<std::uint8_t> black = {0, 0, 0, 0, 0, 0, 0, 0};
    bgra_to_rgba_with_alpha_repair(black);
    EXPECT_EQ(black, (std::vector<std::uint8_t>(8, 0)));
}

// Output is padded with '=' to a multiple of 4, and the last case hits alphabet entries 62 and 63,
// '+' and '/'.
TEST(IconTail, Base64UsesTheStandardAlphabetWithPadding) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"},
        {"\xFB\xFF\xBF", "+/+/"}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(base64_encode({reinterpret_cast<const std::uint8_t*>(in.data()), in.size()}), out);
}

// Reads big-endian, as PNG stores numbers. The caller must keep at+3 inside the vector.
std::uint32_t be32(const std::vector<std::uint8_t>& d, std::size_t at) {
    return (std::uint32_t{d[at]} << 24) | (std::uint32_t{d[at + 1]} << 16) | (std::uint32_t{d[at + 2]} << 8) | d[at + 3];
}

// Decodes our PNG with zlib alone (chunks, CRCs, filter 0 rows), so the check
// does not trust our own reader.
std::vector<std::uint8_t> decode_plain_png(const std::vector<std::uint8_t>& png, int& w, int& h) {
    const std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(std::equal(sig, sig + 8, png.begin()));
    std::size_t at = 8;
    std::vector<std::uint8_t> idat;
    bool end = false;
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so it needs 12 bytes
    // beyond its data and the next one starts 12+len further on.
    while (at + 12 <= png.size()) {
        const std::uint32_t len = be32(png, at);
        const std::string type(png.begin() + at + 4, png.begin() + at + 8);
        // The CRC covers the type and data but not the length field.
        const uLong crc = crc32(0, png.data() + at + 4, 4 + len);
        EXPECT_EQ(crc, be32(png, at + 8 + len)) << type;
        if (type == "IHDR") {
            // IHDR data holds width and height, then bit depth at +16, colour type at +17 and
            // interlace method at +20.
            w = static_cast<int>(be32(png, at + 8));
            h = static_cast<int>(be32(png, at + 12));
            EXPECT_EQ(png[at + 16], 8);  // bit depth
            EXPECT_EQ(png[at + 17], 6);  // RGBA
            EXPECT_EQ(png[at + 20], 0);  // not interlaced
        } else if (type == "IDAT") {
            // All IDAT data forms one zlib stream that may span chunks, so it is joined before
            // inflating.
            idat.insert(idat.end(), png.begin() + at + 8, png.begin() + at + 8 + len);
        } else if (type == "IEND") {
            end = true;
        }
        at += 12 + len;
    }
    EXPECT_TRUE(end);
    EXPECT_EQ(at, png.size());
    // Each row is one filter-type byte followed by w*4 RGBA bytes, and the inflated data must fill
    // exactly h such rows.
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(h) * (w * 4 + 1));
    uLongf raw_size = raw.size();
    EXPECT_EQ(uncompress(raw.data(), &raw_size, idat.data(), idat.size()), Z_OK);
    EXPECT_EQ(raw_size, raw.size());
    // Each row's filter undone as the PNG standard defines them.
    std::vector<std::uint8_t> pixels;
    const std::size_t stride = static_cast<std::size_t>(w) * 4;
    for (int y = 0; y < h; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * (stride + 1);
        const std::uint8_t filter = raw[row];
        EXPECT_LE(filter, 4);
        const std::size_t base = pixels.size();
        for (std::size_t x = 0; x < stride; ++x) {
            // a is the same byte one pixel left, b the byte above and c the byte above-left, with
            // zero outside the image. Paeth picks whichever of a, b, c lies nearest a+b-c, ties
            // going to a, then b.
            const int a = x >= 4 ? pixels[base + x - 4] : 0;
            const int b = y > 0 ? pixels[base - stride + x] : 0;
            const int c = y > 0 && x >= 4 ? pixels[base - stride + x - 4] : 0;
            const int p = a + b - c;
            const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            const int paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            const int predicted[] = {0, a, b, (a + b) / 2, paeth};
            // The uint8 cast wraps the sum, so filter 1 with raw 10 after a left byte of 250 gives
            // 4. The "% 5" keeps the table index in range even after the filter check has failed.
            pixels.push_back(static_cast<std::uint8_t>(raw[row + 1 + x] + predicted[filter % 5]));
        }
    }
    return pixels;
}

TEST(IconTail, PngHoldsExactlyThePixels) {
    // The odd 17x40 size and the (i*7919)>>3 pattern give uneven rows, so encoder filters other
    // than none would show up if undone wrongly.
    for (auto [w, h] : {std::pair{16, 16}, std::pair{32, 32}, std::pair{256, 256}, std::pair{17, 40}}) {
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
        for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>((i * 7919) >> 3);
        auto png = encode_png_rgba(w, h, rgba);
        ASSERT_TRUE(png);
        int dw = 0, dh = 0;
        EXPECT_EQ(decode_plain_png(*png, dw, dh), rgba);
        EXPECT_EQ(dw, w);
        EXPECT_EQ(dh, h);
    }
    // A 2x2 image needs 16 bytes; 15 must be refused.
    EXPECT_FALSE(encode_png_rgba(2, 2, std::vector<std::uint8_t>(15)));
}

// The URL must start with the shared prefix and contain no line break, so the Base64 text is not
// wrapped.
TEST(IconTail, DataUrlWrapsThePng) {
    std::vector<std::uint8_t> bgra(16 * 16 * 4, 0);
    bgra[0] = 255;  // one blue pixel without alpha
    auto url = bgra_to_data_url(16, 16, bgra);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->rfind(kPngDataUrlPrefix, 0), 0u);
    EXPECT_EQ(url->find_first_of("\r\n"), std::string::npos);
}

// The program is always double-quoted. Inside the quotes a quote, '$', '`' or backslash gets a
// backslash, and every backslash is then doubled again, so a quote becomes two backslashes and a
// quote. '%' becomes "%%".
TEST(Autostart, ExecValueRunsExactlyTheProgram) {
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/velkaro", "\"/usr/bin/velkaro\""},
        {"/opt/My Apps/velkaro", "\"/opt/My Apps/velkaro\""},
        {"/opt/a\"b$c`d", "\"/opt/a\\\\\"b\\\\$c\\\\`d\""},
        {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\""},
        {"/opt/100%/v", "\"/opt/100%%/v\""},
    };
    for (const auto& [program, value] : cases) EXPECT_EQ(desktop_exec_value(program), value) << program;
    // The header, the Type line and the Exec line must each stand on a line of their own.
    const std::string entry = autostart_desktop_entry("/usr/bin/velkaro");
    EXPECT_NE(entry.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(entry.find("\nType=Application\n"), std::string::npos);
    EXPECT_NE(entry.find("\nExec=\"/usr/bin/velkaro\"\n"), std::string::npos);
}

}  // namespace
}  // namespace velkaro
