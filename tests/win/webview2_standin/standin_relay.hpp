#pragma once
// The stand-in runtime's line to the test harness: one TCP connection per
// process, JSON objects one per line both ways. A reader thread receives the
// harness's lines and hands each to the thread that made the environment
// (a message-only window there), as the real runtime raises its events on
// that thread.
#include <windows.h>

#include <functional>
#include <string>

namespace velkaro::standin {

// Connects to VELKARO_WV2_STANDIN (127.0.0.1:PORT) once per process and
// makes the calling thread the one that receives the harness's lines. False
// (with the reason) when the variable is missing or nobody listens.
bool relay_connect(std::function<void(std::string line)> on_line, std::string& reason);

// Sends one JSON object (without its newline). Safe from any thread.
void relay_send(const std::string& json);

// Runs fn later on the receiving thread, from its message loop (as the real
// runtime completes its asynchronous calls).
void relay_post(std::function<void()> fn);

}  // namespace velkaro::standin
