// Internet shortcuts: the INI reader, the scheme rule, and the import of a
// .url file through parse_shortcut.
#include <gtest/gtest.h>

#include "host/shortcuts/icon_pipeline.hpp"
#include "host/shortcuts/shortcut_service.hpp"
#include "host/shortcuts/url_shortcut.hpp"
#include "i18n/host/catalog.hpp"
#include "png_data_url.hpp"
#include "test_support.hpp"

namespace velkaro {
namespace {

// Hands the test text to read_url_shortcut as raw bytes, with windows_1252_to_utf8 as the
// converter. The code-page case below shows that converter applied to text that is not UTF-8.
// Every UrlReader test reads through this helper.
std::expected<UrlShortcut, std::string> read(std::string_view text) {
    return read_url_shortcut({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, windows_1252_to_utf8);
}

// Each case feeds one file and checks the three values the reader keeps. A missing IconFile comes
// back empty, and a missing IconIndex comes back as 0.
TEST(UrlReader, ReadsTheInternetShortcutSection) {
    struct Case {
        const char* what;
        std::string text;
        std::string url, icon;
        std::int32_t index;
    };
    // The cases, rule by rule. Section and key names match in any case, and values are trimmed. Of
    // repeated keys, the first wins. Keys count only inside [InternetShortcut]. An IconIndex such
    // as "7x" gives 0 rather than a refusal. Lines starting with ';' and lines without '=' are
    // skipped. A UTF-8 byte-order mark is dropped. Any other text goes through the converter byte
    // by byte, so E9 becomes C3 A9 and 80 becomes E2 82 AC.
    const Case cases[] = {
        {"as Windows writes it", "[{000214A0-0000-0000-C000-000000000046}]\r\nProp3=19,11\r\n[InternetShortcut]\r\nIDList=\r\n"
                                 "URL=steam://rungameid/570\r\nIconIndex=0\r\nIconFile=C:\\Games\\dota.ico\r\n",
         "steam://rungameid/570", "C:\\Games\\dota.ico", 0},
        {"names in any case, white space around", "[internetshortcut]\n  url =  https://a.example/  \nICONINDEX= -3 \n",
         "https://a.example/", "", -3},
        {"the first of repeated keys", "[InternetShortcut]\nURL=https://first/\nURL=https://second/\n", "https://first/", "", 0},
        {"keys of other sections ignored", "[Other]\nURL=https://other/\n[InternetShortcut]\nURL=https://mine/\n[Later]\nURL=x\n",
         "https://mine/", "", 0},
        {"a bad index counts as 0", "[InternetShortcut]\nURL=https://a/\nIconIndex=7x\n", "https://a/", "", 0},
        {"comments and stray lines", "; note\n[InternetShortcut]\nno equals sign\n;URL=https://no/\nURL=https://yes/\n",
         "https://yes/", "", 0},
        {"UTF-8 with its mark", "\xEF\xBB\xBF[InternetShortcut]\nURL=https://caf\xC3\xA9.example/\n",
         "https://caf\xC3\xA9.example/", "", 0},
        {"the code page when not UTF-8", "[InternetShortcut]\nURL=https://caf\xE9.example/\x80\n",
         "https://caf\xC3\xA9.example/\xE2\x82\xAC", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = read(c.text);
        // ASSERT leaves the whole test, so a refused case hides every case after it; the reader's
        // error is printed with the failure.
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->url, c.url);
        EXPECT_EQ(r->icon_file, c.icon);
        EXPECT_EQ(r->icon_index, c.index);
    }
}

TEST(UrlReader, RefusesWhatIsNoInternetShortcut) {
    // Refused here: nothing to read, a URL outside the section or blank after trimming, an
    // embedded NUL, and a file one header longer than kMaxUrlFileBytes. The NUL case passes an
    // explicit length so the string keeps the bytes after the NUL, where the char-pointer
    // constructor would stop.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"no section", "URL=https://a/\n"},
        {"no URL", "[InternetShortcut]\nIconIndex=1\n"},
        {"an empty URL", "[InternetShortcut]\nURL=   \n"},
        {"the URL in another section", "[Other]\nURL=https://a/\n[InternetShortcut]\n"},
        {"a NUL byte", std::string("[InternetShortcut]\nURL=https://a/\0evil", 36)},
        {"too large", "[InternetShortcut]\nURL=https://a/\n" + std::string(kMaxUrlFileBytes, ' ')},
    };
    // EXPECT rather than ASSERT, so every refusal is checked even when one of them fails.
    for (const auto& [what, text] : cases) EXPECT_FALSE(read(text)) << what;
}

// url_scheme lower-cases what it returns and accepts dots and a scheme not followed by "//". A
// one-letter prefix such as a drive letter gives no scheme, and so do a leading digit, an empty
// prefix, a space, or a path with no colon.
TEST(UrlReader, SchemesAndWhatMayBeOpened) {
    const std::pair<const char*, std::optional<std::string>> schemes[] = {
        {"https://a/", "https"}, {"HTTP://a/", "http"}, {"steam://run/1", "steam"},
        {"com.epicgames.launcher://apps/x", "com.epicgames.launcher"}, {"mailto:a@b", "mailto"},
        {"C:\\Windows\\notepad.exe", std::nullopt}, {"/usr/bin/x", std::nullopt}, {"1abc://x", std::nullopt},
        {"no scheme", std::nullopt}, {":x", std::nullopt}, {"a b://x", std::nullopt},
    };
    for (const auto& [url, scheme] : schemes) EXPECT_EQ(url_scheme(url), scheme) << url;

    // Registered here: steam, file, ms-msdt and search-ms, as on a real system.
    const SchemeTest registered = [](const std::string& s) {
        // Answers by name only, and says yes to schemes the launch rule must still refuse, so a
        // refusal below cannot come from a missing handler.
        return s == "steam" || s == "file" || s == "ms-msdt" || s == "search-ms" || s == "shell";
    };
    // http and https open even though the test does not register them. A registered scheme opens
    // unless it is one of those refused outright, in any letter case. An unregistered scheme, a
    // drive path and the empty text do not open.
    const std::pair<const char*, bool> allowed[] = {
        {"http://a/", true}, {"HTTPS://a/", true}, {"steam://rungameid/1", true},
        {"unknown-launcher://x", false}, {"file:///C:/Windows/System32/calc.exe", false},
        {"FILE://server/share/x.exe", false}, {"ms-msdt:/id PCWDiagnostic", false},
        {"search-ms:query=x", false}, {"shell:startup", false}, {"javascript:alert(1)", false},
        {"C:\\x.exe", false}, {"", false},
    };
    for (const auto& [url, ok] : allowed) EXPECT_EQ(url_launch_allowed(url, registered), ok) << url;
}

// The [InternetShortcut.W] section holds values in UTF-7. Where a value there decodes cleanly, it
// replaces the plain section's value key by key. Otherwise the plain value stands, with the '?'
// that the code page left.
TEST(UrlReader, TheWideSectionHoldsWhatTheCodePageCouldNot) {
    struct Case {
        const char* what;
        std::string text;
        std::string url, icon;
    };
    const std::string plain = "[InternetShortcut]\r\nURL=https://caf?.example/\r\nIconFile=C:\\Icons\\?.ico\r\n";
    // The plain IconFile survives wherever the wide section lacks that key. A shift ends at '-',
    // which is dropped, or at any character outside Base64, which is kept, like the '.' here; "+-"
    // is a plus. In "a+b" the shift holds one Base64 character, six bits, fewer than the 16 that a
    // UTF-16 unit needs.
    const Case cases[] = {
        {"UTF-7 as Windows writes it", plain + "[InternetShortcut.W]\r\nURL=https://caf+AOk-.example/\r\nIconFile=C:\\Icons\\+ZeU-.ico\r\n",
         "https://caf\xC3\xA9.example/", "C:\\Icons\\\xE6\x97\xA5.ico"},
        {"a plus spelt +-, a shift ended by a character that is no Base64",
         plain + "[InternetShortcut.W]\r\nURL=https://a.example/?q=1+-2&n=+AOkA6Q.\r\n", "https://a.example/?q=1+2&n=\xC3\xA9\xC3\xA9.",
         "C:\\Icons\\?.ico"},
        {"a surrogate pair", plain + "[InternetShortcut.W]\r\nURL=https://a.example/+2D3eAA-\r\n",
         "https://a.example/\xF0\x9F\x98\x80", "C:\\Icons\\?.ico"},
        {"the wide section first, names in any case", "[internetshortcut.w]\nurl=https://x/+AOk-\n" + plain,
         "https://x/\xC3\xA9", "C:\\Icons\\?.ico"},
        {"plain UTF-8 text", plain + "[InternetShortcut.W]\nURL=https://caf\xC3\xA9.example/\n",
         "https://caf\xC3\xA9.example/", "C:\\Icons\\?.ico"},
        // Not UTF-7: bits left over, a shift with nothing in it, a lone
        // surrogate, a NUL; the plain value stands.
        {"bits left over", plain + "[InternetShortcut.W]\nURL=https://a/?q=a+b\n", "https://caf?.example/", "C:\\Icons\\?.ico"},
        {"an empty shift", plain + "[InternetShortcut.W]\nURL=https://a/+.\n", "https://caf?.example/", "C:\\Icons\\?.ico"},
        {"a lone surrogate", plain + "[InternetShortcut.W]\nURL=https://a/+2D0-\n", "https://caf?.example/", "C:\\Icons\\?.ico"},
        {"a NUL", plain + "[InternetShortcut.W]\nURL=https://a/+AAA-\n", "https://caf?.example/", "C:\\Icons\\?.ico"},
        {"empty", plain + "[InternetShortcut.W]\nURL=\n", "https://caf?.example/", "C:\\Icons\\?.ico"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = read(c.text);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->url, c.url);
        EXPECT_EQ(r->icon_file, c.icon);
    }
    // Only a wide section is no Internet shortcut.
    EXPECT_FALSE(read("[InternetShortcut.W]\nURL=https://a/\n"));
}

TEST(UrlReader, ReadsAFileInUtf16) {
    // Encodes UTF-16 text the way a file would hold it. The byte-order mark comes first, FF FE for
    // little-endian or FE FF for big-endian, then each unit is split into its low and high byte in
    // that order.
    auto utf16 = [](std::u16string_view text, bool little) {
        std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
        for (char16_t u : text) {
            const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
            bytes += little ? std::string{lo, hi} : std::string{hi, lo};
        }
        return bytes;
    };
    // The character outside the Basic Multilingual Plane is two surrogate units in the u16string,
    // so the reader must join them into one four-byte UTF-8 sequence.
    const std::u16string text = u"[InternetShortcut]\r\nURL=https://caf\u00E9.example/\U0001F600\r\n";
    for (bool little : {true, false}) {
        auto r = read(utf16(text, little));
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->url, "https://caf\xC3\xA9.example/\xF0\x9F\x98\x80");
    }
    // An odd byte count leaves half a unit. The NUL is added as a one-unit string because a
    // literal read through its pointer would end the text there.
    const std::pair<const char*, std::string> refused[] = {
        {"an odd length", utf16(text, true) + "x"},
        {"a lone surrogate", utf16(u"[InternetShortcut]\r\nURL=https://a/\xD800\r\n", true)},
        {"a NUL", utf16(u"[InternetShortcut]\r\nURL=https://a/" + std::u16string(1, u'\0') + u"x\r\n", true)},
    };
    for (const auto& [what, bytes] : refused) EXPECT_FALSE(read(bytes)) << what;
}

TEST(UrlForHandler, EncodesWhatAUrlMayNotHoldRaw) {
    // Kept as they are: letters, digits, the reserved and unreserved punctuation of the last case
    // but one, and escapes that are already valid. Everything else is escaped byte by byte in
    // upper-case hex, so a UTF-8 character of two to four bytes gives as many escapes. In "%%41"
    // the first '%' is followed by "%4", which is not a hex pair, so it becomes %25, while %41
    // stays.
    const std::pair<std::string, std::string> cases[] = {
        // The injection: a quote and spaces would end the handler's "%1".
        {"someapp:x\" --flag \"y", "someapp:x%22%20--flag%20%22y"},
        {"steam://rungameid/570", "steam://rungameid/570"},
        {"https://a.example/p?q=1&r=a+b#frag", "https://a.example/p?q=1&r=a+b#frag"},
        {"mailto:a@b.example?subject=Hi%20there", "mailto:a@b.example?subject=Hi%20there"},
        // Escapes already there stay, in either case; a '%' that starts
        // none is encoded itself.
        {"https://a/%2F%2f%C3%A9", "https://a/%2F%2f%C3%A9"},
        {"https://a/100%", "https://a/100%25"},
        {"https://a/%zz%4", "https://a/%25zz%254"},
        {"https://a/%%41", "https://a/%25%41"},
        {"https://caf\xC3\xA9.example/\xE6\x97\xA5?\xF0\x9F\x98\x80", "https://caf%C3%A9.example/%E6%97%A5?%F0%9F%98%80"},
        {"x-app:a\tb\nc\rd\x7F", "x-app:a%09b%0Ac%0Dd%7F"},
        {"x-app:<>\\^`{|}", "x-app:%3C%3E%5C%5E%60%7B%7C%7D"},
        {"x-app:-._~:/?#[]@!$&'()*+,;=", "x-app:-._~:/?#[]@!$&'()*+,;="},
        // What surrounds it is dropped, as browsers drop it.
        {"https://a/ b \t\r\n", "https://a/%20b"},
    };
    for (const auto& [url, encoded] : cases) {
        EXPECT_EQ(url_for_handler(url), encoded) << url;
        // Encoding twice changes nothing: no escape is encoded again.
        EXPECT_EQ(url_for_handler(encoded), encoded) << encoded;
    }
    const std::string longest = "https://a/" + std::string(kMaxUrlLength - 10, 'a');
    EXPECT_EQ(url_for_handler(longest), longest);
    // Whitespace-only input trims to empty. The quote case counts the length after encoding: each
    // quote grows to three characters, so the encoded text passes the limit although the raw text
    // is about a third of it.
    const std::pair<const char*, std::string> refused[] = {
        {"no scheme", "www.example.com/a b"},
        {"a drive", "C:\\Games\\x.exe"},
        {"empty", ""},
        {"only spaces", "  \t"},
        {"too long once encoded", "https://a/" + std::string(kMaxUrlLength / 3, '"')},
        {"too long", longest + "a"},
    };
    for (const auto& [what, url] : refused) EXPECT_EQ(url_for_handler(url), std::nullopt) << what;
}

// scheme_consent takes the scheme, the list allowed for good, the one scheme allowed once, and the
// registration test. http, https and mailto open at once. A registered scheme asks unless one of
// the two lists names it. An unregistered scheme has no handler, whatever the lists say. The
// refused set, the empty scheme and a one-letter scheme are refused, whatever the lists and the
// registration say.
TEST(SchemeConsent, WebAndMailOpenAtOnceOthersOnceAllowedTheFloorNever) {
    const SchemeTest registered = [](const std::string& s) {
        return s == "steam" || s == "com.epicgames.launcher" || s == "file" || s == "ms-msdt" || s == "shell" ||
               s == "javascript" || s == "search-ms";
    };
    // The list names one unregistered scheme and three refused ones, showing that being allowed
    // lifts neither kind.
    const std::vector<std::string> allowed = {"com.epicgames.launcher", "battlenet", "file", "ms-msdt", "shell"};
    using C = SchemeConsent;
    struct Case {
        const char* scheme;
        const char* once;
        C consent;
    };
    const Case cases[] = {
        {"http", "", C::Open}, {"https", "", C::Open}, {"mailto", "", C::Open},  // registered or not
        {"steam", "", C::Ask}, {"steam", "steam", C::Open}, {"steam", "battlenet", C::Ask},
        {"com.epicgames.launcher", "", C::Open},
        {"battlenet", "", C::NoHandler}, {"battlenet", "battlenet", C::NoHandler}, {"unknown-app", "", C::NoHandler},
        // Refused whatever was allowed, for good or for once.
        {"file", "file", C::Refused}, {"ms-msdt", "ms-msdt", C::Refused}, {"shell", "", C::Refused},
        {"javascript", "javascript", C::Refused}, {"search-ms", "search-ms", C::Refused},
        {"vbscript", "", C::Refused},
        // No scheme a program registers.
        {"", "", C::Refused}, {"x", "x", C::Refused},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scheme_consent(c.scheme, allowed, c.once, registered), c.consent) << c.scheme << " once " << c.once;
    // A 65-character scheme is refused even though it is registered, allowed for good and allowed
    // once.
    const std::string long_scheme(65, 's');
    EXPECT_EQ(scheme_consent(long_scheme, {long_scheme}, long_scheme, [](const std::string&) { return true; }),
              C::Refused);
}

// parse_shortcut turns a .url file into an entry. The file name without its extension becomes the
// name and the URL becomes the target. Arguments and working directory stay empty, and the named
// icon file is rendered into a PNG data URL kIconRenderSize wide.
TEST(UrlImport, ADroppedInternetShortcutBecomesAnEntry) {
    test::TempDir dir;
    const std::string icon = test::data_path("icons/ship.ico");
    test::write_text(dir.file("My Game.url"), "[InternetShortcut]\r\nURL=https://game.example/play\r\nIconFile=" +
                                                  icon + "\r\nIconIndex=0\r\n");
    test::write_text(dir.file("Plain.url"), "[InternetShortcut]\nURL=https://plain.example/\n");
    test::write_text(dir.file("Disguised.url"), "[InternetShortcut]\nURL=file:///usr/bin/xterm\n");
    test::write_text(dir.file("Broken.url"), "[InternetShortcut]\n");

    auto game = parse_shortcut(dir.file("My Game.url"));
    ASSERT_TRUE(game) << game.error();
    EXPECT_EQ(game->name, "My Game");
    EXPECT_EQ(game->originalShortcutPath, dir.file("My Game.url"));
    EXPECT_EQ(game->targetPath, "https://game.example/play");
    EXPECT_EQ(game->arguments, "");
    EXPECT_EQ(game->workingDirectory, "");
    EXPECT_EQ(game->iconPath, icon);
    auto png = test::png_of_data_url(game->iconDataUrl);
    ASSERT_TRUE(png) << png.error();
    EXPECT_EQ(png->width, kIconRenderSize);

    // No icon named: no icon (the tile shows its letter), and the address is
    // never taken for a file.
    auto plain = parse_shortcut(dir.file("Plain.url"));
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_EQ(plain->iconPath, "");
    EXPECT_EQ(plain->iconDataUrl, "");

    // A file: URL makes parse_shortcut fail, naming the scheme in the localized message, instead
    // of giving an entry.
    auto disguised = parse_shortcut(dir.file("Disguised.url"));
    ASSERT_FALSE(disguised);
    EXPECT_EQ(disguised.error(), localize_with("err.url_scheme", "file"));
    auto broken = parse_shortcut(dir.file("Broken.url"));
    ASSERT_FALSE(broken);
    // The reader's own message is passed into the err.read_shortcut text.
    EXPECT_EQ(broken.error(), localize_with("err.read_shortcut", "no URL in the [InternetShortcut] section"));
}

TEST(UrlImport, ARefusalQuotesTheAddressOnlyInPart) {
    test::TempDir dir;
    const std::string long_scheme = std::string(3000, 's');
    const std::string no_scheme = "www." + std::string(3000, 'w') + ".example";
    test::write_text(dir.file("Scheme.url"), "[InternetShortcut]\nURL=" + long_scheme + "://x\n");
    test::write_text(dir.file("Bare.url"), "[InternetShortcut]\nURL=" + no_scheme + "\n");
    const std::pair<const char*, std::string> cases[] = {
        {"Scheme.url", localize_with("err.url_scheme", std::string(40, 's') + "\u2026")},
        {"Bare.url", localize_with("err.url_scheme", "www." + std::string(36, 'w') + "\u2026")},
    };
    for (const auto& [file, expected] : cases) {
        auto refused = parse_shortcut(dir.file(file));
        ASSERT_FALSE(refused) << file;
        EXPECT_EQ(refused.error(), expected) << file;
    }
}

}  // namespace
}  // namespace velkaro
