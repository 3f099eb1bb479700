// The shell's window and tray on a real Win32 window, in this process: the
// host's commands reach them through the same bridge the page uses.
#include <windows.h>

#include <gtest/gtest.h>
#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

#include "host/bridge/bridge.hpp"
#include "host/bridge/json_out.hpp"
#include "host/app/commands.hpp"
#include "host/app/host_context.hpp"
#include "host/shell/win32/win32_shell.hpp"
#include "host/app/shell_facilities.hpp"
#include "host/app/startup.hpp"
#include "host/system/utf16_win.hpp"
#include "host/window/docking.hpp"
#include "i18n/host/catalog.hpp"
#include "shell_test_support.hpp"

namespace velkaro {
namespace {

using test::pump;
using test::pump_until;

// The optional dpi goes into the shell options. Plain commands are registered on commands, and the
// shell facilities on their own table. The members are declared so that shell is built first and
// bridge last.
struct ShellHarness {
    explicit ShellHarness(std::optional<unsigned> dpi = std::nullopt)
        : shell(Win32ShellOptions{dpi, true}), store(make_state_store(shell)), context{shell, store}, bridge(commands) {
        register_host_commands(commands, context);
        register_shell_facilities(facilities, shell);
        // Requests whose cmd begins with "shell." go to the facilities table, as the
        // shell.outer_position calls below rely on.
        bridge.add_route("shell.", facilities);
    }
    ~ShellHarness() {
        shell.tear_down();
        pump(0);  // leave no quit request for the next test
    }
    // The request always has id 1. args must already be JSON text and defaults to an empty object.
    std::string call(const std::string& cmd, const std::string& args = "{}") {
        return bridge.handle(R"({"id":1,"cmd":")" + cmd + R"(","args":)" + args + "}");
    }
    // This dereferences main_window() without checking it, so it is only usable after
    // create_main_window succeeded.
    HWND hwnd() const { return shell.main_window()->hwnd(); }
    RECT window_rect() const {
        RECT r{};
        ::GetWindowRect(hwnd(), &r);
        return r;
    }
    SIZE client_size() const {
        RECT r{};
        ::GetClientRect(hwnd(), &r);
        // GetClientRect always reports left and top as 0, so right and bottom are the client width
        // and height.
        return {r.right, r.bottom};
    }

    Win32Shell shell;
    StateStore store;
    HostContext context;
    CommandTable commands;
    CommandTable facilities;
    Bridge bridge;
};

class ShellWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        harness = std::make_unique<ShellHarness>();
        ASSERT_TRUE(harness->shell.create_main_window());
        // Pumping lets the messages from window creation be handled before any test looks at the
        // window.
        pump(50);
    }
    // Resetting the harness runs its destructor, which tears down the shell and drains the queue
    // before the next test.
    void TearDown() override { harness.reset(); }
    std::unique_ptr<ShellHarness> harness;
};

TEST_F(ShellWindowTest, FramelessWindowKeepsSizingBordersAndSitsInTheTaskbar) {
    HWND w = harness->hwnd();
    const LONG_PTR style = ::GetWindowLongPtrW(w, GWL_STYLE);
    const LONG_PTR ex_style = ::GetWindowLongPtrW(w, GWL_EXSTYLE);
    EXPECT_TRUE(style & WS_THICKFRAME);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_TRUE(style & WS_MAXIMIZEBOX);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_VISIBLE);
    EXPECT_TRUE(ex_style & WS_EX_APPWINDOW);
    EXPECT_FALSE(ex_style & WS_EX_TOOLWINDOW);
    EXPECT_FALSE(ex_style & WS_EX_TOPMOST);
    wchar_t title[64] = {};
    ::GetWindowTextW(w, title, 64);
    EXPECT_STREQ(title, L"Velkaro");

    // No caption: the client area starts at the window's top edge.
    POINT origin{0, 0};
    ::ClientToScreen(w, &origin);
    // The client area's top equals the window's top, so no caption or top frame sits above it.
    EXPECT_EQ(origin.y, harness->window_rect().top);
    // Having no owner, together with WS_EX_APPWINDOW, is what gives the window its own taskbar
    // button.
    EXPECT_EQ(::GetWindow(w, GW_OWNER), nullptr);
}

