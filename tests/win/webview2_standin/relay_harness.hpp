#pragma once
// A tiny harness of the stand-in's relay for tests: listens on 127.0.0.1,
// starts a staged velkaro.exe pointed at it, and speaks the protocol in
// PROTOCOL.md line by line (no browser: the tests play the page's part).
#include <winsock2.h>
#include <windows.h>

#include <rapidjson/document.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/system/win_handles.hpp"

namespace velkaro::test {

// One received message: its line and the parsed object.
struct Message {
    std::string line;
    std::shared_ptr<rapidjson::Document> doc;

    std::string text(const char* name) const;
    bool flag(const char* name) const;
    std::int64_t number(const char* name) const;
    bool has(const char* name) const;
    bool is(const char* type) const { return text("t") == type; }
};

// A line as a message; one that is no JSON object answers every question
// with nothing.
Message parse_message(std::string line);

// The folder velkaro.exe was staged in beside this test's own folder.
std::wstring stage_folder();

class RelayHarness {
public:
    struct Launch {
        std::wstring program;                                // full path of velkaro.exe
        std::vector<std::pair<std::wstring, std::wstring>> environment;  // added for the child only
    };

    RelayHarness();
    ~RelayHarness();

    // Starts the program and waits for its stand-in to connect (unless
    // told not to). Launch's variables override the harness's own.
    bool start(const Launch& launch, std::string& error, bool wait_for_connection = true);
    // The next message that satisfies pred within the time; the ones passed
    // over are kept in seen().
    std::optional<Message> wait_for(const std::function<bool(const Message&)>& pred, DWORD timeout_ms = 20000);
    std::optional<Message> wait_for_type(const char* type, DWORD timeout_ms = 20000) {
        return wait_for([type](const Message& m) { return m.is(type); }, timeout_ms);
    }
    // Sends a request and waits for its reply.
    std::optional<Message> request(const std::string& json_without_id_close, DWORD timeout_ms = 20000);
    void send(const std::string& json);
    // Waits for the program's end; its exit code, or none on timeout.
    std::optional<DWORD> wait_exit(DWORD timeout_ms = 20000);
    DWORD pid() const { return pid_; }
    const std::vector<std::string>& seen() const { return seen_; }
    std::string seen_text() const;

private:
    std::optional<Message> next(DWORD timeout_ms);

    SOCKET listener_ = INVALID_SOCKET;
    SOCKET peer_ = INVALID_SOCKET;
    win::Handle process_;
    DWORD pid_ = 0;
    std::string pending_;
    std::vector<std::string> seen_;
    std::int64_t next_id_ = 1000;
};

}  // namespace velkaro::test
