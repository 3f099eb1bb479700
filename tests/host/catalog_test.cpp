/*
 * Tests the message catalog and language selection: each entry's texts across languages, the
 * reference English texts, how localize and localize_with fall back and fill the "{0}"
 * placeholder, and how normalize_language maps locale tags onto supported codes.
 * normalize_language sets a process-wide current language that localize reads. Tests that switch
 * language rely on the fixture resetting it to en-US afterwards.
 */
#include <gtest/gtest.h>

#include "i18n/host/catalog.hpp"

namespace velkaro {
namespace {

class CatalogTest : public ::testing::Test {
protected:
    // Resets the shared current language after each test, so a test that switches to, say, ru-RU
    // still leaves later tests reading English.
    void TearDown() override { normalize_language("en-US"); }
};

TEST_F(CatalogTest, EveryEntryHasTextInEveryLanguageAndThePlaceholderInAllOrNone) {
    // Pins the entry count, so adding or removing a catalog entry must also update this test.
    ASSERT_EQ(catalog_size(), 42u);
    for (std::size_t i = 0; i < catalog_size(); ++i) {
        // The fallback language's text decides whether an entry takes a detail, and every other
        // language must agree with it.
        const bool en_has = catalog_text(i, kFallbackLanguage).find("{0}") != std::string_view::npos;
        for (std::size_t lang = 0; lang < kLanguageCount; ++lang) {
            std::string_view text = catalog_text(i, lang);
            // Names the entry and the language in any failure, because the loops alone would not
            // show which text broke.
            SCOPED_TRACE(std::string(catalog_key(i)) + " in " + std::string(kLanguageCodes[lang]));
            EXPECT_FALSE(text.empty());
            const auto first = text.find("{0}");
            EXPECT_EQ(first != std::string_view::npos, en_has);
            if (first != std::string_view::npos) {
                // Searching again from one past the first match finds a second placeholder. With
                // "{0}" at offset 10, the search starts at 11, so a text holding it twice fails.
                EXPECT_EQ(text.find("{0}", first + 1), std::string_view::npos);
            }
        }
    }
}

TEST_F(CatalogTest, ReferenceTextsInEnglish) {
    const std::pair<const char*, const char*> cases[] = {
        {"tray.show", "Show window"},
        {"tray.hide", "Hide to tray"},
        {"tray.quit", "Exit"},
        {"tray.tooltip_portable", "Velkaro (portable)"},
        {"group.common", "Favorites"},
        {"group.ungrouped", "Ungrouped"},
        {"err.read_config", "Failed to read settings: {0}"},
        {"err.config_format", "Settings file is invalid: {0}"},
        {"err.save_config", "Failed to save settings: {0}"},
        {"err.app_data", "Cannot access the app data folder: {0}"},
        {"err.lnk_only", "Only Windows shortcuts (.lnk) and Internet shortcuts (.url) are supported"},
        {"err.delete_path_mismatch", "The path to delete does not match the shortcut path recorded at import"},
        {"msg.shortcut_gone", "The original shortcut no longer exists"},
        {"err.is_dir", "Folders cannot be deleted"},
        {"msg.shortcut_deleted", "Desktop shortcut deleted"},
        {"msg.delete_denied", "Permission denied: the shortcut could not be deleted"},
        {"msg.delete_failed", "Could not delete it; please delete it manually later: {0}"},
        {"err.record_missing", "Shortcut entry not found"},
        {"err.window_missing", "Main window not found"},
        {"err.window_op", "Window operation failed: {0}"},
        {"err.read_shortcut", "Failed to read the shortcut: {0}"},
        {"err.icon", "Could not extract the icon; the icon resource may be missing or unreadable"},
        {"err.target_missing", "The target app was not found; it may have been moved or uninstalled"},
        {"warn.workdir_missing", "Working folder not found; launched without it"},
        {"err.launch_failed", "Launch failed; it may need administrator rights or the arguments are wrong"},
        {"err.open_folder", "Could not open the file location: {0}"},
        {"err.startup", "Could not change the startup setting: {0}"},
        {"err.startup_disabled_by_user",
         "Startup is turned off in Windows. Turn Velkaro back on in Settings > Apps > Startup"},
        {"err.startup_policy", "Startup is disabled by system policy"},
        {"err.startup_registry", "Could not enable startup; registry write access may be denied"},
        {"err.page_stopped", "Velkaro's page stopped working. Try again?"},
        {"err.page_failed", "Velkaro's page could not be started: {0}. Try again?"},
    };
    // Set explicitly so that the expected English does not depend on what ran earlier.
    normalize_language("en-US");
    for (auto [key, text] : cases) EXPECT_EQ(localize(key), text) << key;
}

TEST_F(CatalogTest, TheProductIsNamedVelkaroInEveryLanguage) {
    for (std::size_t lang = 0; lang < kLanguageCount; ++lang) {
        normalize_language(kLanguageCodes[lang]);
        // Each translation of the startup-disabled message must keep the product name
        // untranslated.
        EXPECT_NE(localize("err.startup_disabled_by_user").find("Velkaro"), std::string::npos)
            << kLanguageCodes[lang];
    }
}

TEST_F(CatalogTest, LookupFallbacksAndPlaceholders) {
    // An unknown key comes back unchanged, and a detail given for it is dropped rather than
    // appended.
    EXPECT_EQ(localize("no.such.key"), "no.such.key");
    EXPECT_EQ(localize_with("no.such.key", "x"), "no.such.key");

    normalize_language("en-US");
    EXPECT_EQ(localize_with("err.window_op", "no monitor"), "Window operation failed: no monitor");
    // A text without a placeholder ignores the detail, so the result equals the plain lookup.
    EXPECT_EQ(localize_with("err.icon", "anything"), localize("err.icon"));
    // A detail holding the placeholder is inserted as it is, not expanded again.
    EXPECT_EQ(localize_with("err.window_op", "{0}{0}"), "Window operation failed: {0}{0}");

    // Switching language changes the template, while the detail is still inserted verbatim.
    normalize_language("ru-RU");
    EXPECT_EQ(localize_with("err.window_op", "no monitor"), "Ошибка операции с окном: no monitor");
    EXPECT_EQ(localize("tray.quit"), "Выход");
}

TEST_F(CatalogTest, NormalizeLanguage) {
    // Tags are matched ignoring case, with '_' read as '-' and surrounding spaces trimmed,
    // including ideographic and no-break spaces. Regional or script variants map to the nearest
    // supported code. Empty, unknown, malformed and invalid-byte tags become en-US.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"de_AT", "de-DE"},        {"pt-PT", "pt-BR"},      {"en-GB", "en-US"},       {"zh-Hant-HK", "zh-TW"},
        {"zh-Hans-HK", "zh-TW"},   {"zh-SG", "zh-CN"},      {"system", "en-US"},      {"ZH_tw", "zh-TW"},
        {"  ja  ", "ja-JP"},       {"", "en-US"},           {"xx", "en-US"},          {"zh", "zh-CN"},
        {"\u3000ko-KR\u00a0", "ko-KR"}, {"zh-MO", "zh-TW"}, {"FR", "fr-FR"},          {"es-419", "es-ES"},
        {"-de", "en-US"},          {"\xff", "en-US"},
    };
    for (auto [tag, code] : cases) {
        EXPECT_EQ(normalize_language(tag), code) << "tag: " << tag;
        // The returned code is also the one made current.
        EXPECT_EQ(current_language_code(), code);
    }
}

TEST_F(CatalogTest, TheLanguageSelectsTheTexts) {
    normalize_language("fr-FR");
    // Each switch takes effect for the very next lookup.
    EXPECT_EQ(localize("tray.show"), "Afficher la fenêtre");
    normalize_language("zh-TW");
    EXPECT_EQ(localize("group.ungrouped"), "未分組");
}

}  // namespace
}  // namespace velkaro
