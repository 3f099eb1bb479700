// The global hot key: what a combination text means, what the host answers
// when the desktop refuses it, and what pressing it does to the window.
#include <string>
#include <vector>

#include "host/bridge/json_out.hpp"
#include "host/shell/headless/simulated_hot_keys.hpp"
#include "host/window/docking.hpp"
#include "host/window/global_hot_key.hpp"
#include "tests/host/headless_process.hpp"
#include "window_fixture.hpp"

namespace velkaro {
namespace {

using testing::WindowFixture;
using testing::docked_at;

// Builds the expected parse result from its modifier flags, in Ctrl, Alt, Shift, Win order, and
// the key name as the parser writes it.
HotKey key(bool ctrl, bool alt, bool shift, bool super, std::string name) {
    return HotKey{ctrl, alt, shift, super, std::move(name)};
}

// One text for the parser, with what it should yield.
struct ParseCase {
    const char* text;
    std::optional<HotKey> expected;  // for a text that names one
    // Whether the parse should succeed; an empty expected with true means "no hot key", as for the
    // empty text.
    bool valid;
};

// Names a case by its quoted text in test output, so that a failure shows which combination it
// was.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class HotKeyParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(HotKeyParseTest, ReadsModifiersThenOneKey) {
    Result<std::optional<HotKey>> parsed = parse_hot_key(GetParam().text);
    // On a failed parse the parser's message is streamed with the assertion, so an unexpected
    // refusal shows its reason.
    ASSERT_EQ(parsed.has_value(), GetParam().valid) << (parsed ? "" : parsed.error());
    if (parsed) {
        EXPECT_EQ(*parsed, GetParam().expected);
    }
}

// Together the cases set the rules: at least one modifier, modifiers before exactly one key, no
// repeated modifier, case ignored with the key written upper-case, F1 to F24 without a leading
// zero, and only the keys listed as valid here.
INSTANTIATE_TEST_SUITE_P(
    Texts, HotKeyParseTest,
    ::testing::Values(ParseCase{"", std::nullopt, true},
                      ParseCase{"Ctrl+Alt+Shift+V", key(true, true, true, false, "V"), true},
                      ParseCase{"shift+ctrl+v", key(true, false, true, false, "V"), true},
                      ParseCase{"Win+Space", key(false, false, false, true, "Space"), true},
                      ParseCase{"Alt+F12", key(false, true, false, false, "F12"), true},
                      ParseCase{"Ctrl+f24", key(true, false, false, false, "F24"), true},
                      ParseCase{"Ctrl+7", key(true, false, false, false, "7"), true},
                      ParseCase{"V", std::nullopt, false},
                      ParseCase{"Ctrl+", std::nullopt, false},
                      ParseCase{"Ctrl++V", std::nullopt, false},
                      ParseCase{"Ctrl+Ctrl+V", std::nullopt, false},
                      ParseCase{"Ctrl+V+Alt", std::nullopt, false},
                      ParseCase{"Ctrl+F25", std::nullopt, false},
                      ParseCase{"Ctrl+F0", std::nullopt, false},
                      ParseCase{"Ctrl+F01", std::nullopt, false},
                      ParseCase{"Ctrl+Enter", std::nullopt, false},
                      ParseCase{"Hyper+V", std::nullopt, false},
                      ParseCase{"Ctrl+\xC3\xA4", std::nullopt, false}));

TEST(HotKeyText, TheDefaultIsValidAndEveryKeyReadsBackAsWritten) {
    Result<std::optional<HotKey>> parsed = parse_hot_key(kDefaultGlobalHotKey);
    // Checks both that the parse succeeded and that it named a key, so the double dereference
    // below is valid.
    ASSERT_TRUE(parsed && *parsed);
    EXPECT_EQ(format_hot_key(**parsed), kDefaultGlobalHotKey);
    // Round trip: text already in written form comes back unchanged, modifiers in the order Ctrl,
    // Alt, Shift, Win.
    for (const char* text : {"Win+Space", "Ctrl+Alt+F9", "Alt+Shift+Win+0"}) {
        EXPECT_EQ(format_hot_key(**parse_hot_key(text)), text);
    }
}

class HotKeyFixture : public WindowFixture {
protected:
    // Stands in for the desktop's hot key registration; its taken, allowed and current fields and
    // press() drive the tests below.
    SimulatedHotKeys keys{shell};
    const HotKey default_key = **parse_hot_key(kDefaultGlobalHotKey);
};

TEST_F(HotKeyFixture, RefusalsAreReportedInTheUsersLanguage) {
    // Marks the default as held by another program, so registering it must fail and leave nothing
    // registered.
    keys.taken = {default_key};
    Status taken = apply_global_hot_key(context, keys, kDefaultGlobalHotKey);
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error(), "The key combination Ctrl+Alt+Shift+V is already used by another program");
    EXPECT_FALSE(keys.current);

