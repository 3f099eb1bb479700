#include "host/app/startup.hpp"

#include "host/app/language.hpp"
#include "host/window/docking.hpp"
#include "host/window/tray_icon.hpp"

namespace velkaro {

Status run_setup_step(HostContext& context) {
    // What saves of an ended process left behind. Failing to tidy up is no
    // reason not to start.
    (void)context.store.remove_stale_temporaries();
    // The language first: the tray menu is built in it.
    apply_startup_language(context.store);
    return create_tray(context);
}

void on_second_start(HostContext& context) { reveal_from_tray(context); }

void on_library_folder_changed(HostContext& context) {
    if (context.page.changed_outside()) context.shell.emit_to_page(R"({"event":"library","kind":"changed"})");
}

}  // namespace velkaro
