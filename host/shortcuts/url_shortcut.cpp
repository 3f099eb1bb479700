#include "host/shortcuts/url_shortcut.hpp"

#include <algorithm>
#include <array>

#include "host/shortcuts/icon_source.hpp"
#include "host/shortcuts/link_fields.hpp"
#include "host/shortcuts/lnk_reader.hpp"
#include "host/shortcuts/path_rules.hpp"
#include "host/state/state_json.hpp"

namespace velkaro {
namespace {

// Schemes that reach local files, scripts or system tools whatever their
// handler: refused even when registered.
constexpr std::array<std::string_view, 22> kRefusedSchemes = {
    "file",       "shell",         "javascript", "vbscript",      "data",           "about",
    "res",        "mk",            "its",        "ms-its",        "mhtml",          "hcp",
    "ms-msdt",    "search-ms",     "search",     "ms-officecmd",  "ms-cxh",         "ms-cxh-full",
    "ldap",       "ms-appinstaller", "jar",      "vnd.ms.radio",
};

}  // namespace

std::string windows_1252_to_utf8(std::string_view bytes) {
    return utf16_to_utf8(
        decode_windows_1252({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}));
}

std::expected<UrlShortcut, std::string> read_url_shortcut(std::span<const std::uint8_t> data,
                                                          const CodePageDecoder& code_page) {
    if (data.size() > kMaxUrlFileBytes) return std::unexpected(std::string("file too large for an Internet shortcut"));
    std::string_view raw(reinterpret_cast<const char*>(data.data()), data.size());
    if (raw.find('\0') != std::string_view::npos)
        return std::unexpected(std::string("NUL byte in an Internet shortcut"));
    if (raw.starts_with("\xEF\xBB\xBF")) raw.remove_prefix(3);
    const std::string text = validate_utf8(raw) ? std::string(raw) : code_page(raw);

    UrlShortcut out;
    bool in_section = false, seen_section = false, seen_url = false, seen_icon = false, seen_index = false;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string_view line = trim_white_space(std::string_view(text).substr(at, end - at));
        at = end + 1;
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            const std::string_view name = close == std::string_view::npos ? line.substr(1) : line.substr(1, close - 1);
            in_section = equal_ascii_folded(trim_white_space(name), "InternetShortcut");
            seen_section = seen_section || in_section;
            continue;
        }
        if (!in_section) continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = trim_white_space(line.substr(0, eq));
        const std::string_view value = trim_white_space(line.substr(eq + 1));
        if (equal_ascii_folded(key, "URL") && !seen_url) {
            seen_url = true;
            out.url = std::string(value);
        } else if (equal_ascii_folded(key, "IconFile") && !seen_icon) {
            seen_icon = true;
            out.icon_file = std::string(value);
        } else if (equal_ascii_folded(key, "IconIndex") && !seen_index) {
            seen_index = true;
            out.icon_index = parse_icon_index(value).value_or(0);
        }
    }
    if (!seen_section) return std::unexpected(std::string("no [InternetShortcut] section"));
    if (out.url.empty()) return std::unexpected(std::string("no URL in the [InternetShortcut] section"));
    return out;
}

std::optional<std::string> url_scheme(std::string_view url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon < 2) return std::nullopt;
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = url[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!letter && (i == 0 || !other)) return std::nullopt;
        scheme.push_back(ascii_lower(c));
    }
    return scheme;
}

bool url_launch_allowed(std::string_view url, const SchemeTest& registered) {
    const auto scheme = url_scheme(url);
    if (!scheme) return false;
    if (*scheme == "http" || *scheme == "https") return true;
    if (std::find(kRefusedSchemes.begin(), kRefusedSchemes.end(), *scheme) != kRefusedSchemes.end()) return false;
    return registered(*scheme);
}

ShortcutInfo shortcut_info_from_url(std::string_view path, const UrlShortcut& shortcut) {
    ShortcutInfo info;
    info.name = shortcut_display_name(path);
    info.originalShortcutPath = std::string(path);
    info.targetPath = shortcut.url;
    info.iconPath = shortcut.icon_file;
    info.iconIndex = shortcut.icon_index;
    info.showCommand = show_command_text(1);
    return info;
}

}  // namespace velkaro
