// The global hot key: what a combination text means, what the host answers
// when the desktop refuses it, and what pressing it does to the window.
#include <string>
#include <vector>

#include "host/shell/headless/simulated_hot_keys.hpp"
#include "host/window/docking.hpp"
#include "host/window/global_hot_key.hpp"
#include "window_fixture.hpp"

namespace velkaro {
namespace {

using testing::WindowFixture;
using testing::docked_at;

HotKey key(bool ctrl, bool alt, bool shift, bool super, std::string name) {
    return HotKey{ctrl, alt, shift, super, std::move(name)};
}

struct ParseCase {
    const char* text;
    std::optional<HotKey> expected;  // for a text that names one
    bool valid;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class HotKeyParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(HotKeyParseTest, ReadsModifiersThenOneKey) {
    Result<std::optional<HotKey>> parsed = parse_hot_key(GetParam().text);
    ASSERT_EQ(parsed.has_value(), GetParam().valid) << (parsed ? "" : parsed.error());
    if (parsed) EXPECT_EQ(*parsed, GetParam().expected);
}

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
    ASSERT_TRUE(parsed && *parsed);
    EXPECT_EQ(format_hot_key(**parsed), kDefaultGlobalHotKey);
    for (const char* text : {"Win+Space", "Ctrl+Alt+F9", "Alt+Shift+Win+0"}) {
        EXPECT_EQ(format_hot_key(**parse_hot_key(text)), text);
    }
}

class HotKeyFixture : public WindowFixture {
protected:
    SimulatedHotKeys keys{shell};
    const HotKey default_key = **parse_hot_key(kDefaultGlobalHotKey);
};

TEST_F(HotKeyFixture, RefusalsAreReportedInTheUsersLanguage) {
    keys.taken = {default_key};
    Status taken = apply_global_hot_key(context, keys, kDefaultGlobalHotKey);
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error(), "The key combination Ctrl+Alt+Shift+V is already used by another program");
    EXPECT_FALSE(keys.current);

    Status invalid = apply_global_hot_key(context, keys, "Ctrl+Enter");
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error(), "Not a key combination: Ctrl+Enter");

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
    ASSERT_TRUE(apply_global_hot_key(context, keys, "win+space"));
    EXPECT_EQ(keys.current, key(false, false, false, true, "Space"));
    shell.window_state.visible = false;
    keys.press(default_key);
    EXPECT_FALSE(shell.window_state.visible);
}

TEST_F(HotKeyFixture, PressingItBringsTheWindowUpOrPutsItAway) {
    ASSERT_TRUE(apply_global_hot_key(context, keys, kDefaultGlobalHotKey));

    // Hidden to the tray and minimized: back, restored and focused.
    shell.window_state = SimWindowState{{300, 200}, {420, 640}, true, false, false, false};
    keys.press(default_key);
    EXPECT_TRUE(shell.window_state.visible);
    EXPECT_FALSE(shell.window_state.minimized);
    EXPECT_TRUE(shell.window_state.focused);

    // In front: away to the tray.
    keys.press(default_key);
    EXPECT_FALSE(shell.window_state.visible);

    // Shown but behind other windows: to the front, not away.
    shell.window_state.visible = true;
    shell.window_state.focused = false;
    keys.press(default_key);
    EXPECT_TRUE(shell.window_state.visible);
    EXPECT_TRUE(shell.window_state.focused);
}

TEST_F(HotKeyFixture, AWindowHiddenAtItsEdgeComesOutOfIt) {
    store_settings(docked_at("left"));
    ASSERT_TRUE(apply_global_hot_key(context, keys, kDefaultGlobalHotKey));
    shell.window_state = SimWindowState{{-416, 200}, {420, 640}, false, true, false, false};
    keys.press(default_key);
    EXPECT_EQ(shell.window_state.position, (Point{0, 200}));
    EXPECT_TRUE(shell.window_state.focused);
}

}  // namespace
}  // namespace velkaro
