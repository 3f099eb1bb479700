// The rule that decides when an unresponsive page is loaded again: a page
// that echoes is kept however long the runtime goes on reporting, one that
// does not is reloaded once the wait is over.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/shell/unresponsive_page.hpp"

namespace velkaro {
namespace {

using Step = UnresponsivePage::Step;

// Each case is a timeline in milliseconds played against a fresh UnresponsivePage. Reports and
// ends of the wait are checked against the Step the case expects, while echoes and restarts are
// only applied.
TEST(UnresponsivePage, ReloadsOnlyAPageThatDoesNotEchoWithinTheWait) {
    enum class Kind { report, waited, echo, stale_echo, restarted };
    struct Event {
        std::uint64_t at_ms;
        Kind kind;
        // Stays at Step::wait for echo, stale_echo and restarted events, whose step is never
        // checked.
        Step expected = Step::wait;  // for reports and waits
    };
    struct Case {
        const char* name;
        std::vector<Event> events;
    };
    const std::uint64_t s = 1000;
    const std::uint64_t wait = kPageEchoWaitMs;
    // In the first case each echo answers the question asked before it, so the wait ending at 80 s
    // + wait finds an echo and returns wait. In the second, wait - 1 still waits, wait reloads and
    // wait + 1 waits again, so one unanswered question brings one reload.
    const Case cases[] = {
        {"reports for minutes, each question echoed",
         {{0, Kind::report, Step::ask}, {1 * s, Kind::echo}, {15 * s, Kind::report, Step::ask}, {16 * s, Kind::echo},
          {35 * s, Kind::report, Step::ask}, {36 * s, Kind::echo}, {55 * s, Kind::report, Step::ask},
          {57 * s, Kind::echo}, {75 * s, Kind::report, Step::ask}, {80 * s, Kind::echo},
          {80 * s + wait, Kind::waited, Step::wait}, {120 * s, Kind::report, Step::ask}}},
        {"no echo: reloaded when the wait ends",
         {{0, Kind::report, Step::ask}, {wait - 1, Kind::waited, Step::wait}, {wait, Kind::waited, Step::reload},
          {wait + 1, Kind::waited, Step::wait}}},
        {"reports during the wait ask nothing more, and one after it reloads",
         {{0, Kind::report, Step::ask}, {5 * s, Kind::report, Step::wait}, {10 * s, Kind::report, Step::wait},
          {wait + 5 * s, Kind::report, Step::reload}, {wait + 10 * s, Kind::report, Step::ask}}},
        {"a slow echo within the wait keeps the page",
         {{0, Kind::report, Step::ask}, {wait - 1, Kind::echo}, {wait, Kind::waited, Step::wait}}},
        {"an echo of an earlier question proves nothing",
         {{0, Kind::report, Step::ask}, {1 * s, Kind::echo}, {10 * s, Kind::report, Step::ask},
          {11 * s, Kind::stale_echo}, {10 * s + wait, Kind::waited, Step::reload}}},
        {"a page loaded anew is not held to the old question",
         {{0, Kind::report, Step::ask}, {2 * s, Kind::restarted}, {wait, Kind::waited, Step::wait},
          {wait + 1, Kind::report, Step::ask}}},
    };
    for (const Case& c : cases) {
        // A new page for each case, so a question left open by one timeline can't carry into the
        // next.
        UnresponsivePage page;
        for (const Event& e : c.events) {
            switch (e.kind) {
                case Kind::report: {
                    // An ask must hand out a token different from the one before, and the echo
                    // events then answer with it.
                    const std::uint64_t before = page.token();
                    EXPECT_EQ(page.reported(e.at_ms), e.expected) << c.name << ", report at " << e.at_ms;
                    if (e.expected == Step::ask) {
                        EXPECT_NE(page.token(), before) << c.name << ": a new token";
                    }
                    break;
                }
                case Kind::waited:
                    EXPECT_EQ(page.waited(e.at_ms), e.expected) << c.name << ", wait over at " << e.at_ms;
                    break;
                case Kind::echo:
                    page.echoed(page.token());
                    break;
                case Kind::stale_echo:
                    // Any token but the current one; the case expects the wait to end in a reload,
                    // as if nothing had echoed.
                    page.echoed(page.token() - 1);
                    break;
                case Kind::restarted:
                    page.restarted();
                    break;
            }
        }
    }
}

}  // namespace
}  // namespace velkaro
