// The Internet shortcut reader and the address rule: any bytes give fields
// or a reason. What is read holds valid UTF-8 without a NUL, whichever code
// page it came in, and an address the rule lets open always has a scheme.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "host/shortcuts/url_shortcut.hpp"
#include "host/state/state_json.hpp"

namespace {

bool plain(const std::string& text) { return text.find('\0') == std::string::npos && velkaro::validate_utf8(text); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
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
    (void)velkaro::shortcut_info_from_url("C:\\fuzz\\x.url", *shortcut);
    return 0;
}
