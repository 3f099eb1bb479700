#pragma once
// When a page that does not respond is loaded again. The runtime reports an
// unresponsive renderer every few seconds for as long as it is busy, and a
// busy machine is reason enough: a report alone is no failure, and an idle
// page says nothing that would tell it apart from a hung one. So a report
// has the host ask the page for a sign of life (a token it must echo); the
// page is reloaded only when that echo has not come within a bounded wait,
// and never counted as a failure in a row. Portable: the time comes from
// the caller.
#include <cstdint>

namespace velkaro {

// How long the page has to echo a token before it counts as hung. A healthy
// page echoes within milliseconds, and within seconds on a machine that is
// swapping.
inline constexpr std::uint64_t kPageEchoWaitMs = 30'000;

class UnresponsivePage {
public:
    enum class Step {
        wait,    // nothing to do now
        ask,     // send the page token() to echo, and look again (waited) after kPageEchoWaitMs
        reload,  // no echo in time: load the page again
    };

    // The runtime reported the renderer unresponsive at now_ms.
    Step reported(std::uint64_t now_ms) {
        if (asking_) return waited(now_ms);
        asking_ = true;
        asked_at_ = now_ms;
        ++token_;
        return Step::ask;
    }
    // The wait for the echo may be over at now_ms.
    Step waited(std::uint64_t now_ms) {
        if (!asking_ || now_ms - asked_at_ < kPageEchoWaitMs) return Step::wait;
        asking_ = false;
        return Step::reload;
    }
    // The page echoed token: alive. Only the echo of the last question
    // counts; a message the page sent before it was asked proves nothing.
    void echoed(std::uint64_t token) {
        if (asking_ && token == token_) asking_ = false;
    }
    // A new page was loaded: nothing is asked of it yet.
    void restarted() { asking_ = false; }

    // The token of the last question (never 0).
    std::uint64_t token() const { return token_; }
    bool asking() const { return asking_; }

private:
    bool asking_ = false;
    std::uint64_t asked_at_ = 0;
    std::uint64_t token_ = 0;
};

}  // namespace velkaro
