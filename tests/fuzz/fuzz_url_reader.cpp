// The Internet shortcut reader and the address rules: any bytes give fields
// or a reason. What is read holds valid UTF-8 without a NUL, whichever code
// page or section (the wide one's UTF-7 included) it came in; an address the
// rule lets open always has a scheme; what reaches a handler holds only the
// characters a URL may hold raw, keeps its scheme and is encoded once only.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "host/shortcuts/url_shortcut.hpp"
#include "host/state/state_json.hpp"

namespace {

bool plain(const std::string& text) { return text.find('\0') == std::string::npos && velkaro::validate_utf8(text); }

bool url_text(const std::string& text) {
    static constexpr std::string_view kRaw =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~:/?#[]@!$&'()*+,;=";
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (kRaw.find(text[i]) != std::string_view::npos) continue;
        if (text[i] != '%' || i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            return false;
    }
    return true;
}

void check_handed_on(std::string_view text) {
    const auto encoded = velkaro::url_for_handler(text);
    if (!encoded) return;
    if (encoded->size() > velkaro::kMaxUrlLength || !url_text(*encoded)) std::abort();
    const auto scheme = velkaro::url_scheme(*encoded);
    if (!scheme || velkaro::url_for_handler(*encoded) != encoded) std::abort();
    for (const char* once : {"", "steam"}) {
        const auto consent = velkaro::scheme_consent(*scheme, {"steam"}, once, [](const std::string&) { return true; });
        if (consent == velkaro::SchemeConsent::Open && velkaro::scheme_refused_always(*scheme)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto wide = velkaro::read_wide_value(bytes); wide && !plain(*wide) && velkaro::validate_utf8(bytes))
        std::abort();
    check_handed_on(bytes);
    auto shortcut = velkaro::read_url_shortcut(std::span(data, size), velkaro::windows_1252_to_utf8);
    if (!shortcut) {
        if (shortcut.error().empty()) std::abort();
        return 0;
    }
    if (shortcut->url.empty() || !plain(shortcut->url) || !plain(shortcut->icon_file)) std::abort();
    for (bool registered : {false, true}) {
        const bool allowed =
            velkaro::url_launch_allowed(shortcut->url, [registered](const std::string&) { return registered; });
        if (allowed && !velkaro::url_scheme(shortcut->url)) std::abort();
    }
    check_handed_on(shortcut->url);
    (void)velkaro::shortcut_info_from_url("C:\\fuzz\\x.url", *shortcut);
    return 0;
}
