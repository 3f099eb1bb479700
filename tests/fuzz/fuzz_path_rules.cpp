// The rules on shortcut paths: any two texts (split at the first NUL) are
// judged without a fault, and a path is always the same path as itself.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/shortcuts/path_rules.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const auto cut = all.find('\0');
    const std::string_view a = all.substr(0, cut);
    const std::string_view b = cut == std::string_view::npos ? std::string_view() : all.substr(cut + 1);
    (void)velkaro::has_lnk_extension(a);
    (void)velkaro::shortcut_display_name(a);
    if (!velkaro::same_shortcut_path(a, a)) std::abort();
    if (velkaro::same_shortcut_path(a, b) != velkaro::same_shortcut_path(b, a)) std::abort();
    return 0;
}
