/*
 * Exercises the tray icon against a simulated shell: how the set-up step creates it in the stored
 * language, how a language change rebuilds its menu, and what its pointer events and menu items do
 * to the window. The shell's failures map makes named operations fail, and its calls list records
 * which operations were reached. The window geometry used throughout is 420 by 640, with a docked
 * window tucked so that 4 pixels stay on screen. The last tests cover a second start of the
 * program, which must bring the window back and swallow its own failures.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "host/app/language.hpp"
#include "host/app/startup.hpp"
#include "host/window/tray_icon.hpp"
#include "window_fixture.hpp"

namespace velkaro {
namespace {

using testing::WindowFixture;
using testing::docked_at;

// Reads the menu as id=label pairs; the tray must exist, since it is dereferenced.
std::vector<std::string> labels(const SimulatedShell& shell) {
    std::vector<std::string> out;
    for (const TrayMenuItem& item : shell.tray->config.menu.items) out.push_back(item.id + "=" + item.label);
    return out;
}

// ---- set-up step -----------------------------------------------------------

TEST_F(WindowFixture, SetUpStepBuildsTheTrayInTheStoredLanguage) {
    Settings settings;
    settings.language = "de-DE";
    store_settings(settings);

    // The tray is built by the set-up step, with its menu in German from the stored settings.
    ASSERT_TRUE(run_setup_step(context));

    ASSERT_TRUE(shell.tray);
    const TrayConfig& tray = shell.tray->config;
    EXPECT_EQ(tray.id, "main-tray");
    EXPECT_EQ(tray.tooltip, "Velkaro");
    EXPECT_FALSE(tray.menu_on_left_click);
    EXPECT_EQ(labels(shell),
              (std::vector<std::string>{"show=Fenster anzeigen", "hide=In den Infobereich", "quit=Beenden"}));
}

TEST_F(WindowFixture, SetUpStepFailsWithTheShellsReport) {
    for (const char* op : {"build_menu", "create_tray"}) {
        // Each pass fails a different step; either failure must surface the shell's text unchanged
        // and leave no tray.
        shell.failures = {{op, "no notification area"}};
        Status status = run_setup_step(context);
        ASSERT_FALSE(status) << op;
        EXPECT_EQ(status.error(), "no notification area") << op;
        EXPECT_FALSE(shell.tray) << op;
    }
}

// ---- menu renewal on a language change -------------------------------------

TEST_F(WindowFixture, LanguageChangeRenewsTheMenuAndKeepsTheTooltip) {
    ASSERT_TRUE(create_tray(context));

    // set_language answers with the normalized code and rebuilds the menu of the existing tray.
    Result<std::string> code = set_language(shell, "fr-FR");

    ASSERT_TRUE(code);
    EXPECT_EQ(*code, "fr-FR");
    EXPECT_EQ(labels(shell), (std::vector<std::string>{"show=Afficher la fenêtre", "hide=Masquer", "quit=Quitter"}));
    EXPECT_EQ(shell.tray->config.tooltip, "Velkaro");
}

TEST_F(WindowFixture, FailedMenuRenewalKeepsTheOldMenuAndTheNewLanguage) {
    ASSERT_TRUE(create_tray(context));
    const TrayMenu english = shell.tray->config.menu;
    for (const char* op : {"build_menu", "set_tray_menu"}) {
        // Resets the language each pass, so the second operation also starts from English.
        normalize_language("en-US");
        shell.failures = {{op, "menu lost"}};

        Result<std::string> code = set_language(shell, "fr-FR");

        ASSERT_FALSE(code) << op;
        // The error is already French: the language switch sticks even when the menu cannot be
        // renewed.
        EXPECT_EQ(code.error(), "Échec de l’opération sur la fenêtre : menu lost") << op;
        EXPECT_EQ(shell.tray->config.menu, english) << op;
        EXPECT_EQ(current_language_code(), "fr-FR") << op;
    }
}

TEST_F(WindowFixture, LanguageChangeBeforeTheTrayExistsStillSwitches) {
    // A bare "ja" normalizes to "ja-JP"; with no tray there is no menu to rebuild.
    EXPECT_EQ(set_language(shell, "ja").value(), "ja-JP");
    EXPECT_FALSE(shell.tray);
}

// ---- pointer events --------------------------------------------------------

struct PointerCase {
    const char* name;
    PointerButton button;
    PointerAction action;
    bool reveals;
};

void PrintTo(const PointerCase& c, std::ostream* os) { *os << c.name; }

class TrayPointerTest : public WindowFixture, public ::testing::WithParamInterface<PointerCase> {};

TEST_P(TrayPointerTest, OnlyTheLeftButtonsReleaseRevealsTheWindow) {
    const PointerCase& c = GetParam();
    ASSERT_TRUE(create_tray(context));
    shell.window_state.visible = false;
    shell.window_state.focused = false;
    // Clearing the log leaves only calls made by the event, so ignored events must reach the shell
    // not at all.
    shell.calls.clear();

    shell.tray->config.on_pointer(TrayPointerEvent{c.button, c.action});

    EXPECT_EQ(shell.window_state.visible, c.reveals);
    EXPECT_EQ(shell.window_state.focused, c.reveals);
    if (!c.reveals) {
        EXPECT_TRUE(shell.calls.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Events, TrayPointerTest,
    ::testing::Values(PointerCase{"left_up", PointerButton::Left, PointerAction::Up, true},
                      PointerCase{"left_down", PointerButton::Left, PointerAction::Down, false},
                      PointerCase{"left_double_click", PointerButton::Left, PointerAction::DoubleClick, false},
                      PointerCase{"right_up", PointerButton::Right, PointerAction::Up, false},
                      PointerCase{"middle_up", PointerButton::Middle, PointerAction::Up, false},
                      PointerCase{"enter", PointerButton::Left, PointerAction::Enter, false},
                      PointerCase{"move", PointerButton::Left, PointerAction::Move, false},
                      PointerCase{"leave", PointerButton::Left, PointerAction::Leave, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowFixture, LeftClickBringsAWindowTuckedAtTheTopDownIntoView) {
    store_settings(docked_at("top"));
    ASSERT_TRUE(create_tray(context));
    // Height 640 at y -636 leaves 4 pixels below the top edge.
    shell.window_state.position = {300, -636};
    shell.window_state.focused = false;

    shell.tray->config.on_pointer(TrayPointerEvent{PointerButton::Left, PointerAction::Up});

    // A left click brings it down to y 0, keeping x.
    EXPECT_EQ(shell.window_state.position, (Point{300, 0}));
    EXPECT_TRUE(shell.window_state.focused);
}

// ---- menu items ------------------------------------------------------------

TEST_F(WindowFixture, ShowItemRevealsAndHideItemHides) {
    store_settings(docked_at("left"));
    ASSERT_TRUE(create_tray(context));
    // Docked at the left, tucked to x -416.
    shell.window_state = {{-416, 200}, {420, 640}, false, true, false, false};

    shell.tray->config.on_menu_item("show");
    EXPECT_EQ(shell.window_state.position, (Point{0, 200}));
    EXPECT_TRUE(shell.window_state.visible);
    EXPECT_TRUE(shell.window_state.focused);

    shell.tray->config.on_menu_item("hide");
    EXPECT_FALSE(shell.window_state.visible);
    // Hide takes it to the tray where it is, without tucking it back into the edge.
    EXPECT_EQ(shell.window_state.position, (Point{0, 200}));
}

TEST_F(WindowFixture, ShowAndHideItemsDropTheirErrors) {
    ASSERT_TRUE(create_tray(context));
    shell.window_state.visible = false;
    // Both handlers drop these errors; the window stays hidden because show failed.
    shell.failures = {{"hide", "already hidden"}, {"show", "refused"}};
    shell.tray->config.on_menu_item("hide");
    shell.tray->config.on_menu_item("show");
    EXPECT_FALSE(shell.window_state.visible);

    // With no window at all the handlers only have to return.
    shell.window_exists = false;
    shell.tray->config.on_menu_item("hide");
    shell.tray->config.on_menu_item("show");
}

TEST_F(WindowFixture, QuitItemRequestsTheExitAndOtherItemsDoNothing) {
    ASSERT_TRUE(create_tray(context));
    shell.calls.clear();

    // Unknown ids, including the empty one, call nothing and request no exit.
    shell.tray->config.on_menu_item("settings");
    shell.tray->config.on_menu_item("");
    EXPECT_TRUE(shell.calls.empty());
    EXPECT_FALSE(shell.exit_code);

    shell.tray->config.on_menu_item("quit");
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"request_exit"}));
    EXPECT_EQ(shell.exit_code, 0);
}

TEST_F(WindowFixture, QuitItemEndsTheProcessWhenTheRequestIsRefused) {
    // Forks the death-test child by re-running the test binary, which the shell's callbacks need.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_TRUE(create_tray(context));
    // The exit request fails, so the quit item has to end the process itself.
    shell.failures["request_exit"] = "event loop gone";
    // The simulated shell removes its tray before it ends the process.
    shell.on_exit_now = [this](int code) {
        remove_folder_before_exit();
        std::fprintf(stderr, "exit_now(%d) tray=%s\n", code, shell.tray ? "present" : "removed");
    };
    // The child must exit with code 0, and its stderr line proves the tray was gone before
    // exit_now ran.
    EXPECT_EXIT(shell.tray->config.on_menu_item("quit"), ::testing::ExitedWithCode(0),
                "exit_now\\(0\\) tray=removed");
}

// ---- second start ----------------------------------------------------------

TEST_F(WindowFixture, SecondStartBringsTheWindowBack) {
    store_settings(docked_at("right"));
    shell.window_state = {{1916, 200}, {420, 640}, false, true, false, false};
    on_second_start(context);
    // Revealed from the right edge: 1500 + 420 = 1920, the edge where x 1916 leaves 4 pixels
    // showing.
    EXPECT_EQ(shell.window_state.position, (Point{1500, 200}));
    EXPECT_TRUE(shell.window_state.focused);

    shell.window_state = {{1916, 200}, {420, 640}, true, false, false, false};
    on_second_start(context);
    // A minimized window is restored and shown where it was, without being moved out of the edge.
    EXPECT_EQ(shell.window_state.position, (Point{1916, 200}));
    EXPECT_FALSE(shell.window_state.minimized);
    EXPECT_TRUE(shell.window_state.visible);
}

TEST_F(WindowFixture, SecondStartDropsItsFailures) {
    shell.window_state.visible = false;
    // The unminimize failure ends the handling quietly, so the window is never shown.
    shell.failures["unminimize"] = "busy";
    on_second_start(context);
    EXPECT_FALSE(shell.window_state.visible);

    shell.window_exists = false;
    on_second_start(context);
}

}  // namespace
}  // namespace velkaro
