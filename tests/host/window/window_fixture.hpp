#pragma once
// A simulated shell whose application data folder is a fresh temporary
// folder, a state store over it and the context the host operations take.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/host_context.hpp"
#include "host/shell/headless/simulated_shell.hpp"
#include "i18n/host/catalog.hpp"

namespace velkaro::testing {

inline std::filesystem::path make_temp_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velkaro-window-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make a temporary folder";
    return pattern;
}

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
    WindowFixture() : folder(make_temp_folder()), shell(folder.string()), store(make_state_store(shell)) {
        normalize_language("en-US");
    }
    ~WindowFixture() override {
        normalize_language("en-US");
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Stores settings through the real writer, so that the host reads them
    // back exactly as it would from a state file the UI saved.
    void store_settings(const Settings& settings) {
        AppStateData state = default_state();
        state.settings = settings;
        ASSERT_TRUE(store.save_state(state));
    }

    void write_state_text(const std::string& text) {
        std::ofstream(folder / kStateFileName, std::ios::binary) << text;
    }

    void place_window(Point position, Size size = {420, 640}) {
        shell.window_state.position = position;
        shell.window_state.size = size;
    }

    std::filesystem::path folder;
    SimulatedShell shell;
    StateStore store;
    HostContext context{shell, store};
};

}  // namespace velkaro::testing
