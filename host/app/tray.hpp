#pragma once
#include "host/core/result.hpp"
#include "host/shell/shell.hpp"

namespace velkaro {

// The tray menu in the current language: show, hide, quit.
Result<TrayMenu> build_tray_menu(Shell& shell);

}  // namespace velkaro
