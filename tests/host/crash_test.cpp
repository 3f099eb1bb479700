// A host killed at random moments while it saves one of two libraries over
// and over: the state file is always exactly one of them, and the next start
// leaves no temporary behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <thread>

#include "host/bridge/json_out.hpp"
#include "host/state/state_json.hpp"
#include "test_folder.hpp"

namespace velkaro {
namespace {

// Big enough that a save takes a while, so that kills land inside saves.
AppStateData library(char fill, int entries) {
    AppStateData state;
    for (int i = 0; i < entries; ++i) {
        ShortcutRecord r;
        // Ids carry the fill letter, so library A holds ids A0 to A599 and library B holds B0 to
        // B599.
        r.id = std::string(1, fill) + std::to_string(i);
        r.name = "entry " + std::to_string(i);
        r.targetPath = "C:\\Program Files\\App\\app.exe";
        // 600 entries of 3000 icon characters give about 1.8 MB of icon text per library.
        r.iconDataUrl = "data:image/png;base64," + std::string(3000, fill);
        r.showCommand = "normal";
        state.shortcuts.push_back(std::move(r));
    }
    state.groups.push_back(GroupRecord{"group-common", std::string(1, fill), 10, "a", "b"});
    return state;
}

std::vector<std::string> temporaries_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // rfind at position 0 is a prefix test, so only names starting with the temporary's prefix
        // count.
        if (name.rfind("velkaro.json.tmp-", 0) == 0) names.push_back(name);
    }
    return names;
}

// velkaro-headless with a pipe each way.
struct Child {
    pid_t pid = -1;
    int in = -1;   // its standard input
    int out = -1;  // its standard output
};

Child start_host(const std::string& folder) {
    int to_child[2], from_child[2];
    // O_CLOEXEC keeps these ends out of later hosts. dup2 in the child makes copies on 0 and 1
    // without the flag, so those copies survive execl. If a pipe fails, pid stays -1.
    if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) return {};
    const pid_t pid = ::fork();
    // In the child, exit code 127 reports that execl failed.
    if (pid == 0) {
        ::dup2(to_child[0], 0);
        ::dup2(from_child[1], 1);
        ::execl(VELKARO_HEADLESS_PATH, VELKARO_HEADLESS_PATH, folder.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    return Child{pid, to_child[1], from_child[0]};
}

// SIGPIPE is ignored, so a write to a killed host fails with EPIPE instead of ending the test
// process. This returns false and stops the save loop. EINTR is retried.
bool write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads one byte at a time so nothing past the newline is consumed. It stops at end of file or an
// error and returns whatever was read.
std::string read_line(int fd) {
    std::string line;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
    return line;
}

TEST(CrashDuringSaves, TheFileIsAlwaysOneWholeLibraryAndNoTemporaryOutlivesTheNextStart) {
    ::signal(SIGPIPE, SIG_IGN);
    testing::TestFolder folder;
    const AppStateData a = library('A', 600), b = library('B', 600);
    const std::string text_a = write_state_document(a), text_b = write_state_document(b);
    // Each request wraps the library's JSON in a save_app_state command. The expected file
    // contents come from write_state_document instead.
    const std::string save_a = R"({"id":1,"cmd":"save_app_state","args":{"state":)" + to_json(a) + "}}\n";
    const std::string save_b = R"({"id":2,"cmd":"save_app_state","args":{"state":)" + to_json(b) + "}}\n";
    const std::string file = folder.file("velkaro.json");
    // The file starts as a whole library A, so even a kill before the first save must find A.
    testing::write_text(file, text_a);

    // A fixed seed makes the kill delays repeat from run to run.
    std::mt19937 random(20261213);
    constexpr int kKills = 100;
    int holding_a = 0, holding_b = 0, left_temporaries = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        Child host = start_host(folder.path());
        ASSERT_GT(host.pid, 0);
        // Once it answers, its start-up has tidied the folder.
        ASSERT_TRUE(write_all(host.in, "{\"id\":0,\"cmd\":\"sim.calls\"}\n"));
        ASSERT_EQ(read_line(host.out).rfind(R"({"id":0,"ok":true)", 0), 0u);
        EXPECT_TRUE(temporaries_in(folder.path()).empty()) << "after start " << kill;

        // Delays range from 0 to 119,999 microseconds, spreading the kills from the start of
        // writing into the middle of saves.
        const auto delay = std::chrono::microseconds(random() % 120000);
        // SIGKILL from another thread lands while the main thread is still writing saves, which
        // gives the host no chance to clean up.
        std::thread killer([&] {
            std::this_thread::sleep_for(delay);
            ::kill(host.pid, SIGKILL);
        });
        // Alternates B, A, B and so on, so consecutive saves always change the file. The loop ends
        // once the dead host's pipe rejects a write.
        for (int n = 0; write_all(host.in, n % 2 == 0 ? save_b : save_a); ++n) {
        }
        killer.join();
        ::close(host.in);
        ::close(host.out);
        int status = 0;
        ::waitpid(host.pid, &status, 0);
        // The host must have died from the kill, not exited on its own.
        ASSERT_TRUE(WIFSIGNALED(status));

        const std::string now = testing::read_text(file);
        ASSERT_TRUE(now == text_a || now == text_b) << "kill " << kill << ": " << now.size() << " bytes";
        (now == text_a ? holding_a : holding_b) += 1;
        // A leftover temporary is allowed here, because the check after the next start requires it
        // to be gone.
        left_temporaries += temporaries_in(folder.path()).empty() ? 0 : 1;
    }
    // One more start tidies up after the last kill and must load the file, which get_app_state
    // answering ok shows.
    Child last = start_host(folder.path());
    ASSERT_TRUE(write_all(last.in, "{\"id\":0,\"cmd\":\"get_app_state\"}\n"));
    const std::string answer = read_line(last.out);
    EXPECT_EQ(answer.rfind(R"({"id":0,"ok":true)", 0), 0u);
    EXPECT_TRUE(temporaries_in(folder.path()).empty());
    ::close(last.in);
    ::close(last.out);
    ::waitpid(last.pid, nullptr, 0);

    std::cout << kKills << " kills: file held library A " << holding_a << " times, B " << holding_b
              << " times; " << left_temporaries << " kills left a temporary, each gone at the next start\n";
    // Records the counts in the test report as well as on standard output.
    RecordProperty("kills", kKills);
    RecordProperty("left_temporaries", left_temporaries);
}

}  // namespace
}  // namespace velkaro
