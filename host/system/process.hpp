#pragma once
// Child processes started by the shortcut services.
#include <chrono>
#include <expected>
#include <string>
#include <vector>

namespace velkaro {

struct ChildSpec {
    std::string program;            // a path, or a bare name looked up on the PATH
    std::vector<std::string> args;  // arguments after the program name
    std::string working_directory;  // empty: the host's current folder
};

// Starts the child and answers once it runs (or once the system said it
// can't). The host never waits for it; its exit is collected in the
// background so that no zombie remains. The error is the OS error code.
std::expected<void, int> start_detached(const ChildSpec& child);

// Starts the child and waits for its exit code. A child still running at the
// deadline is killed and counts as failed with exit code -1.
std::expected<int, int> run_and_wait(const ChildSpec& child, std::chrono::milliseconds limit);

}  // namespace velkaro
