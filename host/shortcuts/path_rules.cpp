#include "host/shortcuts/path_rules.hpp"

#include <vector>

namespace velkaro {
namespace {

bool is_sep(char c) { return c == '/' || c == '\\'; }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The last component that names something: trailing separators and "."
// components are skipped. Empty when there is none.
std::string_view last_component(std::string_view path) {
    std::size_t end = path.size();
    for (;;) {
        while (end > 0 && is_sep(path[end - 1])) --end;
        std::size_t begin = end;
        while (begin > 0 && !is_sep(path[begin - 1])) --begin;
        std::string_view comp = path.substr(begin, end - begin);
        if (comp == "." && begin > 0) {
            end = begin;
            continue;
        }
        if (comp == ".") return {};
        return comp;
    }
}

// Position of the dot that starts the extension, or npos.
std::size_t extension_dot(std::string_view name) {
    if (name.empty() || name == "..") return std::string_view::npos;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::string_view::npos;
    return dot;
}

struct SplitPath {
    std::string prefix;  // normalised prefix ("C:", "\\?\C:", "\\server\share", ...)
    bool root = false;
    std::vector<std::string_view> parts;
    bool operator==(const SplitPath&) const = default;
};

SplitPath split(std::string_view p) {
    SplitPath out;
    std::size_t i = 0;
    bool verbatim = false;
    if (p.size() >= 4 && p[0] == '\\' && p[1] == '\\' && (p[2] == '?' || p[2] == '.') && p[3] == '\\') {
        // Extended-length and device forms: only \ separates after them, and
        // they never equal the plain form of the same path.
        verbatim = p[2] == '?';
        out.prefix = p.substr(0, 4);
        i = 4;
        if (p.size() >= i + 2 && p[i + 1] == ':' &&
            ((p[i] >= 'A' && p[i] <= 'Z') || (p[i] >= 'a' && p[i] <= 'z'))) {
            out.prefix += ascii_upper(p[i]);
            out.prefix += ':';
            i += 2;
        }
    } else if (p.size() >= 2 && is_sep(p[0]) && is_sep(p[1])) {
        // UNC: \\server\share is the prefix, compared as written.
        i = 2;
        out.prefix = "\\\\";
        for (int piece = 0; piece < 2; ++piece) {
            const std::size_t start = i;
            while (i < p.size() && !is_sep(p[i])) ++i;
            if (piece == 1) out.prefix += '\\';
            out.prefix.append(p.substr(start, i - start));
            if (piece == 0 && i < p.size()) ++i;
        }
    } else if (p.size() >= 2 && p[1] == ':' &&
               ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) {
        out.prefix = std::string(1, ascii_upper(p[0])) + ":";
        i = 2;
    }
    auto sep = [verbatim](char c) { return verbatim ? c == '\\' : is_sep(c); };
    if (i < p.size() && sep(p[i])) out.root = true;
    bool first = true;
    while (i < p.size()) {
        while (i < p.size() && sep(p[i])) ++i;
        const std::size_t start = i;
        while (i < p.size() && !sep(p[i])) ++i;
        if (i == start) break;
        std::string_view comp = p.substr(start, i - start);
        // A leading "." of a relative path is kept: ./a and a differ.
        if (comp == "." && !verbatim && !(first && !out.root)) {
            first = false;
            continue;
        }
        first = false;
        out.parts.push_back(comp);
    }
    return out;
}

}  // namespace

bool has_extension(std::string_view path, std::string_view lower_extension) {
    const std::string_view name = last_component(path);
    const std::size_t dot = extension_dot(name);
    if (dot == std::string_view::npos) return false;
    const std::string_view ext = name.substr(dot + 1);
    if (ext.size() != lower_extension.size()) return false;
    for (std::size_t i = 0; i < ext.size(); ++i)
        if (ascii_lower(ext[i]) != lower_extension[i]) return false;
    return true;
}

bool has_lnk_extension(std::string_view path) { return has_extension(path, "lnk"); }

bool has_url_extension(std::string_view path) { return has_extension(path, "url"); }

bool has_desktop_entry_extension(std::string_view path) { return has_extension(path, "desktop"); }

bool is_network_path_text(std::string_view p) {
    if (p.size() >= 2 && is_sep(p[0]) && is_sep(p[1])) return true;
    if (p.size() >= 4 && is_sep(p[0]) && p[1] == '?' && p[2] == '?' && is_sep(p[3])) return true;
    // A scheme: a letter, then letters, digits, '+', '-' or '.', then ':'.
    // One letter before the colon is a drive.
    const std::size_t colon = p.find(':');
    if (colon == std::string_view::npos || colon < 2) return false;
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!letter(p[0])) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const char c = p[i];
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

bool same_shortcut_path(std::string_view a, std::string_view b) { return split(a) == split(b); }

std::string shortcut_display_name(std::string_view path) {
    const std::string_view name = last_component(path);
    const std::size_t dot = extension_dot(name);
    return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

}  // namespace velkaro