    Status invalid = apply_global_hot_key(context, keys, "Ctrl+Enter");
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error(), "Not a key combination: Ctrl+Enter");
    // A long text is quoted by its start only, cut between characters.
    const std::string huge = "Ctrl+\xC3\xA4" + std::string(50u << 20, 'A');
    // The text is over 50 MiB; the error must still be short.
    Status long_invalid = apply_global_hot_key(context, keys, huge);
    ASSERT_FALSE(long_invalid);
    // The quote keeps the bytes after "Ctrl+" whole plus 34 'A's, then an ellipsis, instead of the
    // whole input.
    EXPECT_EQ(long_invalid.error(), "Not a key combination: Ctrl+\xC3\xA4" + std::string(34, 'A') + "\u2026");

    // From here the desktop refuses every global key, whatever the combination.
    keys.allowed = false;
    Status refused = apply_global_hot_key(context, keys, "Alt+F9");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "This desktop does not allow a global key combination");

    // Switching it off always works.
    EXPECT_TRUE(apply_global_hot_key(context, keys, ""));
    EXPECT_FALSE(keys.current);
}

TEST_F(HotKeyFixture, AChangedCombinationReplacesTheOldOne) {
    ASSERT_TRUE(apply_global_hot_key(context, keys, kDefaultGlobalHotKey));
    // Lower-case text is accepted; the registered key is the parsed one.
    ASSERT_TRUE(apply_global_hot_key(context, keys, "win+space"));
    EXPECT_EQ(keys.current, key(false, false, false, true, "Space"));
    shell.window_state.visible = false;
    // The old combination no longer reaches the window, so the hidden window stays hidden.
    keys.press(default_key);
    EXPECT_FALSE(shell.window_state.visible);
}

TEST_F(HotKeyFixture, PressingItBringsTheWindowUpOrPutsItAway) {
    ASSERT_TRUE(apply_global_hot_key(context, keys, kDefaultGlobalHotKey));

    // Hidden to the tray and minimized: back, restored and focused.
    shell.window_state = SimWindowState{{300, 200}, {420, 640}, true, false, false, false};
    // One press restores, shows and focuses the window.
    keys.press(default_key);
    EXPECT_TRUE(shell.window_state.visible);
    EXPECT_FALSE(shell.window_state.minimized);
    EXPECT_TRUE(shell.window_state.focused);

    // In front: away to the tray.
    keys.press(default_key);
    EXPECT_FALSE(shell.window_state.visible);

    // Shown but behind other windows: to the front, not away.
    shell.window_state.visible = true;
    // Visible but not focused counts as behind, so the press focuses rather than hides.
    shell.window_state.focused = false;
    keys.press(default_key);
    EXPECT_TRUE(shell.window_state.visible);
    EXPECT_TRUE(shell.window_state.focused);
}

TEST_F(HotKeyFixture, ADockedWindowComesOutOfItsEdgeAndSlidesBackIn) {
    store_settings(docked_at("left"));
    ASSERT_TRUE(apply_global_hot_key(context, keys, kDefaultGlobalHotKey));
    // Width 420 at x -416 leaves 4 pixels showing at the left edge.
    shell.window_state = SimWindowState{{-416, 200}, {420, 640}, false, true, false, false};
    keys.press(default_key);
    // Revealed flush against the edge at x 0, keeping its y.
    EXPECT_EQ(shell.window_state.position, (Point{0, 200}));
    EXPECT_TRUE(shell.window_state.focused);

    // In front: back into the edge, still shown, where the pointer finds it.
    keys.press(default_key);
    // Slides back to -416 rather than hiding, so the 4-pixel strip stays for the pointer.
    EXPECT_EQ(shell.window_state.position, (Point{-416, 200}));
    EXPECT_TRUE(shell.window_state.visible);

    // Pinned, it does not slide away: it goes to the tray.
    Settings pinned = docked_at("left");
    pinned.isPinned = true;
    store_settings(pinned);
    // The window is out at the edge and focused, so the press puts it away.
    shell.window_state = SimWindowState{{0, 200}, {420, 640}, false, true, true, true};
    keys.press(default_key);
    EXPECT_FALSE(shell.window_state.visible);
    // Hidden to the tray in place, without sliding into the edge.
    EXPECT_EQ(shell.window_state.position, (Point{0, 200}));
}

