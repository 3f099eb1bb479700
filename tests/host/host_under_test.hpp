#pragma once
// The host as the page reaches it: a simulated shell over a fresh folder, the
// state store, every host command in one table and the bridge in front of it.
#include <gtest/gtest.h>

#include "host/bridge/bridge.hpp"
#include "host/app/commands.hpp"
#include "host/app/host_context.hpp"
#include "host/shell/headless/simulated_shell.hpp"
#include "tests/host/test_folder.hpp"

namespace velkaro::testing {

class HostUnderTest : public ::testing::Test {
protected:
    TestFolder folder;
    SimulatedShell shell{folder.path()};
    StateStore store = make_state_store(shell);
    HostContext context{shell, store};
    CommandTable table = [this] {
        CommandTable t;
        register_host_commands(t, context);
        return t;
    }();
    Bridge bridge{table};
};

}  // namespace velkaro::testing
