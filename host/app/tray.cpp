/*
 * Builds the three-item tray menu, looking labels up at call time so rebuilds follow the language.
 */
#include "host/app/tray.hpp"

#include "i18n/host/catalog.hpp"

namespace velkaro {

Result<TrayMenu> build_tray_menu(Shell& shell) {
    return shell.build_menu({
        {"show", localize("tray.show")},
        {"hide", localize("tray.hide")},
        {"quit", localize("tray.quit")},
    });
}

}  // namespace velkaro
