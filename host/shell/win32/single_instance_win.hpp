#pragma once
// One running instance per logon session: a named mutex in the session's
// Local namespace says whether one runs; a message-only window of the running
// instance takes a second start's argument list and working folder by
// WM_COPYDATA and hands them to the host on the main thread.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/result.hpp"
#include "host/system/win_handles.hpp"

namespace velkaro {

struct HandOver {
    std::vector<std::wstring> arguments;
    std::wstring working_folder;
};

// The WM_COPYDATA payload: the working folder, then each argument, each one
// ended by a NUL. Decoding refuses a payload that does not end with a NUL.
std::wstring encode_hand_over(const HandOver& data);
Result<HandOver> decode_hand_over(std::wstring_view payload);

class SingleInstance {
public:
    using Receiver = std::function<void(HandOver)>;

    // key: the application identifier. Fails only when the mutex cannot be made.
    static Result<std::unique_ptr<SingleInstance>> acquire(std::wstring_view key);
    ~SingleInstance();

    // False when another process of this session holds the key already.
    bool is_first() const { return first_; }

    // The running instance: starts taking hand-overs; each is delivered by a
    // posted message, after the sender has been let go.
    Status listen(Receiver receiver);

    // A second start: gives data to the running instance, waiting up to
    // timeout_ms for its window to exist (it may be starting right now).
    Status hand_over(const HandOver& data, unsigned timeout_ms) const;

    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

private:
    SingleInstance(std::wstring key, win::Handle mutex, bool first)
        : key_(std::move(key)), mutex_(std::move(mutex)), first_(first) {}
    static LRESULT CALLBACK window_proc(HWND, UINT, WPARAM, LPARAM);

    std::wstring key_;
    win::Handle mutex_;
    bool first_;
    HWND window_ = nullptr;
    Receiver receiver_;
    std::vector<HandOver> pending_;
};

// This process's argument list and working folder.
HandOver current_process_hand_over();

}  // namespace velkaro
