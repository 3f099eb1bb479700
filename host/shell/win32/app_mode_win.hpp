#pragma once
// Whether the user chose the dark mode for apps (Settings > Personalization >
// Colors). The web view's page follows the same choice through
// prefers-color-scheme; the window and the view's default fill follow it
// here so that nothing white shows before the page has drawn.
#include <windows.h>

#include "host/shell/page_ground.hpp"

namespace velkaro {

inline bool system_apps_dark() {
    DWORD light = 1;
    DWORD size = sizeof light;
    const LSTATUS status =
        ::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                       L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
    // No value (older systems, a fresh profile) means the light default.
    return status == ERROR_SUCCESS && light == 0;
}

inline COLORREF ground_colorref(GroundColour ground) { return RGB(ground.red, ground.green, ground.blue); }

}  // namespace velkaro
