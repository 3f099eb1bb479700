// The headless host as the UI's end-to-end runs use it: a separate process
// fed one request per line, answering one line each, ending with an exit
// event and its exit code.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <rapidjson/document.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "window_fixture.hpp"

namespace velkaro {
namespace {

namespace fs = std::filesystem;

struct SessionResult {
    int exit_status = -1;  // the process's exit code, -1 when it did not exit normally
    std::map<int, std::string> answers;  // by request id
    std::vector<std::string> events;
};

SessionResult run_headless(const fs::path& data_folder, const fs::path& io_folder, const std::string& script) {
    const fs::path input = io_folder / "requests.txt";
    const fs::path output = io_folder / "answers.txt";
    std::ofstream(input, std::ios::binary) << script;

    SessionResult result;
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open(input.c_str(), O_RDONLY);
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0) _exit(126);
        execl(VELKARO_HEADLESS_PATH, VELKARO_HEADLESS_PATH, data_folder.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0) {
        ADD_FAILURE() << "cannot start the headless host";
        return result;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);

    std::ifstream answers(output, std::ios::binary);
    for (std::string line; std::getline(answers, line);) {
        rapidjson::Document doc;
        doc.Parse(line.c_str(), line.size());
        if (doc.HasParseError() || !doc.IsObject()) {
            ADD_FAILURE() << "not a JSON object: " << line;
        } else if (doc.HasMember("id") && doc["id"].IsInt()) {
            result.answers[doc["id"].GetInt()] = line;
        } else {
            result.events.push_back(line);
        }
    }
    return result;
}

class HeadlessSessionTest : public testing::WindowFixture {
protected:
    HeadlessSessionTest() { fs::create_directories(io); }
    ~HeadlessSessionTest() override {
        std::error_code ignored;
        fs::remove_all(io, ignored);
    }
    fs::path io = testing::make_temp_folder();
};

std::string ok(int id, const std::string& value) {
    return R"({"id":)" + std::to_string(id) + R"(,"ok":true,"value":)" + value + "}";
}

std::string window(int x, int y, bool visible, bool always_on_top, bool focused) {
    return R"({"exists":true,"x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y) +
           R"(,"width":420,"height":640,"minimized":false,"visible":)" + (visible ? "true" : "false") +
           R"(,"alwaysOnTop":)" + (always_on_top ? "true" : "false") + R"(,"focused":)" +
           (focused ? "true" : "false") + "}";
}

TEST_F(HeadlessSessionTest, SnapHideRevealChangeLanguageAndQuit) {
    store_settings(testing::docked_at("top"));  // as the UI stores it after the snap
    const std::string script =
        R"({"id":1,"cmd":"sim.set_window","args":{"x":300,"y":10,"focused":false}})" "\n"
        R"({"id":2,"cmd":"snap_window_if_near_edge","args":{}})" "\n"
        R"({"id":3,"cmd":"show_docked_window","args":{"position":"top"}})" "\n"
        R"({"id":4,"cmd":"hide_docked_window","args":{"position":"top"}})" "\n"
        R"({"id":5,"cmd":"sim.window","args":{}})" "\n"
        R"({"id":6,"cmd":"hide_window_to_tray","args":{}})" "\n"
        R"({"id":7,"cmd":"sim.tray_click","args":{"button":"left","kind":"up"}})" "\n"
        R"({"id":8,"cmd":"sim.window","args":{}})" "\n"
        R"({"id":9,"cmd":"set_language","args":{"locale":"fr-FR"}})" "\n"
        R"({"id":10,"cmd":"sim.tray","args":{}})" "\n"
        R"({"id":11,"cmd":"sim.tray_item","args":{"id":"quit"}})" "\n"
        R"({"id":12,"cmd":"sim.window","args":{}})" "\n";

    SessionResult session = run_headless(folder, io, script);

    EXPECT_EQ(session.exit_status, 0);
    EXPECT_EQ(session.answers[2], ok(2, R"({"docked":true,"position":"top"})"));
    EXPECT_EQ(session.answers[3], ok(3, "null"));
    EXPECT_EQ(session.answers[4], ok(4, "null"));
    // Tucked away above the top edge, back to the stored "always on top".
    EXPECT_EQ(session.answers[5], ok(5, window(300, -636, true, false, true)));
    EXPECT_EQ(session.answers[6], ok(6, "null"));
    // The tray's click shows the hidden window and brings it down into view.
    EXPECT_EQ(session.answers[8], ok(8, window(300, 0, true, false, true)));
    EXPECT_EQ(session.answers[9], ok(9, R"("fr-FR")"));
    EXPECT_EQ(session.answers[10],
              ok(10, R"({"exists":true,"id":"main-tray","tooltip":"Velkaro","menuOnLeftClick":false,"items":[)"
                     R"({"id":"show","label":"Afficher la fenêtre"},{"id":"hide","label":"Masquer"},)"
                     R"({"id":"quit","label":"Quitter"}]})"));
    EXPECT_EQ(session.answers[11], ok(11, "null"));
    EXPECT_FALSE(session.answers.contains(12)) << "requests after the exit must not run";
    EXPECT_EQ(session.events, (std::vector<std::string>{R"({"event":"exit","code":0})"}));
}

TEST_F(HeadlessSessionTest, QuitEndsTheProcessWhenTheExitRequestIsRefused) {
    const std::string script =
        R"({"id":1,"cmd":"sim.fail","args":{"op":"request_exit","error":"event loop gone"}})" "\n"
        R"({"id":2,"cmd":"sim.tray_item","args":{"id":"quit"}})" "\n"
        R"({"id":3,"cmd":"sim.window","args":{}})" "\n";

    SessionResult session = run_headless(folder, io, script);

    EXPECT_EQ(session.exit_status, 0);
    EXPECT_EQ(session.answers[1], ok(1, "null"));
    EXPECT_FALSE(session.answers.contains(3));
    EXPECT_EQ(session.events, (std::vector<std::string>{R"({"event":"exit","code":0})"}));
}

}  // namespace
}  // namespace velkaro
