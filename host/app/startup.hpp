#pragma once
#include "host/app/host_context.hpp"

namespace velkaro {

// The set-up step that runs once the main window exists: the host's language
// first, so that the tray menu is built in it, then the tray icon.
Status run_setup_step(HostContext& context);

// A second start of the program: the running instance brings its window back.
void on_second_start(HostContext& context);

// The folder of the state file changed and has been quiet for a moment (the
// shell watches it): the page hears {"event":"library","kind":"changed"} when
// the file now differs from the version it last loaded or saved, so its own
// saves and a file put back unchanged say nothing.
void on_library_folder_changed(HostContext& context);

}  // namespace velkaro
