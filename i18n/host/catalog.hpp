#pragma once
// The host message catalogue: every text the host produces itself.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace velkaro {

inline constexpr std::size_t kLanguageCount = 10;
inline constexpr std::size_t kFallbackLanguage = 2;  // en-US
inline constexpr std::array<std::string_view, kLanguageCount> kLanguageCodes = {
    "zh-CN", "zh-TW", "en-US", "ja-JP", "ko-KR", "de-DE", "fr-FR", "es-ES", "pt-BR", "ru-RU"};

// Text of key in the current language; the en-US text when that is empty;
// the key itself when the catalogue lacks it. Never fails.
std::string localize(std::string_view key);
// localize(key) with every "{0}" replaced by detail, left to right, once.
std::string localize_with(std::string_view key, std::string_view detail);

// Maps any language tag to one of the ten codes, makes it current, returns it.
std::string normalize_language(std::string_view tag);

std::size_t current_language();
std::string_view current_language_code();

// Number of entries and their keys, for tests that walk the whole catalogue.
std::size_t catalog_size();
std::string_view catalog_key(std::size_t index);
std::string_view catalog_text(std::size_t index, std::size_t language);

}  // namespace velkaro
