#pragma once
// The Start menu read on a thread of its own: a big menu takes seconds
// through the shell's link objects, and the window goes on answering
// meanwhile. The answer comes back on the window's thread.
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/bridge/command_table.hpp"

namespace velkaro {

class StartMenuReader {
public:
    // On the window's thread, which gets the answers.
    StartMenuReader();
    // Stops a reading under way and waits for its thread; its answer is dropped.
    ~StartMenuReader();
    StartMenuReader(const StartMenuReader&) = delete;
    StartMenuReader& operator=(const StartMenuReader&) = delete;

    // Calls reply with the listing's answer, later, from the window's thread.
    // A request while a reading is under way shares its answer.
    void list(Reply reply);

    struct Mailbox;

private:
    static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    void deliver();

    HWND window_ = nullptr;
    std::shared_ptr<Mailbox> mailbox_;
    std::vector<Reply> waiting_;
    std::jthread worker_;
};

}  // namespace velkaro
