/*
 * Checks the docking rules on the simulated shell of WindowFixture: which edge catches a window on
 * a snap, where apply_dock_position puts it shown or tucked away, when show, hide and the tray
 * reveal move it, and the pointer watch that tells the page a tucked-away window is being reached
 * for. The shell records each call in shell.calls, keeps the window in shell.window_state and
 * fails any call named in shell.failures with the text given there. So each test places the
 * window, may inject a failure, runs one operation and compares the place, the flags and the list
 * of calls.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "host/bridge/json_out.hpp"
#include "host/window/docking.hpp"
#include "window_fixture.hpp"

namespace velkaro {
namespace {

using testing::WindowFixture;
using testing::docked_at;

// With kWindow's 420 x 640, a window shown at the right edge sits at x = 1920 - 420 = 1500, and a
// tucked-away one keeps a 4-pixel strip on the monitor: top y = 4 - 640 = -636, left x = 4 - 420 =
// -416, right x = 1920 - 4 = 1916.
constexpr Rect kPrimary{0, 0, 1920, 1080};
// Left of and above the primary one, as a second monitor often is.
constexpr Rect kSecondary{-1920, -200, 1920, 1080};

// ---- snap_window_if_near_edge ----------------------------------------------

struct SnapCase {
    const char* name;
    Point start;
    Size size;
    // docked and edge are what the DockResult must report; "none" goes with docked false.
    bool docked;
    const char* edge;
    // The window's place after the snap; for a window that stays free it equals start.
    Point end;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const SnapCase& c, std::ostream* os) { *os << c.name; }

class SnapTest : public WindowFixture, public ::testing::WithParamInterface<SnapCase> {};

// At a corner the top is tried first: top_wins_over_left starts within reach of both edges and
// docks at the top.
TEST_P(SnapTest, DocksAtTheFirstEdgeThatCatchesTheWindow) {
    const SnapCase& c = GetParam();
    shell.monitors = {kPrimary, kSecondary};
    place_window(c.start, c.size);

    Result<DockResult> result = snap_window_if_near_edge(shell);

    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->docked, c.docked);
    EXPECT_EQ(result->position, c.edge);
    EXPECT_EQ(shell.window_state.position, c.end);
    // Only a snap that docks moves the window, and then with exactly one set_position; a free
    // window gets none.
    EXPECT_EQ(std::ranges::count(shell.calls, "set_position"), c.docked ? 1 : 0);
}

const Size kWindow{420, 640};

// Catching distance is 24 pixels on either side of an edge: 24 docks and 25 stays free. At the
// right it is the gap from the window's right side, 1476 + 420 = 1896, which is 24 short of 1920.
// Docking at the top clamps x into the monitor, and a wider window aligns left. Docking left or
// right brings a window above the top down to it. Exactly at a tucked-away place the window is
// left alone, but at y = -600 it is snapped.
INSTANTIATE_TEST_SUITE_P(
    Geometry, SnapTest,
    ::testing::Values(
        SnapCase{"top_24_below", {300, 24}, kWindow, true, "top", {300, 0}},
        SnapCase{"top_25_below_is_free", {300, 25}, kWindow, false, "none", {300, 25}},
        SnapCase{"top_24_above", {300, -24}, kWindow, true, "top", {300, 0}},
        SnapCase{"top_wins_over_left", {10, 10}, kWindow, true, "top", {10, 0}},
        SnapCase{"top_clamps_x_to_left", {-50, 5}, kWindow, true, "top", {0, 0}},
        SnapCase{"top_clamps_x_to_right", {1600, 5}, kWindow, true, "top", {1500, 0}},
        SnapCase{"top_wider_than_monitor_aligns_left", {100, 5}, {2000, 640}, true, "top", {0, 0}},
        SnapCase{"top_wider_than_monitor_left_of_it", {-30, 5}, {2000, 640}, true, "top", {0, 0}},
        SnapCase{"left_24", {24, 300}, kWindow, true, "left", {0, 300}},
        SnapCase{"left_25_is_free", {25, 300}, kWindow, false, "none", {25, 300}},
        SnapCase{"left_above_top_moves_down", {5, -40}, kWindow, true, "left", {0, 0}},
        SnapCase{"left_keeps_y_below_top", {-10, 300}, kWindow, true, "left", {0, 300}},
        SnapCase{"right_overlapping_20", {1520, 300}, kWindow, true, "right", {1500, 300}},
        SnapCase{"right_24_gap", {1476, 300}, kWindow, true, "right", {1500, 300}},
        SnapCase{"right_25_gap_is_free", {1475, 300}, kWindow, false, "none", {1475, 300}},
        SnapCase{"right_above_top_moves_down", {1500, -30}, kWindow, true, "right", {1500, 0}},
        SnapCase{"far_from_every_edge", {700, 300}, kWindow, false, "none", {700, 300}},
        SnapCase{"second_monitor_top", {-1900, -190}, kWindow, true, "top", {-1900, -200}},
        SnapCase{"second_monitor_left", {-1910, 100}, kWindow, true, "left", {-1920, 100}},
        SnapCase{"second_monitor_right", {-430, 100}, kWindow, true, "right", {-420, 100}},
        SnapCase{"second_monitor_left_above_top", {-1900, -300}, kWindow, true, "left", {-1920, -200}},
        // Tucked away at an edge, within catching distance of another one: it
        // stays where hiding put it instead of coming out at the other edge.
        SnapCase{"tucked_at_top_near_the_left_corner", {10, -636}, kWindow, false, "none", {10, -636}},
        SnapCase{"tucked_at_top_near_the_right_corner", {1490, -636}, kWindow, false, "none", {1490, -636}},
        SnapCase{"tucked_at_left_near_the_top", {-416, 10}, kWindow, false, "none", {-416, 10}},
        SnapCase{"tucked_at_right_near_the_top", {1916, 10}, kWindow, false, "none", {1916, 10}},
        SnapCase{"second_monitor_tucked_at_top_near_its_left", {-1910, -836}, kWindow, false, "none", {-1910, -836}},
        // Above the top but not where hiding puts it: the user's place, snapped.
        SnapCase{"above_the_top_near_the_left_corner", {10, -600}, kWindow, true, "left", {0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- apply_dock_position ---------------------------------------------------

struct PlaceCase {
    const char* name;
    Point start;
    const char* edge;
    // Chooses the tucked-away place, with only the 4-pixel strip on the monitor, over the shown
    // place at the edge.
    bool hidden;
    Point end;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class PlaceTest : public WindowFixture, public ::testing::WithParamInterface<PlaceCase> {};

// Only the coordinate across the edge changes; left_hidden moves (300, 200) to (-416, 200),
// keeping y.
TEST_P(PlaceTest, MovesAcrossTheEdgeOnly) {
    const PlaceCase& c = GetParam();
    shell.monitors = {kPrimary, kSecondary};
    place_window(c.start);

    ASSERT_TRUE(apply_dock_position(shell, c.edge, c.hidden));

    EXPECT_EQ(shell.window_state.position, c.end);
}

// Starting at (-1000, 100) on kSecondary, the places follow its origin: top hidden y = -200 + 4 -
// 640 = -836, left hidden x = -1920 + 4 - 420 = -2336, right hidden x = 0 - 4 = -4, right shown x
// = -420.
INSTANTIATE_TEST_SUITE_P(
    Geometry, PlaceTest,
    ::testing::Values(PlaceCase{"top_hidden", {300, 200}, "top", true, {300, -636}},
                      PlaceCase{"top_shown", {300, -636}, "top", false, {300, 0}},
                      PlaceCase{"left_hidden", {300, 200}, "left", true, {-416, 200}},
                      PlaceCase{"left_shown", {-100, 200}, "left", false, {0, 200}},
                      PlaceCase{"right_hidden", {300, 200}, "right", true, {1916, 200}},
                      PlaceCase{"right_shown", {1600, 200}, "right", false, {1500, 200}},
                      PlaceCase{"second_top_hidden", {-1000, 100}, "top", true, {-1000, -836}},
                      PlaceCase{"second_left_hidden", {-1000, 100}, "left", true, {-2336, 100}},
                      PlaceCase{"second_right_hidden", {-1000, 100}, "right", true, {-4, 100}},
                      PlaceCase{"second_right_shown", {-1000, 100}, "right", false, {-420, 100}}),
    [](const auto& info) { return std::string(info.param.name); });

// Edge names match exactly and with case: "Top", "bottom", "none" and the empty name all succeed
// without moving the window.
TEST_F(WindowFixture, ApplyDockPositionLeavesTheWindowForAnyOtherEdgeName) {
    place_window({300, 200});
    for (const char* edge : {"none", "bottom", "Top", ""}) {
        // Cleared each round, so the count covers this name alone.
        shell.calls.clear();
        ASSERT_TRUE(apply_dock_position(shell, edge, true)) << edge;
        EXPECT_EQ(shell.window_state.position, (Point{300, 200})) << edge;
        EXPECT_EQ(std::ranges::count(shell.calls, "set_position"), 0) << edge;
    }
}

// Every failing step ends the operation with its own text, in the operation's
// own order of steps, and nothing after it runs.
struct FailureCase {
    // failing_op is the shell call made to fail; calls is the whole list expected, ending with
    // that call.
    const char* failing_op;
    std::vector<std::string> calls;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.failing_op; }

class SnapFailureTest : public WindowFixture, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SnapFailureTest, StopsAtTheFailingStep) {
    // Ten pixels below the top, so without the failure the snap would dock and reach set_position;
    // each listed step is really on the path.
    place_window({300, 10});
    shell.failures[GetParam().failing_op] = "device lost";

    Result<DockResult> result = snap_window_if_near_edge(shell);

    ASSERT_FALSE(result);
    // The shell's own failure text comes back behind the shared prefix.
    EXPECT_EQ(result.error(), "Window operation failed: device lost");
    EXPECT_EQ(shell.calls, GetParam().calls);
}

// The snap asks for the monitor, then the position, then the size, and moves last.
INSTANTIATE_TEST_SUITE_P(
    Steps, SnapFailureTest,
    ::testing::Values(FailureCase{"current_monitor", {"current_monitor"}},
                      FailureCase{"outer_position", {"current_monitor", "outer_position"}},
                      FailureCase{"outer_size", {"current_monitor", "outer_position", "outer_size"}},
                      FailureCase{"set_position", {"current_monitor", "outer_position", "outer_size", "set_position"}}),
    [](const auto& info) { return std::string(info.param.failing_op); });

class PlaceFailureTest : public WindowFixture, public ::testing::WithParamInterface<FailureCase> {};

// apply_dock_position asks for the size before the position, the other way round from the snap.
TEST_P(PlaceFailureTest, StopsAtTheFailingStep) {
    place_window({300, 200});
    shell.failures[GetParam().failing_op] = "device lost";

    Status status = apply_dock_position(shell, "left", true);

    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), "Window operation failed: device lost");
    EXPECT_EQ(shell.calls, GetParam().calls);
    // A failure at any step, even set_position itself, leaves the window where it started.
    EXPECT_EQ(shell.window_state.position, (Point{300, 200}));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, PlaceFailureTest,
    ::testing::Values(FailureCase{"current_monitor", {"current_monitor"}},
                      FailureCase{"outer_size", {"current_monitor", "outer_size"}},
                      FailureCase{"outer_position", {"current_monitor", "outer_size", "outer_position"}},
                      FailureCase{"set_position", {"current_monitor", "outer_size", "outer_position", "set_position"}}),
    [](const auto& info) { return std::string(info.param.failing_op); });

// Without a monitor, both operations fail with "no monitor" behind the shared prefix.
TEST_F(WindowFixture, DockingWithoutAMonitorOrWindowFailsWithItsOwnText) {
    shell.monitors.clear();
    EXPECT_EQ(snap_window_if_near_edge(shell).error(), "Window operation failed: no monitor");
    EXPECT_EQ(apply_dock_position(shell, "top", true).error(), "Window operation failed: no monitor");

    // The monitors are still empty here, yet the missing window's text is the one returned, so the
    // window is looked up before the monitor by all four operations.
    shell.window_exists = false;
    EXPECT_EQ(snap_window_if_near_edge(shell).error(), "Main window not found");
    EXPECT_EQ(apply_dock_position(shell, "top", true).error(), "Main window not found");
    EXPECT_EQ(show_docked_window(shell, "top").error(), "Main window not found");
    EXPECT_EQ(hide_docked_window(context, "top").error(), "Main window not found");
}

// ---- show_docked_window ----------------------------------------------------

TEST_F(WindowFixture, ShowDockedWindowPlacesThenRestoresRaisesAndFocuses) {
    // Starts tucked away at the top, minimized and not visible.
    shell.window_state = {{300, -636}, {420, 640}, true, false, false, false};

    ASSERT_TRUE(show_docked_window(shell, "top"));

    // The window is placed first and only then unminimized, shown, raised and focused, so it
    // appears already at (300, 0).
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"current_monitor", "outer_size", "outer_position", "set_position",
                                                     "unminimize", "show", "set_always_on_top", "set_focus"}));
    const SimWindowState& w = shell.window_state;
    EXPECT_EQ(w.position, (Point{300, 0}));
    EXPECT_FALSE(w.minimized);
    EXPECT_TRUE(w.visible);
    EXPECT_TRUE(w.always_on_top);
    EXPECT_TRUE(w.focused);
}

// "none" and "bottom" name no edge: no move, yet always_on_top is still set. It is reset each
// round, so the second name is tested on its own.
TEST_F(WindowFixture, ShowDockedWindowWithoutAnEdgeStillShowsAndRaises) {
    place_window({300, 200});
    for (const char* edge : {"none", "bottom"}) {
        shell.window_state.always_on_top = false;
        ASSERT_TRUE(show_docked_window(shell, edge)) << edge;
        EXPECT_EQ(shell.window_state.position, (Point{300, 200})) << edge;
        EXPECT_TRUE(shell.window_state.always_on_top) << edge;
    }
}

// A refused set_focus still counts as success, with everything before it done.
TEST_F(WindowFixture, ShowDockedWindowIgnoresOnlyAFocusFailure) {
    place_window({300, -636});
    shell.failures["set_focus"] = "focus stolen";
    ASSERT_TRUE(show_docked_window(shell, "top"));
    EXPECT_TRUE(shell.window_state.always_on_top);

    // A failure after the move keeps the move and skips the rest.
    place_window({300, -636});
    shell.window_state.always_on_top = false;
    // Replacing the map drops the set_focus failure, so only show fails now.
    shell.failures = {{"show", "not now"}};
    // Cleared so the count of set_always_on_top covers this call alone.
    shell.calls.clear();
    Status status = show_docked_window(shell, "top");
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), "Window operation failed: not now");
    EXPECT_EQ(shell.window_state.position, (Point{300, 0}));
    EXPECT_FALSE(shell.window_state.always_on_top);
    EXPECT_EQ(std::ranges::count(shell.calls, "set_always_on_top"), 0);
}

// ---- hide_docked_window ----------------------------------------------------

TEST_F(WindowFixture, HideDockedWindowReturnsToTheStoredAlwaysOnTop) {
    // The window starts with the opposite value each time, so the check sees hide set the stored
    // value rather than leave what was there.
    for (bool stored : {false, true}) {
        Settings settings = docked_at("right");
        settings.alwaysOnTop = stored;
        store_settings(settings);
        place_window({1500, 200});
        shell.window_state.always_on_top = !stored;

        ASSERT_TRUE(hide_docked_window(context, "right"));

        EXPECT_EQ(shell.window_state.position, (Point{1916, 200}));
        EXPECT_EQ(shell.window_state.always_on_top, stored);
        // Moved, never hidden: the strip must stay reachable by the pointer.
        EXPECT_TRUE(shell.window_state.visible);
    }
}

// Broken state text makes store.load_state fail. hide still tucks the window away, but returns
// that same error and leaves always_on_top as it was.
TEST_F(WindowFixture, HideDockedWindowThatCannotLoadTheStateStaysHidden) {
    write_state_text("{\"shortcuts\": [");
    const std::string load_error = store.load_state().error();
    place_window({0, 200});
    shell.window_state.always_on_top = true;

    Status status = hide_docked_window(context, "left");

    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), load_error);
    EXPECT_EQ(shell.window_state.position, (Point{-416, 200}));
    EXPECT_TRUE(shell.window_state.always_on_top);
}

TEST_F(WindowFixture, HideDockedWindowReportsAFailingAlwaysOnTop) {
    store_settings(docked_at("top"));
    place_window({300, 0});
    shell.failures["set_always_on_top"] = "refused";
    // The refused always_on_top is reported, yet the window has already been moved to y = -636.
    EXPECT_EQ(hide_docked_window(context, "top").error(), "Window operation failed: refused");
    EXPECT_EQ(shell.window_state.position, (Point{300, -636}));
}

// ---- reveal_from_tray ------------------------------------------------------

struct RevealCase {
    const char* name;
    Settings settings;
    SimWindowState window;
    Point end;
    // An empty name injects no failure.
    const char* failing_op = "";
};

// Takes the settings by value, lets a captureless lambda (converted to the function pointer)
// change the copy, and returns it, so a case can alter one field of dock(edge).
Settings with(Settings s, void (*change)(Settings&)) {
    change(s);
    return s;
}

Settings dock(const char* edge) { return docked_at(edge); }

// A window of kWindow's size at p. minimized and visible are as given; the last two flags are
// false.
SimWindowState at(Point p, bool minimized = false, bool visible = true) {
    return SimWindowState{p, {420, 640}, minimized, visible, false, false};
}

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const RevealCase& c, std::ostream* os) { *os << c.name; }

class RevealTest : public WindowFixture, public ::testing::WithParamInterface<RevealCase> {};

// Wherever it ends, the window is always left unminimized, visible and focused.
TEST_P(RevealTest, BringsTheWindowOutOfItsEdgeOnlyWhenTuckedAwayThere) {
    const RevealCase& c = GetParam();
    store_settings(c.settings);
    shell.window_state = c.window;
    // *c.failing_op is false only for the default empty name.
    if (*c.failing_op) shell.failures[c.failing_op] = "unavailable";

    reveal_from_tray(context);

    const SimWindowState& w = shell.window_state;
    EXPECT_EQ(w.position, c.end);
    EXPECT_FALSE(w.minimized);
    EXPECT_TRUE(w.visible);
    EXPECT_TRUE(w.focused);
}

// A top-docked window counts as tucked away while it reaches at most 16 pixels into the monitor:
// -624 + 640 = 16 is moved to y 0, while -623 + 640 = 17 stays. Only the stored edge is checked. A
// pinned window, or one with auto-hide off, stays, and a minimized one is only presented. A
// failing minimized query counts as not minimized, a failing monitor query leaves the place, and a
// failing native handle still presents.
INSTANTIATE_TEST_SUITE_P(
    States, RevealTest,
    ::testing::Values(
        RevealCase{"hidden_at_top", dock("top"), at({300, -636}), {300, 0}},
        RevealCase{"hidden_at_left", dock("left"), at({-416, 200}), {0, 200}},
        RevealCase{"hidden_at_right", dock("right"), at({1916, 200}), {1500, 200}},
        RevealCase{"top_band_limit_counts_as_hidden", dock("top"), at({300, -624}), {300, 0}},
        RevealCase{"top_one_past_the_band_stays", dock("top"), at({300, -623}), {300, -623}},
        RevealCase{"shown_at_top_stays", dock("top"), at({300, 0}), {300, 0}},
        RevealCase{"hidden_to_tray_not_docked", Settings{}, at({300, 200}, false, false), {300, 200}},
        RevealCase{"minimized_is_only_presented", dock("top"), at({300, -636}, true, false), {300, -636}},
        RevealCase{"pinned_stays", with(dock("top"), [](Settings& s) { s.isPinned = true; }), at({300, -636}),
                   {300, -636}},
        RevealCase{"auto_hide_off_stays", with(dock("top"), [](Settings& s) { s.autoHideWhenDocked = false; }),
                   at({300, -636}), {300, -636}},
        RevealCase{"stored_edge_decides", dock("left"), at({300, -636}), {300, -636}},
        RevealCase{"failing_minimized_query_counts_as_not", dock("top"), at({300, -636}), {300, 0}, "is_minimized"},
        RevealCase{"failing_monitor_query_leaves_it", dock("top"), at({300, -636}), {300, -636}, "current_monitor"},
        RevealCase{"failing_native_handle_still_presents", dock("top"), at({300, -636}, true, false), {300, -636},
                   "native_handle"}),
    [](const auto& info) { return std::string(info.param.name); });

// An unreadable state file doesn't stop the window being presented, but it isn't moved.
TEST_F(WindowFixture, RevealFromTrayPresentsWhateverFailsBeforeIt) {
    write_state_text("not a state file");
    shell.window_state = at({300, -636}, true, false);
    reveal_from_tray(context);
    EXPECT_EQ(shell.window_state.position, (Point{300, -636}));
    EXPECT_TRUE(shell.window_state.visible);
    EXPECT_TRUE(shell.window_state.focused);

    // With the window gone there is nothing to present, and nothing reported.
    shell.window_exists = false;
    // No result is checked; with no window the call only has to complete.
    reveal_from_tray(context);
}

// ---- watching the band of a tucked-away window ------------------------------

struct BandCase {
    const char* name;
    const char* edge;
    // The tucked-away place of the 420 x 640 window, not the pointer.
    Point window;
    Point pointer;
    bool inside;
};

void PrintTo(const BandCase& c, std::ostream* os) { *os << c.name; }

class BandTest : public ::testing::TestWithParam<BandCase> {};

// The band reaches 16 pixels in from the edge along the window's span, and every bound is inside.
// At the top, window x runs 400..820, so 820 is in and 821 out. At the left, y runs 200..840. At
// the right the band starts at 1920 - 16 = 1904.
TEST_P(BandTest, CountsEveryBoundAsInside) {
    const BandCase& c = GetParam();
    EXPECT_EQ(is_pointer_in_band(c.edge, kPrimary, c.pointer, c.window, {420, 640}), c.inside);
}

INSTANTIATE_TEST_SUITE_P(
    Pointers, BandTest,
    ::testing::Values(BandCase{"top_16_px_down", "top", {400, -636}, {500, 16}, true},
                      BandCase{"top_17_px_down", "top", {400, -636}, {500, 17}, false},
                      BandCase{"top_at_the_right_end", "top", {400, -636}, {820, 0}, true},
                      BandCase{"top_beyond_the_window", "top", {400, -636}, {821, 0}, false},
                      BandCase{"left_16_px_in", "left", {-416, 200}, {16, 840}, true},
                      BandCase{"left_below_the_window", "left", {-416, 200}, {0, 841}, false},
                      BandCase{"right_16_px_in", "right", {1916, 200}, {1904, 200}, true},
                      BandCase{"right_17_px_in", "right", {1916, 200}, {1903, 200}, false},
                      BandCase{"no_edge", "none", {400, -636}, {500, 0}, false}),
    [](const auto& info) { return std::string(info.param.name); });

class BandWatchTest : public WindowFixture {
protected:
    // Counts the page events equal to kDockBandEvent.
    long band_events() const { return std::ranges::count(shell.page_events, std::string(kDockBandEvent)); }
};

TEST_F(BandWatchTest, TellsThePageOnceWhenThePointerReachesTheBand) {
    place_window({400, -636});
    // The pointer starts far from the band, so the watch stays armed.
    shell.pointer = {1000, 500};
    ASSERT_TRUE(watch_dock_band(shell, "top"));
    EXPECT_TRUE(shell.watching_pointer());

    // 17 pixels down is outside the band: no event, and the watch goes on.
    shell.move_pointer({500, 17});
    EXPECT_EQ(band_events(), 0);
    EXPECT_TRUE(shell.watching_pointer());
    // At 16 pixels the page is told once and the watch ends.
    shell.move_pointer({500, 16});
    EXPECT_EQ(band_events(), 1);
    EXPECT_FALSE(shell.watching_pointer());
    // Said once: the page shows the window, and a later hide watches anew.
    shell.move_pointer({510, 10});
    EXPECT_EQ(band_events(), 1);
    // The page is told, the window is not moved: showing it is the page's request.
    EXPECT_EQ(shell.window_state.position, (Point{400, -636}));
}

// A pointer already in the band at the start is reported at once, and no watch is left running.
TEST_F(BandWatchTest, APointerAlreadyInTheBandIsToldAtOnce) {
    place_window({-416, 200});
    shell.pointer = {3, 300};
    ASSERT_TRUE(watch_dock_band(shell, "left"));
    EXPECT_EQ(band_events(), 1);
    EXPECT_FALSE(shell.watching_pointer());
}

TEST_F(BandWatchTest, EndsWithoutAWordOnceTheWindowIsOut) {
    // Brought out by a placement (entering the view, a drag, the tray).
    place_window({1916, 200});
    shell.pointer = {1000, 500};
    ASSERT_TRUE(watch_dock_band(shell, "right"));
    ASSERT_TRUE(show_docked_window(shell, "right"));
    // Showing the window ends a running watch.
    EXPECT_FALSE(shell.watching_pointer());

    // Moved out some other way: the next look at the pointer finds it out.
    place_window({1916, 200});
    ASSERT_TRUE(watch_dock_band(shell, "right"));
    // place_window moves the window out without a word to the watch; the next pointer move finds
    // it out and ends the watch silently.
    place_window({1000, 200});
    shell.move_pointer({1919, 300});
    EXPECT_FALSE(shell.watching_pointer());

    // Not tucked away at all, or no edge: nothing to watch.
    ASSERT_TRUE(watch_dock_band(shell, "right"));
    EXPECT_FALSE(shell.watching_pointer());
    place_window({400, -636});
    ASSERT_TRUE(watch_dock_band(shell, "none"));
    EXPECT_FALSE(shell.watching_pointer());
    EXPECT_EQ(band_events(), 0);
}

// A failing cursor query comes back with the shared prefix, and nothing is left watching.
TEST_F(BandWatchTest, AFailingPointerQueryIsReportedAndWatchesNothing) {
    place_window({400, -636});
    shell.failures["cursor_position"] = "no pointer";
    EXPECT_EQ(watch_dock_band(shell, "top").error(), "Window operation failed: no pointer");
    EXPECT_FALSE(shell.watching_pointer());
}

// The page asks for a snap after a move it hears of: were the host's own
// moves told, hiding near a corner would bring the window out again.
TEST_F(WindowFixture, TheHostsOwnMovesAreNotToldToThePage) {
    store_settings(docked_at("top"));
    // Within reach of both the top and the left; the top wins, giving (10, 0).
    place_window({10, 6});
    Result<DockResult> snapped = snap_window_if_near_edge(shell);
    ASSERT_TRUE(snapped) << snapped.error();
    EXPECT_EQ(snapped->position, "top");
    ASSERT_TRUE(hide_docked_window(context, "top"));
    ASSERT_TRUE(show_docked_window(shell, "top"));
    ASSERT_TRUE(hide_docked_window(context, "top"));
    reveal_from_tray(context);
    EXPECT_EQ(shell.window_state.position, (Point{10, 0}));
    // Snap, hide, show, hide and reveal each move the window once, five in all, and none of these
    // moves reaches the page.
    EXPECT_EQ(std::ranges::count(shell.calls, "set_position"), 5);
    EXPECT_EQ(shell.page_events, std::vector<std::string>{});
}

}  // namespace
}  // namespace velkaro
