/*
 * Names the user's interface language as a tag, falling back to the user's default locale name
 * when the UI language has none.
 */
#include "host/system/locale.hpp"

#include <windows.h>

#include "host/system/utf16_win.hpp"

namespace velkaro {

std::string system_locale_name() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    int count = ::LCIDToLocaleName(MAKELCID(::GetUserDefaultUILanguage(), SORT_DEFAULT), name,
                                   LOCALE_NAME_MAX_LENGTH, 0);
    // Failure answers 0; a count of 1 is the terminator alone.
    if (count <= 1) count = ::GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
    if (count < 2) return {};
    // Counts include the terminator, hence count - 1 characters.
    return wide_to_utf8({name, static_cast<std::size_t>(count - 1)});
}

}  // namespace velkaro
