#include "host/shortcuts/icon_source.hpp"

#include <limits>

#include "host/shortcuts/path_rules.hpp"
#include "host/system/environment.hpp"
#include "host/system/files.hpp"

namespace velkaro {
namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Length of the UTF-8 sequence at the start / end of s when it is white space.
std::size_t white_prefix(std::string_view s) {
    if (s.empty()) return 0;
    const auto c0 = static_cast<unsigned char>(s[0]);
    if (c0 < 0x80) return is_white_space(c0) ? 1 : 0;
    std::size_t len = (c0 & 0xE0) == 0xC0 ? 2 : (c0 & 0xF0) == 0xE0 ? 3 : (c0 & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || len > s.size()) return 0;
    char32_t cp = c0 & (0x7F >> len);
    for (std::size_t i = 1; i < len; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    return is_white_space(cp) ? len : 0;
}
std::size_t white_suffix(std::string_view s) {
    std::size_t start = s.size();
    while (start > 0 && s.size() - start < 4 && (static_cast<unsigned char>(s[start - 1]) & 0xC0) == 0x80) --start;
    if (start == 0) return 0;
    --start;
    const std::size_t len = white_prefix(s.substr(start));
    return start + len == s.size() ? len : 0;
}


// A shortcut's name ends as the system reads it: Windows drops trailing
// dots and spaces, so "x.url." opens x.url.
bool names_shortcut_file(std::string_view path) {
    while (!path.empty() && (path.back() == '.' || path.back() == ' ')) path.remove_suffix(1);
    for (std::string_view ext : {"lnk", "url", "pif", "scf", "website", "library-ms", "searchconnector-ms"})
        if (has_extension(path, ext)) return true;
    return false;
}

}  // namespace

bool icon_path_allowed(const std::string& path) {
    return !is_network_path_text(path) && !names_shortcut_file(path) && !on_network_drive(path);
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ascii_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

std::string_view trim_white_space(std::string_view s) {
    while (std::size_t n = white_prefix(s)) s.remove_prefix(n);
    while (std::size_t n = white_suffix(s)) s.remove_suffix(n);
    return s;
}

std::string expand_env_vars(std::string_view text, const EnvLookup& lookup) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find('%', i);
        if (open == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, open - i));
        const std::size_t close = text.find('%', open + 1);
        if (close == std::string_view::npos) {
            out.push_back('%');
            i = open + 1;
            continue;
        }
        const std::string_view name = text.substr(open + 1, close - open - 1);
        if (name.empty()) {
            out.append("%%");
        } else if (auto value = lookup(name)) {
            out.append(*value);
        } else {
            out.push_back('%');
            out.append(name);
            out.push_back('%');
        }
        i = close + 1;
    }
    return out;
}

std::string expand_env_vars(std::string_view text) {
    return expand_env_vars(text, [](std::string_view name) { return environment_variable(name); });
}

std::string trim_icon_text(std::string_view text) {
    std::string_view s = trim_white_space(text);
    while (!s.empty() && s.front() == '"') s.remove_prefix(1);
    while (!s.empty() && s.back() == '"') s.remove_suffix(1);
    return std::string(s);
}

std::optional<std::int32_t> parse_icon_index(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::optional<IconCandidate> resolve_icon_source(std::string_view text, std::int32_t index,
                                                 const EnvLookup& lookup, const FileTest& is_file) {
    const std::string trimmed = trim_icon_text(text);
    if (trimmed.empty()) return std::nullopt;
    const std::string expanded = expand_env_vars(trimmed, lookup);
    // Tested after the expansion, which may put a share in front.
    const auto usable = [&is_file](const std::string& path) { return !is_network_path_text(path) && is_file(path); };
    if (usable(expanded)) return IconCandidate{expanded, index};
    const std::size_t comma = expanded.rfind(',');
    if (comma == std::string::npos) return std::nullopt;
    const auto number = parse_icon_index(trim_white_space(std::string_view(expanded).substr(comma + 1)));
    if (!number) return std::nullopt;
    const std::string front = trim_icon_text(std::string_view(expanded).substr(0, comma));
    if (front.empty() || !usable(front)) return std::nullopt;
    return IconCandidate{front, *number};
}

std::vector<IconCandidate> icon_candidates(std::string_view icon_path, std::string_view target_path,
                                           std::int32_t icon_index, const EnvLookup& lookup,
                                           const FileTest& is_file) {
    std::vector<IconCandidate> list;
    auto add = [&list](std::optional<IconCandidate> c) {
        if (!c) return;
        for (const auto& have : list)
            if (have.index == c->index && equal_ascii_folded(have.path, c->path)) return;
        list.push_back(std::move(*c));
    };
    add(resolve_icon_source(icon_path, icon_index, lookup, is_file));
    add(resolve_icon_source(target_path, 0, lookup, is_file));
    return list;
}

std::vector<IconCandidate> icon_candidates(std::string_view icon_path, std::string_view target_path,
                                           std::int32_t icon_index) {
    return icon_candidates(
        icon_path, target_path, icon_index, [](std::string_view name) { return environment_variable(name); },
        [](const std::string& path) {
            if (!icon_path_allowed(path)) return false;
            auto kind = entry_kind(path);
            return kind && *kind == EntryKind::File;
        });
}

}  // namespace velkaro
