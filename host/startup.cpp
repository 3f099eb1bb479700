/*
 * Applies the stored startup language during setup; a second start does nothing.
 */
#include "host/startup.hpp"

#include "host/language.hpp"

namespace velkaro {

Status run_setup_step(HostContext& context) {
    apply_startup_language(context.store);
    return {};
}

void on_second_start(HostContext&) {}

}  // namespace velkaro
