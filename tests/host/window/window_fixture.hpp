#pragma once
// A simulated shell whose application data folder is a fresh temporary
// folder, a state store over it and the context the host operations take.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/app/host_context.hpp"
#include "host/shell/headless/simulated_shell.hpp"
#include "i18n/host/catalog.hpp"
#include "tests/host/test_folder.hpp"

namespace velkaro::testing {

// Settings of a window that docks at edge and hides there.
inline Settings docked_at(std::string edge) {
    Settings s;
    s.autoHideWhenDocked = true;
    s.isPinned = false;
    s.dockPosition = std::move(edge);
    return s;
}

class WindowFixture : public ::testing::Test {
protected:
    WindowFixture() { normalize_language("en-US"); }
    ~WindowFixture() override { normalize_language("en-US"); }

    // Stores settings through the real writer, so that the host reads them
    // back exactly as it would from a state file the UI saved.
    void store_settings(const Settings& settings) {
        AppStateData state = default_state();
        state.settings = settings;
        ASSERT_TRUE(store.save_state(state));
    }

    void write_state_text(const std::string& text) { write_text(folder.file(kStateFileName), text); }

    void place_window(Point position, Size size = {420, 640}) {
        shell.window_state.position = position;
        shell.window_state.size = size;
    }

    // A death test's child ends in std::exit, which runs no destructor: its
    // exit hook removes the child's own folder on the way out.
    void remove_folder_before_exit() {
        std::error_code ec;
        std::filesystem::remove_all(folder.path(), ec);
    }

    TestFolder folder;
    SimulatedShell shell{folder.path()};
    StateStore store = make_state_store(shell);
    HostContext context{shell, store};
};

}  // namespace velkaro::testing
