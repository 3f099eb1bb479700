#pragma once
#include <utility>

#include "host/app/page_library.hpp"
#include "host/shell/shell.hpp"
#include "host/state/state_file.hpp"

namespace velkaro {

// What host commands work on: the application shell and the state file.
class GlobalHotKeys;

struct HostContext {
    Shell& shell;
    StateStore& store;
    // The platform's global key, where the shell has one.
    GlobalHotKeys* hot_keys = nullptr;
    // The version of the state file the page last loaded or saved.
    PageLibrary page{store};
};

// A state store whose folder is the shell's per-user folder for this application.
inline StateStore make_state_store(Shell& shell, StateStore::FirstState first_state = default_state) {
    return StateStore([&shell]() { return shell.app_data_folder(kAppIdentifier); }, std::move(first_state));
}

}  // namespace velkaro
