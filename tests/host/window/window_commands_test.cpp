/*
 * Registers the window and dock commands into a CommandTable and drives them through
 * Bridge::handle with JSON requests, as the UI would. The shared WindowFixture supplies a
 * simulated shell, which records each window operation it is asked for, can be made to fail chosen
 * operations, and holds the window's state. Each test sets up the shell, sends one or more
 * commands, and checks both the exact JSON answer text and the shell's recorded call list or
 * resulting state.
 */
#include <string>
#include <vector>

#include "host/bridge/bridge.hpp"
#include "host/window/window_commands.hpp"
#include "host/window/window_ops.hpp"
#include "window_fixture.hpp"

namespace velkaro {
namespace {

using testing::WindowFixture;
using testing::docked_at;

// The table member is declared before bridge, so it is built before the bridge is given it. The
// constructor body then registers every command before any test sends one.
class WindowCommandsTest : public WindowFixture {
protected:
    WindowCommandsTest() {
        register_window_commands(table, context);
        register_dock_commands(table, context);
    }

    // Builds a request of the form {"id":1,"cmd":"<cmd>","args":<args>}, where args is inserted as
    // raw JSON. Every answer therefore carries id 1.
    std::string call(const std::string& cmd, const std::string& args = "{}") {
        return bridge.handle(R"({"id":1,"cmd":")" + cmd + R"(","args":)" + args + "}");
    }

    CommandTable table;
    Bridge bridge{table};
};

// The answer to any successful command whose value is null.
constexpr const char* kNull = R"({"id":1,"ok":true,"value":null})";

TEST_F(WindowCommandsTest, PresentMainWindowRestoresShowsRepairsAndFocuses) {
    shell.window_state.minimized = true;
    shell.window_state.visible = false;
    shell.window_state.focused = false;

    EXPECT_EQ(call("show_main_window"), kNull);

    // The repair step, show_natively_if_hidden, comes between show and set_focus and needs the
    // handle from native_handle.
    EXPECT_EQ(shell.calls,
              (std::vector<std::string>{"unminimize", "show", "native_handle", "show_natively_if_hidden", "set_focus"}));
    EXPECT_FALSE(shell.window_state.minimized);
    EXPECT_TRUE(shell.window_state.visible);
    EXPECT_TRUE(shell.window_state.focused);
}

// Whether the native handle is missing or fails, only show_natively_if_hidden is dropped. Focus is
// still set and present_main_window still reports success.
TEST_F(WindowCommandsTest, PresentMainWindowWithoutANativeHandleSkipsOnlyTheRepair) {
    shell.native_handle_available = false;
    shell.window_state.visible = false;
    ASSERT_TRUE(present_main_window(shell));
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"unminimize", "show", "native_handle", "set_focus"}));

    // Clears the first case's calls so the list compares against the second case alone.
    shell.calls.clear();
    shell.native_handle_available = true;
    shell.failures["native_handle"] = "no such handle";
    ASSERT_TRUE(present_main_window(shell));
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"unminimize", "show", "native_handle", "set_focus"}));
}

// One failure case: the command and its raw JSON args, the shell operation made to fail, and every
// call expected up to and including that failure.
struct OpFailure {
    const char* cmd;
    const char* args;
    const char* failing_op;
    std::vector<std::string> calls;
};

void PrintTo(const OpFailure& c, std::ostream* os) { *os << c.cmd << " " << c.failing_op; }

class WindowCommandFailureTest : public WindowCommandsTest, public ::testing::WithParamInterface<OpFailure> {};

TEST_P(WindowCommandFailureTest, AnswersTheOperationsTextAndStops) {
    const OpFailure& c = GetParam();
    // Whatever text the operation fails with comes back verbatim after the prefix "Window
    // operation failed: ".
    shell.failures[c.failing_op] = "Access is denied. (os error 5)";
    EXPECT_EQ(call(c.cmd, c.args),
              R"x({"id":1,"ok":false,"error":"Window operation failed: Access is denied. (os error 5)"})x");
    // Nothing runs after the failing operation. For example, when show fails the list is
    // {"unminimize","show"}, with no set_focus.
    EXPECT_EQ(shell.calls, c.calls);
}

// Each case is named command_operation, for example show_main_window_set_focus. Each listed pair
// is distinct, so every case gets its own name.
INSTANTIATE_TEST_SUITE_P(
    Steps, WindowCommandFailureTest,
    ::testing::Values(OpFailure{"minimize_window", "{}", "minimize", {"minimize"}},
                      OpFailure{"hide_window_to_tray", "{}", "hide", {"hide"}},
                      OpFailure{"set_window_always_on_top", R"({"enabled":true})", "set_always_on_top",
                                {"set_always_on_top"}},
                      OpFailure{"show_main_window", "{}", "unminimize", {"unminimize"}},
                      OpFailure{"show_main_window", "{}", "show", {"unminimize", "show"}},
                      OpFailure{"show_main_window", "{}", "set_focus",
                                {"unminimize", "show", "native_handle", "show_natively_if_hidden", "set_focus"}}),
    [](const auto& info) { return std::string(info.param.cmd) + "_" + info.param.failing_op; });

