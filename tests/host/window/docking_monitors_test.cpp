// Docking with several monitors: the window keeps to the monitor it docked
// on while it is tucked away beyond that monitor's edge, even when most of it
// then lies on the neighbour.
#include <string>
#include <vector>

#include "host/bridge/command_table.hpp"
#include "host/app/shell_facilities.hpp"
#include "host/window/docking.hpp"
#include "window_fixture.hpp"

namespace velkaro {
namespace {

using testing::WindowFixture;
using testing::docked_at;

struct LayoutCase {
    const char* name;
    std::vector<Rect> monitors;
    std::size_t dock_monitor;  // index into monitors
    const char* edge;
    Size size;
    Point start;   // free, near the edge
    Point shown;   // after the snap and after every reveal
    Point hidden;  // after hide_docked_window
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class DockingLayoutTest : public WindowFixture, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(DockingLayoutTest, EveryStepMeasuresAgainstTheMonitorItDockedOn) {
    const LayoutCase& c = GetParam();
    const Rect own = c.monitors[c.dock_monitor];
    shell.monitors = c.monitors;
    store_settings(docked_at(c.edge));
    place_window(c.start, c.size);

    Result<DockResult> snapped = snap_window_if_near_edge(shell);
    ASSERT_TRUE(snapped) << snapped.error();
    EXPECT_TRUE(snapped->docked);
    EXPECT_EQ(snapped->position, c.edge);
    EXPECT_EQ(shell.window_state.position, c.shown);

    ASSERT_TRUE(hide_docked_window(context, c.edge));
    EXPECT_EQ(shell.window_state.position, c.hidden);
    // The case is worth its place only if the nearest monitor is now the
    // neighbour.
    EXPECT_NE(shell.nearest_monitor(), own);

    // The periodic snap check leaves a tucked-away window alone.
    snapped = snap_window_if_near_edge(shell);
    ASSERT_TRUE(snapped) << snapped.error();
    EXPECT_FALSE(snapped->docked);
    EXPECT_EQ(shell.window_state.position, c.hidden);

    // The page's reveal band is measured against the same monitor.
    Result<std::optional<Rect>> monitor = window_docking_monitor(shell, *shell.window(kMainWindowLabel));
    ASSERT_TRUE(monitor) << monitor.error();
    EXPECT_EQ(*monitor, own);

    ASSERT_TRUE(show_docked_window(shell, c.edge));
    EXPECT_EQ(shell.window_state.position, c.shown);

    ASSERT_TRUE(hide_docked_window(context, c.edge));
    reveal_from_tray(context);
    EXPECT_EQ(shell.window_state.position, c.shown);
}

constexpr Size kWindow{420, 640};
constexpr Rect kMain{0, 0, 1920, 1080};

INSTANTIATE_TEST_SUITE_P(
    Layouts, DockingLayoutTest,
    ::testing::Values(
        LayoutCase{"left_with_a_neighbour_beyond", {kMain, {-1920, 0, 1920, 1080}}, 0, "left", kWindow, {10, 200},
                   {0, 200}, {-416, 200}},
        LayoutCase{"right_with_a_larger_neighbour_beyond", {kMain, {1920, 0, 2560, 1440}}, 0, "right", kWindow,
                   {1490, 200}, {1500, 200}, {1916, 200}},
        LayoutCase{"top_with_a_neighbour_stacked_above", {kMain, {0, -1080, 1920, 1080}}, 0, "top", kWindow,
                   {300, 10}, {300, 0}, {300, -636}},
        LayoutCase{"three_side_by_side_left_of_the_middle",
                   {{-3840, 0, 1920, 1080}, {-1920, 0, 1920, 1080}, kMain}, 1, "left", kWindow, {-1910, 200},
                   {-1920, 200}, {-2336, 200}},
        LayoutCase{"three_side_by_side_right_of_the_middle",
                   {{-3840, 0, 1920, 1080}, {-1920, 0, 1920, 1080}, kMain}, 1, "right", kWindow, {-430, 200},
                   {-420, 200}, {-4, 200}},
        LayoutCase{"three_stacked_top_of_the_middle",
                   {{0, -2160, 1920, 1080}, {0, -1080, 1920, 1080}, kMain}, 1, "top", kWindow, {300, -1070},
                   {300, -1080}, {300, -1716}},
        // A 200 % monitor beside a 100 % one lower down: a window of the
        // same logical size is twice as large in physical pixels.
        LayoutCase{"scaled_monitor_with_an_offset_neighbour", {{0, 0, 3840, 2160}, {-1920, 300, 1920, 1080}}, 0,
                   "left", {840, 1280}, {12, 400}, {0, 400}, {-836, 400}},
        LayoutCase{"negative_origin_with_a_neighbour_beyond_the_right",
                   {{-2560, -400, 2560, 1440}, {0, 0, 1920, 1080}}, 0, "right", kWindow, {-440, -300},
                   {-420, -300}, {-4, -300}}),
    [](const auto& info) { return std::string(info.param.name); });

// The page measures its reveal band against the monitor the facility names.
TEST_F(WindowFixture, TheMonitorFacilityNamesTheMonitorTheWindowDockedOn) {
    CommandTable facilities;
    register_shell_facilities(facilities, shell);
    shell.monitors = {{0, 0, 1920, 1080}, {-1920, 0, 1920, 1080}};
    place_window({-416, 200});
    Args none({});
    EXPECT_EQ(facilities.find("shell.current_monitor")->run(none),
              Result<std::string>(R"({"x":0,"y":0,"width":1920,"height":1080})"));
    place_window({-1000, 200});
    EXPECT_EQ(facilities.find("shell.current_monitor")->run(none),
              Result<std::string>(R"({"x":-1920,"y":0,"width":1920,"height":1080})"));
}

// Where the strip lies on no monitor, or the window is tucked away at no
// edge of the monitor under it, the nearest monitor counts as before.
struct FallbackCase {
    const char* name;
    Point position;
    Rect expected;
};

void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.name; }

class DockingFallbackTest : public WindowFixture, public ::testing::WithParamInterface<FallbackCase> {};

constexpr Rect kLeftNeighbour{-1920, 0, 1920, 1080};

TEST_P(DockingFallbackTest, KeepsTheNearestMonitor) {
    shell.monitors = {kMain, kLeftNeighbour};
    place_window(GetParam().position);
    Result<std::optional<Rect>> monitor = window_docking_monitor(shell, *shell.window(kMainWindowLabel));
    ASSERT_TRUE(monitor) << monitor.error();
    EXPECT_EQ(*monitor, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Places, DockingFallbackTest,
    ::testing::Values(FallbackCase{"free_on_the_neighbour", {-1000, 200}, kLeftNeighbour},
                      FallbackCase{"straddling_mostly_on_the_main", {-100, 200}, kMain},
                      FallbackCase{"past_the_band_at_the_left", {-403, 200}, kLeftNeighbour},
                      FallbackCase{"over_the_neighbour_edge_by_less_than_the_band", {-10, 200}, kMain},
                      FallbackCase{"wholly_below_every_monitor", {300, 2000}, kMain}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- a neighbour of another scale ------------------------------------------

// A window hidden at the edge lies mostly on the neighbour, so the system
// gives it the neighbour's scale; it keeps its logical size and its strip of
// four physical pixels on its own monitor, and gets its own scale back when
// it comes out.
struct ScaleCase {
    const char* name;
    unsigned own_dpi;
    unsigned neighbour_dpi;
    Size size;         // at own_dpi
    Size hidden_size;  // at neighbour_dpi
};

void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

class DockingScaleTest : public WindowFixture, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(DockingScaleTest, KeepsTheLogicalSizeAndAFourPixelStrip) {
    const ScaleCase& c = GetParam();
    const Rect own{0, 0, 2880, 1620};
    shell.monitors = {own, {-2880, 0, 2880, 1620}};
    shell.monitor_dpis = {c.own_dpi, c.neighbour_dpi};
    shell.window_state.dpi = c.own_dpi;
    store_settings(docked_at("left"));
    place_window({10, 200}, c.size);

    ASSERT_TRUE(snap_window_if_near_edge(shell));
    EXPECT_EQ(shell.window_state.position, (Point{0, 200}));

    ASSERT_TRUE(hide_docked_window(context, "left"));
    EXPECT_EQ(shell.window_state.dpi, c.neighbour_dpi);
    EXPECT_EQ(shell.window_state.size, c.hidden_size);
    EXPECT_EQ(shell.window_state.position, (Point{4 - c.hidden_size.width, 200}));

    Result<DockResult> again = snap_window_if_near_edge(shell);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->docked);

    ASSERT_TRUE(show_docked_window(shell, "left"));
    EXPECT_EQ(shell.window_state.dpi, c.own_dpi);
    EXPECT_EQ(shell.window_state.size, c.size);
    EXPECT_EQ(shell.window_state.position, (Point{0, 200}));

    ASSERT_TRUE(hide_docked_window(context, "left"));
    reveal_from_tray(context);
    EXPECT_EQ(shell.window_state.size, c.size);
    EXPECT_EQ(shell.window_state.position, (Point{0, 200}));
}

INSTANTIATE_TEST_SUITE_P(
    Scales, DockingScaleTest,
    ::testing::Values(ScaleCase{"from_100_to_150", 96, 144, {420, 640}, {630, 960}},
                      ScaleCase{"from_100_to_200", 96, 192, {420, 640}, {840, 1280}},
                      ScaleCase{"from_150_to_100", 144, 96, {630, 960}, {420, 640}},
                      ScaleCase{"from_200_to_150", 192, 144, {840, 1280}, {630, 960}}),
    [](const auto& info) { return std::string(info.param.name); });

// The rule behind it, for each edge and for a window tucked away nowhere.
struct RescaleCase {
    const char* name;
    Point position;
    Size size;
    Point expected;  // for a new size of 630 x 960, suggested at (50, 60)
};

void PrintTo(const RescaleCase& c, std::ostream* os) { *os << c.name; }

class RescaleTest : public ::testing::TestWithParam<RescaleCase> {};

TEST_P(RescaleTest, KeepsTheStripOnTheMonitorItDockedOn) {
    const std::vector<Rect> monitors{{0, 0, 1920, 1080}, {-1920, 0, 1920, 1080}, {1920, 0, 1920, 1080},
                                     {0, -1080, 1920, 1080}};
    const MonitorLookup lookup = [&](Point p) -> std::optional<Rect> {
        for (const Rect& m : monitors)
            if (p.x >= m.x && p.x < m.x + m.width && p.y >= m.y && p.y < m.y + m.height) return m;
        return std::nullopt;
    };
    EXPECT_EQ(place_after_scale_change(lookup, GetParam().position, GetParam().size, {630, 960}, {50, 60}),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, RescaleTest,
    ::testing::Values(RescaleCase{"top", {300, -636}, {420, 640}, {300, -956}},
                      RescaleCase{"left", {-416, 200}, {420, 640}, {-626, 200}},
                      RescaleCase{"right", {1916, 200}, {420, 640}, {1916, 200}},
                      RescaleCase{"left_past_the_strip_is_free", {-404, 200}, {420, 640}, {50, 60}},
                      RescaleCase{"free", {300, 200}, {420, 640}, {50, 60}},
                      RescaleCase{"shown_at_the_left", {0, 200}, {420, 640}, {50, 60}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velkaro
