#pragma once
#include "host/app/host_context.hpp"

namespace velkaro {

// The set-up step that runs once the main window exists: the host's language
// first, so that the tray menu is built in it, then the tray icon.
Status run_setup_step(HostContext& context);

// A second start of the program: the running instance brings its window back.
void on_second_start(HostContext& context);

}  // namespace velkaro
