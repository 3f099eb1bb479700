#pragma once
// The URL schemes the user allowed for good ("Always allow steam: links"),
// as settings.allowedSchemes keeps them. The rule lives with the state so
// that the file's readers refuse what the launch would never match.
#include <cstddef>
#include <string_view>

namespace velkaro {

// A user allows a handful; the bound keeps a crafted file cheap to check
// for duplicates.
inline constexpr std::size_t kMaxAllowedSchemes = 100;
// Real schemes are short ("com.epicgames.launcher"); a longer one is no
// scheme a program registers.
inline constexpr std::size_t kMaxSchemeLength = 64;

// A scheme in the form every comparison uses: a lower-case letter, then
// lower-case letters, digits, '+', '-' and '.'; two characters at least (a
// single letter is a drive), kMaxSchemeLength at most.
constexpr bool is_stored_scheme(std::string_view s) {
    if (s.size() < 2 || s.size() > kMaxSchemeLength) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const bool letter = c >= 'a' && c <= 'z';
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!letter && (i == 0 || !other)) return false;
    }
    return true;
}

}  // namespace velkaro