TEST_F(WindowCommandsTest, EveryCommandButExitAnswersMainWindowNotFound) {
    shell.window_exists = false;
    const std::pair<const char*, const char*> commands[] = {
        {"minimize_window", "{}"},
        {"hide_window_to_tray", "{}"},
        {"show_main_window", "{}"},
        {"set_window_always_on_top", R"({"enabled":false})"},
        {"snap_window_if_near_edge", "{}"},
        {"show_docked_window", R"({"position":"top"})"},
        {"hide_docked_window", R"({"position":"top"})"},
    };
    for (const auto& [cmd, args] : commands)
        EXPECT_EQ(call(cmd, args), R"({"id":1,"ok":false,"error":"Main window not found"})") << cmd;

    // The fixture's destructor resets the language to en-US, so this switch cannot leak into later
    // tests.
    normalize_language("de-DE");
    EXPECT_EQ(call("minimize_window"), R"({"id":1,"ok":false,"error":"Hauptfenster nicht gefunden"})");

    // exit_app still answers success without a window, and the recorded exit code is 0.
    EXPECT_EQ(call("exit_app"), kNull);
    EXPECT_EQ(shell.exit_code, 0);
}

TEST_F(WindowCommandsTest, HiddenToTrayAndBackKeepsThePlace) {
    // A negative x keeps the window partly off the left of the screen. That place must survive
    // hiding to the tray and showing again.
    shell.window_state.position = {-700, 33};
    shell.window_state.size = {512, 700};

    EXPECT_EQ(call("hide_window_to_tray"), kNull);
    EXPECT_FALSE(shell.window_state.visible);
    EXPECT_EQ(call("show_main_window"), kNull);

    EXPECT_TRUE(shell.window_state.visible);
    EXPECT_EQ(shell.window_state.position, (Point{-700, 33}));
    EXPECT_EQ(shell.window_state.size, (Size{512, 700}));
}

TEST_F(WindowCommandsTest, MinimizeAndAlwaysOnTopReachTheWindow) {
    EXPECT_EQ(call("minimize_window"), kNull);
    EXPECT_TRUE(shell.window_state.minimized);

    // Enabling twice in a row must still answer null and leave the flag set.
    for (bool enabled : {true, true, false}) {
        EXPECT_EQ(call("set_window_always_on_top", enabled ? R"({"enabled":true})" : R"({"enabled":false})"), kNull);
        EXPECT_EQ(shell.window_state.always_on_top, enabled);
    }
}

TEST_F(WindowCommandsTest, DockCommandsAnswerThroughTheBridge) {
    // With top docking and auto-hide, a y of 12 is close enough to the top edge to snap. Hiding
    // keeps x at 300 and moves the window above the edge. Showing brings y back to 0.
    store_settings(docked_at("top"));
    shell.window_state.position = {300, 12};

    EXPECT_EQ(call("snap_window_if_near_edge"), R"({"id":1,"ok":true,"value":{"docked":true,"position":"top"}})");
    EXPECT_EQ(call("hide_docked_window", R"({"position":"top"})"), kNull);
    EXPECT_EQ(shell.window_state.position, (Point{300, -636}));
    EXPECT_EQ(call("show_docked_window", R"({"position":"top"})"), kNull);
    EXPECT_EQ(shell.window_state.position, (Point{300, 0}));

    // At (700, 300) the window is near no edge, so it answers not docked with position "none".
    shell.window_state.position = {700, 300};
    EXPECT_EQ(call("snap_window_if_near_edge"), R"({"id":1,"ok":true,"value":{"docked":false,"position":"none"}})");
}

// Asking to exit must end the program even when the shell cannot take the
// request: an answer of success while the program runs on would leave the
// user's exit button dead.
TEST_F(WindowCommandsTest, ExitAppEndsTheProcessWhenTheRequestIsRefused) {
    // The threadsafe style re-runs the test binary for the death test's child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // With request_exit refused, the command must fall back to on_exit_now to end the process.
    shell.failures["request_exit"] = "event loop gone";
    shell.on_exit_now = [this](int code) {
        remove_folder_before_exit();
        std::fprintf(stderr, "exit_now(%d)\n", code);
    };
    // Passes only if the child exits with code 0 and its stderr matches the marker printed by the
    // hook.
    EXPECT_EXIT(call("exit_app"), ::testing::ExitedWithCode(0), "exit_now\\(0\\)");
}

}  // namespace
}  // namespace velkaro