TEST_F(ShellWindowTest, ANewWindowStartsClearOfEveryEdgeAndStaysUndocked) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(::GetMonitorInfoW(::MonitorFromWindow(harness->hwnd(), MONITOR_DEFAULTTONEAREST), &info));
    const RECT& work = info.rcWork;
    const RECT r = harness->window_rect();
    for (const LONG gap : {r.left - work.left, r.top - work.top, work.right - r.right, work.bottom - r.bottom}) {
        // Each of the four gaps to the work area is at least kSnapDistance, which is why the snap
        // below finds no edge.
        EXPECT_GE(gap, kSnapDistance);
    }
    EXPECT_EQ(harness->call("snap_window_if_near_edge"),
              R"({"id":1,"ok":true,"value":{"docked":false,"position":"none"}})");
}

TEST_F(ShellWindowTest, DockingCommandsMoveTheRealWindowOnItsMonitor) {
    HWND w = harness->hwnd();
    HMONITOR monitor = ::MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(::GetMonitorInfoW(monitor, &info));
    const RECT m = info.rcMonitor;
    const RECT before = harness->window_rect();
    const int width = before.right - before.left;
    const int height = before.bottom - before.top;

    // 24 px below the top edge snaps there; x stays.
    ::SetWindowPos(w, nullptr, m.left + 100, m.top + 24, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(harness->call("snap_window_if_near_edge"),
              R"({"id":1,"ok":true,"value":{"docked":true,"position":"top"}})");
    EXPECT_EQ(harness->window_rect().top, m.top);
    EXPECT_EQ(harness->window_rect().left, m.left + 100);

    struct Case {
        const char* edge;
        const char* command;
        int x;  // expected outer position; the other coordinate stays
        int y;
    };
    const int y0 = m.top + 200;
    const int x0 = m.left + 300;
    // When hidden, the window leaves a strip of 4 pixels on screen, and when shown it lies flush
    // with the edge. For example, a 420-pixel-wide window on a monitor whose left is 0 hides at x
    // = -416, and on the right at m.right - 4.
    const Case cases[] = {
        {"left", "hide_docked_window", m.left - width + 4, y0},
        {"left", "show_docked_window", m.left, y0},
        {"right", "hide_docked_window", m.right - 4, y0},
        {"right", "show_docked_window", m.right - width, y0},
        {"top", "hide_docked_window", x0, m.top - height + 4},
        {"top", "show_docked_window", x0, m.top},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.edge);
        // Before each case, the window moves to a neutral spot 150 pixels inside the edge under
        // test. It keeps x0 or y0, whichever coordinate must not change.
        const bool along_top = std::string(c.edge) == "top";
        ::SetWindowPos(w, nullptr, along_top ? x0 : m.left + 150, along_top ? m.top + 150 : y0, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER);
        EXPECT_EQ(harness->call(c.command, std::string(R"({"position":")") + c.edge + "\"}"),
                  R"({"id":1,"ok":true,"value":null})");
        const RECT r = harness->window_rect();
        EXPECT_EQ(r.left, c.x);
        EXPECT_EQ(r.top, c.y);
        if (std::string(c.command) == "show_docked_window") {
            // A shown docked window is made topmost so it stays above other windows.
            EXPECT_TRUE(::GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
        }
    }
    // Hiding returns "always on top" to the saved setting (off by default).
    harness->call("hide_docked_window", R"({"position":"top"})");
    EXPECT_FALSE(::GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

TEST_F(ShellWindowTest, WindowCommandsMinimizeHideShowAndAlwaysOnTop) {
    HWND w = harness->hwnd();
    EXPECT_EQ(harness->call("minimize_window"), R"({"id":1,"ok":true,"value":null})");
    EXPECT_TRUE(::IsIconic(w));
    EXPECT_EQ(harness->call("hide_window_to_tray"), R"({"id":1,"ok":true,"value":null})");
    EXPECT_FALSE(::IsWindowVisible(w));
    // Both minimized and hidden: shown and restored again.
    EXPECT_EQ(harness->call("show_main_window"), R"({"id":1,"ok":true,"value":null})");
    EXPECT_TRUE(::IsWindowVisible(w));
    EXPECT_FALSE(::IsIconic(w));

    EXPECT_EQ(harness->call("set_window_always_on_top", R"({"enabled":true})"), R"({"id":1,"ok":true,"value":null})");
    EXPECT_TRUE(::GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
    harness->call("set_window_always_on_top", R"({"enabled":false})");
    EXPECT_FALSE(::GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

TEST_F(ShellWindowTest, PageFacilitiesReportPhysicalPixels) {
    const RECT r = harness->window_rect();
    // These values come straight from GetWindowRect in this process, so they are the same physical
    // pixels the page facilities report.
    EXPECT_EQ(harness->call("shell.outer_position"),
              R"({"id":1,"ok":true,"value":{"x":)" + std::to_string(r.left) + R"(,"y":)" + std::to_string(r.top) + "}}");
    EXPECT_EQ(harness->call("shell.outer_size"), R"({"id":1,"ok":true,"value":{"width":)" +
                                                     std::to_string(r.right - r.left) + R"(,"height":)" +
                                                     std::to_string(r.bottom - r.top) + "}}");
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ::GetMonitorInfoW(::MonitorFromWindow(harness->hwnd(), MONITOR_DEFAULTTONEAREST), &info);
    const RECT& m = info.rcMonitor;
    EXPECT_EQ(harness->call("shell.current_monitor"),
              R"({"id":1,"ok":true,"value":{"x":)" + std::to_string(m.left) + R"(,"y":)" + std::to_string(m.top) +
                  R"(,"width":)" + std::to_string(m.right - m.left) + R"(,"height":)" +
                  std::to_string(m.bottom - m.top) + "}}");
    POINT cursor{};
    ::GetCursorPos(&cursor);
    EXPECT_EQ(harness->call("shell.cursor_position"), R"({"id":1,"ok":true,"value":{"x":)" +
                                                          std::to_string(cursor.x) + R"(,"y":)" +
                                                          std::to_string(cursor.y) + "}}");
    // No button is held: the window does not start moving.
    EXPECT_NE(harness->call("shell.start_dragging").find(R"("ok":false)"), std::string::npos);
}

TEST_F(ShellWindowTest, ThePageHearsOfEachMoveOnceAfterIt) {
    std::vector<std::string> events;
    // The sink holds a reference to the local events vector. It is cleared at the end of the test,
    // before the vector goes away.
    harness->shell.set_page_sink([&events](std::string json) { events.push_back(std::move(json)); });
    HWND w = harness->hwnd();
    const RECT r = harness->window_rect();
    // A drag asks before each step (WM_MOVING); the step itself is the move.
    RECT proposed{r.left + 30, r.top + 20, r.right + 30, r.bottom + 20};
    ::SendMessageW(w, WM_MOVING, 0, reinterpret_cast<LPARAM>(&proposed));
    // WM_MOVING alone is only a proposal, so nothing is told to the page yet.
    EXPECT_TRUE(events.empty());
    ::SetWindowPos(w, nullptr, proposed.left, proposed.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The real move is told exactly once, as a single kWindowMovedEvent.
    EXPECT_EQ(events, std::vector<std::string>{std::string(kWindowMovedEvent)});
    harness->shell.set_page_sink(nullptr);
}

// The page asks for a snap after each move it hears of: the host's own moves
// are not told, and a window tucked away near a corner stays at its edge.
TEST_F(ShellWindowTest, TheHostsOwnMovesAreNotToldAndATuckedAwayWindowKeepsItsEdge) {
    HWND w = harness->hwnd();
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(::GetMonitorInfoW(::MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST), &info));
    const RECT m = info.rcMonitor;
    const int height = harness->window_rect().bottom - harness->window_rect().top;
    ::SetWindowPos(w, nullptr, m.left + 10, m.top + 6, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    std::vector<std::string> events;
    harness->shell.set_page_sink([&events](std::string json) { events.push_back(std::move(json)); });

    // At 6 pixels below the monitor's top and 10 from its left, the window is within reach of both
    // edges, and the top one wins here.
    EXPECT_EQ(harness->call("snap_window_if_near_edge"),
              R"({"id":1,"ok":true,"value":{"docked":true,"position":"top"}})");
    EXPECT_EQ(harness->call("hide_docked_window", R"({"position":"top"})"), R"({"id":1,"ok":true,"value":null})");
    EXPECT_EQ(harness->window_rect().top, m.top - height + 4);
    // Within reach of the left edge, tucked away at the top: left alone.
    EXPECT_EQ(harness->call("snap_window_if_near_edge"),
              R"({"id":1,"ok":true,"value":{"docked":false,"position":"none"}})");
    // The window is within reach of the left edge but tucked away at the top, so the snap leaves
    // it where it is.
    EXPECT_EQ(harness->window_rect().left, m.left + 10);
    EXPECT_EQ(harness->window_rect().top, m.top - height + 4);
    EXPECT_EQ(harness->call("show_docked_window", R"({"position":"top"})"), R"({"id":1,"ok":true,"value":null})");
    EXPECT_EQ(harness->window_rect().top, m.top);
    // Neither the snap nor the hide and show moves made by the host reached the page.
    EXPECT_EQ(events, std::vector<std::string>{});

    ::SetWindowPos(w, nullptr, m.left + 300, m.top + 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // A move made by someone other than the host is told once.
    EXPECT_EQ(events, std::vector<std::string>{std::string(kWindowMovedEvent)});
    harness->shell.set_page_sink(nullptr);
}

TEST_F(ShellWindowTest, ExitRequestEndsTheLoopWithCodeZero) {
    EXPECT_EQ(harness->call("exit_app"), R"({"id":1,"ok":true,"value":null})");
    // exit_app posts a quit with code 0. pump returns that code instead of letting it end
    // anything.
    EXPECT_EQ(pump(50), std::optional<int>(0));
}

TEST_F(ShellWindowTest, ClosingTheWindowEndsTheLoopWithCodeZero) {
    // Alt+F4 arrives as the system's close command.
    ::SendMessageW(harness->hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(pump(50), std::optional<int>(0));
    // Closing removes the main window. Commands aimed at the window then fail, but exit_app still
    // succeeds.
    EXPECT_EQ(harness->shell.window(kMainWindowLabel), nullptr);
    EXPECT_NE(harness->call("minimize_window").find(R"("ok":false)"), std::string::npos);
    EXPECT_EQ(harness->call("exit_app"), R"({"id":1,"ok":true,"value":null})");
}

// ---- sizes at two DPI settings ----------------------------------------------

struct DpiCase {
    // The sizes in this case are client sizes in physical pixels at the given dpi.
    unsigned dpi;
    SIZE initial;
    SIZE minimum;
};

class ShellWindowDpiTest : public ::testing::TestWithParam<DpiCase> {};

TEST_P(ShellWindowDpiTest, StartsAtItsLogicalSizeAndKeepsItsMinimum) {
    const DpiCase& c = GetParam();
    ShellHarness harness(c.dpi);
    ASSERT_TRUE(harness.shell.create_main_window());
    pump(50);
    EXPECT_EQ(harness.client_size().cx, c.initial.cx);
    EXPECT_EQ(harness.client_size().cy, c.initial.cy);
    ::SetWindowPos(harness.hwnd(), nullptr, 0, 0, 50, 50, SWP_NOMOVE | SWP_NOZORDER);
    // A request for 50 by 50 is held at the minimum client size.
    EXPECT_EQ(harness.client_size().cx, c.minimum.cx);
    EXPECT_EQ(harness.client_size().cy, c.minimum.cy);
}

INSTANTIATE_TEST_SUITE_P(Dpi, ShellWindowDpiTest,
                         ::testing::Values(DpiCase{96, {420, 640}, {360, 460}}, DpiCase{144, {630, 960}, {540, 690}}));

TEST(ShellWindowDpiChange, MinimumFollowsTheNewDpi) {
    ShellHarness harness(96u);
    ASSERT_TRUE(harness.shell.create_main_window());
    pump(50);
    const RECT r = harness.window_rect();
    RECT suggested{r.left, r.top, r.left + 700, r.top + 1000};
    ::SendMessageW(harness.hwnd(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    // A free window takes the width of the suggested rectangle, which is 700 here.
    EXPECT_EQ(harness.window_rect().right - harness.window_rect().left, 700);
    ::SetWindowPos(harness.hwnd(), nullptr, 0, 0, 50, 50, SWP_NOMOVE | SWP_NOZORDER);
    // After the change, the minimum follows the new dpi of 144: 540 by 690 instead of 360 by 460.
    EXPECT_EQ(harness.client_size().cx, 540);
    EXPECT_EQ(harness.client_size().cy, 690);
}

// A window hidden at an edge lies mostly beyond its monitor, which is how a
// neighbour of another scale comes to rescale it: it takes the new size and
// keeps a strip of four physical pixels on its monitor, whatever place the
// system suggests. Wine has one monitor, so the message is sent by hand.
TEST(ShellWindowDpiChange, AWindowHiddenAtAnEdgeKeepsItsStrip) {
    ShellHarness harness(96u);
    ASSERT_TRUE(harness.shell.create_main_window());
    pump(50);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(::GetMonitorInfoW(::MonitorFromWindow(harness.hwnd(), MONITOR_DEFAULTTONEAREST), &info));
    const RECT m = info.rcMonitor;
    struct Case {
        const char* edge;
        int x;  // expected outer position at 630 x 960
        int y;
    };
    const int along = 120;
    // The expected positions use the new outer size of 630 by 960. For example, the left case
    // gives m.left - 630 + 4, which leaves 4 pixels on the monitor.
    const Case cases[] = {
        {"left", m.left - 630 + 4, m.top + along},
        {"right", m.right - 4, m.top + along},
        {"top", m.left + along, m.top - 960 + 4},
    };
    // Each case starts from 420 by 640 at 96 dpi. The dpi message at the end of the loop body
    // returns the window to 96 for the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edge);
        ::SetWindowPos(harness.hwnd(), nullptr, m.left + along, m.top + along, 420, 640, SWP_NOZORDER);
        ASSERT_EQ(harness.call("hide_docked_window", std::string(R"({"position":")") + c.edge + "\"}"),
                  R"({"id":1,"ok":true,"value":null})");
        // The suggested place lies well inside the monitor, and a hidden window ignores it and
        // keeps its strip.
        RECT suggested{m.left + 50, m.top + 60, m.left + 50 + 630, m.top + 60 + 960};
        ::SendMessageW(harness.hwnd(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
        const RECT r = harness.window_rect();
        EXPECT_EQ(r.right - r.left, 630);
        EXPECT_EQ(r.bottom - r.top, 960);
        EXPECT_EQ(r.left, c.x);
        EXPECT_EQ(r.top, c.y);
        ::SendMessageW(harness.hwnd(), WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&suggested));
    }
    // A free window goes where the system suggests.
    ::SetWindowPos(harness.hwnd(), nullptr, m.left + along, m.top + along, 420, 640, SWP_NOZORDER);
    RECT suggested{m.left + 50, m.top + 60, m.left + 50 + 630, m.top + 60 + 960};
    ::SendMessageW(harness.hwnd(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    // A window that is not docked moves to the suggested top-left corner.
    EXPECT_EQ(harness.window_rect().left, m.left + 50);
    EXPECT_EQ(harness.window_rect().top, m.top + 60);
}

// ---- the tray -----------------------------------------------------------------

std::wstring menu_label(HMENU menu, int position) {
    wchar_t text[128] = {};
    ::GetMenuStringW(menu, static_cast<UINT>(position), text, 128, MF_BYPOSITION);
    return text;
}

bool tray_icon_present(HWND owner) {
    // Modifying succeeds only for an icon that is there.
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = owner;
    // This uses icon id 1, the same id that click passes as wParam to the tray's callback message.
    data.uID = 1;
    data.uFlags = NIF_TIP;
    wcscpy(data.szTip, L"Velkaro");
    return ::Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

class ShellTrayTest : public ShellWindowTest {
protected:
    void SetUp() override {
        ShellWindowTest::SetUp();
        // The position 8 is the length of {"id":1, so "ok":true must come right after the id.
        ASSERT_EQ(harness->call("set_language", R"({"locale":"en-US"})").find(R"("ok":true)"), 8u);
        // The setup step is what adds the tray icon, which the next assertion checks for under
        // kTrayId.
        ASSERT_TRUE(run_setup_step(harness->context));
        ASSERT_TRUE(harness->shell.has_tray(kTrayId));
        harness->call("set_language", R"({"locale":"en-US"})");
    }
    // The index counts from kFirstCommand. As the menu test shows, 0 is Show window, 1 is Hide to
    // tray and 2 is Exit.
    void choose(int index) {
        ::PostMessageW(harness->hwnd(), WM_COMMAND, MAKEWPARAM(Win32Tray::kFirstCommand + index, 0), 0);
    }
    // This posts the tray's callback message with icon id 1 and the mouse message in lParam.
    void click(UINT mouse_message) {
        ::PostMessageW(harness->hwnd(), Win32Tray::kCallbackMessage, 1, mouse_message);
    }
};

TEST_F(ShellTrayTest, IconIsAddedWithItsMenuRenewedOnALanguageChange) {
    EXPECT_TRUE(tray_icon_present(harness->hwnd()));
    HMENU menu = harness->shell.tray()->menu_handle();
    ASSERT_EQ(::GetMenuItemCount(menu), 3);
    EXPECT_EQ(menu_label(menu, 0), L"Show window");
    EXPECT_EQ(menu_label(menu, 1), L"Hide to tray");
    EXPECT_EQ(menu_label(menu, 2), L"Exit");

    EXPECT_EQ(harness->call("set_language", R"({"locale":"fr-FR"})").find(R"("ok":true)"), 8u);
    menu = harness->shell.tray()->menu_handle();
    ASSERT_EQ(::GetMenuItemCount(menu), 3);
    const char* keys[] = {"tray.show", "tray.hide", "tray.quit"};
    for (int i = 0; i < 3; ++i) {
        // The French labels come from the catalog's localize, and each differs from its English
        // text, so the menu really was rebuilt.
        EXPECT_EQ(menu_label(menu, i), *utf8_to_wide(localize(keys[i])));
        EXPECT_NE(menu_label(menu, i), std::wstring(i == 0 ? L"Show window" : i == 1 ? L"Hide to tray" : L"Exit"));
    }
    // Rebuilding the menu leaves the icon in place.
    EXPECT_TRUE(tray_icon_present(harness->hwnd()));
}

TEST_F(ShellTrayTest, MenuItemsAndLeftClickShowHideAndQuit) {
    HWND w = harness->hwnd();
    choose(1);  // Hide
    pump(50);
    EXPECT_FALSE(::IsWindowVisible(w));
    choose(1);  // Hide again: nothing changes
    pump(50);
    EXPECT_FALSE(::IsWindowVisible(w));
    choose(0);  // Show
    pump(50);
    EXPECT_TRUE(::IsWindowVisible(w));

    ::ShowWindow(w, SW_HIDE);
    // The window stays hidden after the press, because only the release counts as a click.
    click(WM_LBUTTONDOWN);  // a press alone does nothing
    pump(50);
    EXPECT_FALSE(::IsWindowVisible(w));
    click(WM_LBUTTONUP);  // the release is the click
    pump(50);
    EXPECT_TRUE(::IsWindowVisible(w));

    choose(2);  // Exit
    EXPECT_EQ(pump(50), std::optional<int>(0));
    // Exit posts quit code 0 and also removes the tray icon.
    EXPECT_FALSE(tray_icon_present(w));
}

TEST_F(ShellTrayTest, IconComesBackWhenTheTaskbarIsCreatedAgain) {
    HWND w = harness->hwnd();
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = w;
    data.uID = 1;
    ::Shell_NotifyIconW(NIM_DELETE, &data);  // as if Explorer had restarted
    ASSERT_FALSE(tray_icon_present(w));
    ::SendMessageW(w, ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    // The registered TaskbarCreated message makes the shell add its icon again.
    EXPECT_TRUE(tray_icon_present(w));
}

}  // namespace
}  // namespace velkaro
