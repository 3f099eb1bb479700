// The headless host as the UI's end-to-end runs use it: a separate process
// fed one request per line, answering one line each, ending with an exit
// event and its exit code.
#include <string>

#include "tests/host/headless_process.hpp"
#include "window_fixture.hpp"

namespace velkaro {
namespace {

using testing::HeadlessProcess;
using testing::WindowFixture;

std::string ok(int id, const std::string& value) {
    return R"({"id":)" + std::to_string(id) + R"(,"ok":true,"value":)" + value + "}";
}

std::string request(int id, const std::string& cmd, const std::string& args = "{}") {
    return R"({"id":)" + std::to_string(id) + R"(,"cmd":")" + cmd + R"(","args":)" + args + "}";
}

std::string window(int x, int y, bool visible, bool focused) {
    return R"({"exists":true,"x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y) +
           R"(,"width":420,"height":640,"minimized":false,"visible":)" + (visible ? "true" : "false") +
           R"(,"alwaysOnTop":false,"focused":)" + (focused ? "true" : "false") + "}";
}

constexpr const char* kExitEvent = R"({"event":"exit","code":0})";
constexpr const char* kMovedEvent = R"({"event":"window","kind":"moved"})";

TEST_F(WindowFixture, HeadlessSessionSnapsHidesRevealsChangesLanguageAndQuits) {
    store_settings(testing::docked_at("top"));  // as the UI stores it after the snap
    HeadlessProcess host(folder.path());

    // The user's move of the window is told after the answer; the host's own
    // moves (snap, hide, the tray's reveal) are not: the next line is the
    // next answer.
    EXPECT_EQ(host.request(request(1, "sim.set_window", R"({"x":300,"y":10,"focused":false})")), ok(1, "null"));
    EXPECT_EQ(host.read_line(), kMovedEvent);
    EXPECT_EQ(host.request(request(2, "snap_window_if_near_edge")), ok(2, R"({"docked":true,"position":"top"})"));
    EXPECT_EQ(host.request(request(3, "show_docked_window", R"({"position":"top"})")), ok(3, "null"));
    EXPECT_EQ(host.request(request(4, "hide_docked_window", R"({"position":"top"})")), ok(4, "null"));
    // Tucked away above the top edge, back to the stored "always on top".
    EXPECT_EQ(host.request(request(5, "sim.window")), ok(5, window(300, -636, true, true)));
    // The pointer reaching the band along the edge is told to the page, once.
    EXPECT_EQ(host.request(request(51, "watch_dock_band", R"({"position":"top"})")), ok(51, "null"));
    EXPECT_EQ(host.request(request(52, "sim.set_pointer", R"({"x":500,"y":16})")), ok(52, "null"));
    EXPECT_EQ(host.read_line(), R"({"event":"dock","kind":"band"})");
    EXPECT_EQ(host.request(request(53, "sim.set_pointer", R"({"x":500,"y":10})")), ok(53, "null"));

    EXPECT_EQ(host.request(request(6, "hide_window_to_tray")), ok(6, "null"));
    EXPECT_EQ(host.request(request(7, "sim.window")), ok(7, window(300, -636, false, false)));
    // The tray icon's click shows the window and brings it down into view.
    EXPECT_EQ(host.request(request(8, "sim.tray_click", R"({"button":"left","kind":"up"})")), ok(8, "null"));
    EXPECT_EQ(host.request(request(9, "sim.window")), ok(9, window(300, 0, true, true)));

    EXPECT_EQ(host.request(request(10, "set_language", R"({"locale":"fr-FR"})")), ok(10, R"("fr-FR")"));
    EXPECT_EQ(host.request(request(11, "sim.tray")),
              ok(11, R"({"exists":true,"id":"main-tray","tooltip":"Velkaro","menuOnLeftClick":false,"items":[)"
                     R"({"id":"show","label":"Afficher la fenêtre"},{"id":"hide","label":"Masquer"},)"
                     R"({"id":"quit","label":"Quitter"}]})"));

    EXPECT_EQ(host.request(request(12, "sim.tray_item", R"({"id":"quit"})")), ok(12, "null"));
    EXPECT_EQ(host.read_line(), kExitEvent);
    EXPECT_EQ(host.finish(), 0);
}

TEST_F(WindowFixture, HeadlessQuitEndsTheProcessWhenTheExitRequestIsRefused) {
    HeadlessProcess host(folder.path());

    EXPECT_EQ(host.request(request(1, "sim.fail", R"({"op":"request_exit","error":"event loop gone"})")),
              ok(1, "null"));
    // The process ends inside the handler: the exit event comes instead of
    // the answer.
    EXPECT_EQ(host.request(request(2, "sim.tray_item", R"({"id":"quit"})")), kExitEvent);
    EXPECT_EQ(host.finish(), 0);
}

}  // namespace
}  // namespace velkaro
