#include "host/system/process.hpp"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace velkaro {
namespace {

// Owns the spawn attribute and file-action objects for one start.
class SpawnSetup {
public:
    SpawnSetup() {
        ok_ = posix_spawnattr_init(&attr_) == 0;
        if (ok_) actions_ok_ = posix_spawn_file_actions_init(&actions_) == 0;
    }
    ~SpawnSetup() {
        if (actions_ok_) posix_spawn_file_actions_destroy(&actions_);
        if (ok_) posix_spawnattr_destroy(&attr_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    int prepare(const ChildSpec& child, bool own_session) {
        if (!ok_ || !actions_ok_) return ENOMEM;
        // The child starts with an empty signal mask and default handlers,
        // whatever the host has blocked or ignored.
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGCHLD);
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (own_session) flags |= POSIX_SPAWN_SETSID;
        int rc = posix_spawnattr_setflags(&attr_, flags);
        if (rc == 0) rc = posix_spawnattr_setsigmask(&attr_, &none);
        if (rc == 0) rc = posix_spawnattr_setsigdefault(&attr_, &defaults);
        if (rc == 0 && !child.working_directory.empty())
            rc = posix_spawn_file_actions_addchdir_np(&actions_, child.working_directory.c_str());
        return rc;
    }

    int spawn(const ChildSpec& child, pid_t& pid) {
        std::vector<char*> argv;
        argv.reserve(child.args.size() + 2);
        argv.push_back(const_cast<char*>(child.program.c_str()));
        for (const auto& a : child.args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const bool search = child.program.find('/') == std::string::npos;
        return search ? posix_spawnp(&pid, child.program.c_str(), &actions_, &attr_, argv.data(), environ)
                      : posix_spawn(&pid, child.program.c_str(), &actions_, &attr_, argv.data(), environ);
    }

private:
    posix_spawnattr_t attr_{};
    posix_spawn_file_actions_t actions_{};
    bool ok_ = false;
    bool actions_ok_ = false;
};

// The system reads each text up to its first NUL: a child description holding one
// would start something else than it says.
bool holds_nul(const ChildSpec& child) {
    auto has = [](const std::string& s) { return s.find('\0') != std::string::npos; };
    if (has(child.program) || has(child.working_directory)) return true;
    for (const auto& a : child.args)
        if (has(a)) return true;
    return false;
}

std::expected<pid_t, int> start(const ChildSpec& child, bool own_session) {
    if (child.program.empty()) return std::unexpected(ENOENT);
    if (holds_nul(child)) return std::unexpected(EINVAL);
    SpawnSetup setup;
    int rc = setup.prepare(child, own_session);
    pid_t pid = -1;
    if (rc == 0) rc = setup.spawn(child, pid);
    if (rc != 0) return std::unexpected(rc);
    return pid;
}

}  // namespace

std::expected<void, int> start_detached(const ChildSpec& child) {
    auto pid = start(child, true);
    if (!pid) return std::unexpected(pid.error());
    // Only this child's exit is collected, so other waits of the host are
    // not disturbed; the thread ends with the child.
    try {
        std::thread([p = *pid] {
            int status = 0;
            while (::waitpid(p, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the child runs all the same; its exit status
        // then waits for the host's end.
    }
    return {};
}

std::expected<int, int> run_and_wait(const ChildSpec& child, std::chrono::milliseconds limit) {
    auto pid = start(child, false);
    if (!pid) return std::unexpected(pid.error());
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(*pid, &status, WNOHANG);
        if (r == *pid) break;
        if (r < 0 && errno != EINTR) return std::unexpected(errno);
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(*pid, SIGKILL);
            while (::waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
            }
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return -1;
}

}  // namespace velkaro