// Builds one request line in the bridge's shape; args must already be JSON.
std::string request(int id, const std::string& cmd, const std::string& args = "{}") {
    return R"({"id":)" + std::to_string(id) + R"(,"cmd":")" + cmd + R"(","args":)" + args + "}";
}

std::string ok(int id, const std::string& value) {
    return R"({"id":)" + std::to_string(id) + R"(,"ok":true,"value":)" + value + "}";
}

// The text is inserted without escaping, so it only matches answers whose text needs no JSON
// escaping.
std::string error(int id, const std::string& text) {
    return R"({"id":)" + std::to_string(id) + R"(,"ok":false,"error":")" + text + "\"}";
}

TEST_F(WindowFixture, HeadlessHotKeyThroughTheBridge) {
    testing::HeadlessProcess host(folder.path());
    // Another program holds the default: the page hears so in its language.
    EXPECT_EQ(host.request(request(1, "sim.take_hot_key", R"({"combination":"ctrl+alt+shift+v"})")), ok(1, "null"));
    EXPECT_EQ(host.request(request(2, "set_language", R"({"locale":"de-DE"})")), ok(2, R"("de-DE")"));
    EXPECT_EQ(host.request(request(3, "set_global_hot_key", R"({"combination":"Ctrl+Alt+Shift+V"})")),
              error(3, "Die Tastenkombination Ctrl+Alt+Shift+V wird bereits von einem anderen Programm verwendet"));
    // Answers null: after the refusal no hot key is registered.
    EXPECT_EQ(host.request(request(4, "sim.hot_key")), ok(4, "null"));
    EXPECT_EQ(host.request(request(5, "set_language", R"({"locale":"en-US"})")), ok(5, R"("en-US")"));
    EXPECT_EQ(host.request(request(6, "set_global_hot_key", R"({"combination":"Ctrl+Alt+"})")),
              error(6, "Not a key combination: Ctrl+Alt+"));
    // A number instead of a text is refused; only the failure is checked, not its wording.
    EXPECT_NE(host.request(request(7, "set_global_hot_key", R"({"combination":7})")).find(R"("ok":false)"), std::string::npos);

    // Another one works; pressing it hides the focused window and brings it back.
    EXPECT_EQ(host.request(request(8, "set_global_hot_key", R"({"combination":"alt+f9"})")), ok(8, "null"));
    // The registered key is reported in written form, so "alt+f9" reads back as "Alt+F9".
    EXPECT_EQ(host.request(request(9, "sim.hot_key")), ok(9, R"("Alt+F9")"));
    EXPECT_EQ(host.request(request(10, "sim.set_window", R"({"visible":true,"focused":true})")), ok(10, "null"));
    EXPECT_EQ(host.request(request(11, "sim.press_hot_key", R"({"combination":"Alt+F9"})")), ok(11, "null"));
    EXPECT_NE(host.request(request(12, "sim.window")).find(R"("visible":false)"), std::string::npos);
    EXPECT_EQ(host.request(request(13, "sim.press_hot_key", R"({"combination":"Alt+F9"})")), ok(13, "null"));
    // Brought back by the key: the page hears so after the answer.
    EXPECT_EQ(host.read_line(), kWindowSummonedEvent);
    EXPECT_NE(host.request(request(14, "sim.window")).find(R"("visible":true,"alwaysOnTop":false,"focused":true)"),
              std::string::npos);

    // A desktop without global keys; switching off always works.
    EXPECT_EQ(host.request(request(15, "sim.allow_hot_keys", R"({"allowed":false})")), ok(15, "null"));
    EXPECT_EQ(host.request(request(16, "set_global_hot_key", R"({"combination":"Win+Space"})")),
              error(16, "This desktop does not allow a global key combination"));
    // Switching off succeeds even on the refusing desktop, and finish() then expects exit code 0.
    EXPECT_EQ(host.request(request(17, "set_global_hot_key", R"({"combination":""})")), ok(17, "null"));
    EXPECT_EQ(host.finish(), 0);
}

}  // namespace
}  // namespace velkaro
