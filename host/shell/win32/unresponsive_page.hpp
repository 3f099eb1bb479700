#pragma once
// When a page that does not respond is loaded again. The runtime reports an
// unresponsive renderer every few seconds for as long as it is busy, and a
// busy machine is reason enough: a report alone is no failure. Only a page
// that has gone without answering for a long while is reloaded, and never
// counted as a failure in a row. Portable: the time comes from the caller.
#include <cstdint>

namespace velkaro {

// How long reports must have gone on, without the page saying anything in
// between, before the page is reloaded.
inline constexpr std::uint64_t kUnresponsiveReloadMs = 60'000;
// Reports further apart than this belong to separate spells.
inline constexpr std::uint64_t kUnresponsiveGapMs = 20'000;

class UnresponsivePage {
public:
    // The runtime reported the renderer unresponsive at now_ms: true when the
    // page should be loaded again now.
    bool reported(std::uint64_t now_ms) {
        if (!in_spell_ || now_ms - last_ > kUnresponsiveGapMs) since_ = now_ms;
        in_spell_ = true;
        last_ = now_ms;
        if (now_ms - since_ < kUnresponsiveReloadMs) return false;
        in_spell_ = false;
        return true;
    }
    // The page spoke, or a new one was loaded: the spell is over.
    void answered() { in_spell_ = false; }

private:
    bool in_spell_ = false;
    std::uint64_t since_ = 0;
    std::uint64_t last_ = 0;
};

}  // namespace velkaro
