// The global hot key on Win32, under Wine: RegisterHotKey on the main
// window's thread, a combination another thread already registered reported
// as taken, and WM_HOTKEY putting the window away and bringing it back.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "host/bridge/bridge.hpp"
#include "host/app/commands.hpp"
#include "host/app/host_context.hpp"
#include "host/shell/win32/hot_keys_win.hpp"
#include "host/shell/win32/win32_shell.hpp"
#include "i18n/host/catalog.hpp"
#include "shell_test_support.hpp"

namespace velkaro {
namespace {

using test::pump;
using test::pump_until;

// The members are built in the order they are declared here, so shell exists before keys and
// commands exists before bridge. The keys lambda reads the shell only when it is called, so it
// yields nullptr until create_main_window has run. The destructor tears the shell down and then
// drains the thread's queue once, since pump(0) still makes one pass.
struct HotKeyHarness {
    HotKeyHarness()
        : shell(Win32ShellOptions{std::nullopt, true}),
          store(make_state_store(shell)),
          keys([this]() -> HWND { return shell.main_window() ? shell.main_window()->hwnd() : nullptr; }),
          context{shell, store, &keys},
          bridge(commands) {
        // English is fixed before the commands are registered, so the refusal text checked in the
        // taken-combination test is the English one.
        normalize_language("en-US");
        register_host_commands(commands, context);
    }
    ~HotKeyHarness() {
        shell.tear_down();
        pump(0);
    }
    // Every request carries id 1. The combination is spliced into the JSON unescaped, so only
    // plain key names belong here. An empty string turns the hot key off, as the taken-combination
    // test uses it.
    std::string set(const std::string& combination) {
        return bridge.handle(R"({"id":1,"cmd":"set_global_hot_key","args":{"combination":")" + combination + R"("}})");
    }

    Win32Shell shell;
    StateStore store;
    Win32HotKeys keys;
    HostContext context;
    CommandTable commands;
    Bridge bridge;
};

// This is the bridge's reply to a successful command with no value, for request id 1, which set
// always sends.
constexpr const char* kOk = R"({"id":1,"ok":true,"value":null})";

TEST(Win32HotKeys, KeyNamesBecomeVirtualKeysAndModifiers) {
    EXPECT_EQ(virtual_key_of(**parse_hot_key("Ctrl+V")), UINT{'V'});
    EXPECT_EQ(virtual_key_of(**parse_hot_key("Ctrl+7")), UINT{'7'});
    EXPECT_EQ(virtual_key_of(**parse_hot_key("Ctrl+F24")), UINT{VK_F24});
    EXPECT_EQ(virtual_key_of(**parse_hot_key("Ctrl+Space")), UINT{VK_SPACE});
    // All four named modifiers map to their MOD_ flags, and MOD_NOREPEAT is added on top in this
    // case.
    EXPECT_EQ(hot_key_modifiers(**parse_hot_key("Ctrl+Alt+Shift+Win+V")),
              UINT{MOD_CONTROL | MOD_ALT | MOD_SHIFT | MOD_WIN | MOD_NOREPEAT});
}

TEST(Win32HotKeys, ACombinationAnotherThreadHoldsIsReportedTaken) {
    // Another program's registration: a thread of its own, holding the key
    // until it is told to let go.
    std::atomic<int> state{0};  // 1: registered, 2: refused, 3: let go
    // holder_id is written before the atomic store to state. Since the main thread reads it only
    // after state leaves 0, the id is already there when it is used.
    DWORD holder_id = 0;
    std::thread holder([&] {
        holder_id = ::GetCurrentThreadId();
        const bool ok = ::RegisterHotKey(nullptr, 7, MOD_CONTROL | MOD_ALT | MOD_SHIFT, 'V');
        state = ok ? 1 : 2;
        MSG m{};
        // With a null window, the registration belongs to this thread, so the thread stays in its
        // loop to hold the key. GetMessageW returns 0 on the WM_QUIT posted to this thread, which
        // ends the loop.
        while (::GetMessageW(&m, nullptr, 0, 0) > 0) {
        }
        if (ok) ::UnregisterHotKey(nullptr, 7);
        state = 3;
    });
    while (state == 0) ::Sleep(5);
    // State 2 means the combination was already taken before the test began, so nothing below
    // would show anything.
    ASSERT_EQ(state.load(), 1);

    HotKeyHarness h;
    // The registration happens on the main window's thread, so the window must exist before any
    // set.
    ASSERT_TRUE(h.shell.create_main_window());
    EXPECT_EQ(h.set("Ctrl+Alt+Shift+V"),
              R"({"id":1,"ok":false,"error":"The key combination Ctrl+Alt+Shift+V is already used by another program"})");
    // Beside it, another combination is free.
    EXPECT_EQ(h.set("Ctrl+Alt+Shift+K"), kOk);

    ::PostThreadMessageW(holder_id, WM_QUIT, 0, 0);
    // join returns only after UnregisterHotKey has run, so the combination is free for the next
    // set.
    holder.join();
    EXPECT_EQ(h.set("Ctrl+Alt+Shift+V"), kOk);
    // Ours now: another registration of it is refused.
    std::thread second([&] {
        const bool ok = ::RegisterHotKey(nullptr, 8, MOD_CONTROL | MOD_ALT | MOD_SHIFT, 'V');
        // This is the same refusal the harness met while the holder thread had the key.
        EXPECT_FALSE(ok);
        EXPECT_EQ(::GetLastError(), DWORD{ERROR_HOTKEY_ALREADY_REGISTERED});
        // The key is released if registration unexpectedly succeeded, so no registration outlives
        // the thread.
        if (ok) ::UnregisterHotKey(nullptr, 8);
    });
    second.join();
    // Off lets it go for everybody.
    EXPECT_EQ(h.set(""), kOk);
    std::thread third([&] {
        const bool ok = ::RegisterHotKey(nullptr, 9, MOD_CONTROL | MOD_ALT | MOD_SHIFT, 'V');
        EXPECT_TRUE(ok);
        if (ok) ::UnregisterHotKey(nullptr, 9);
    });
    third.join();
}

TEST(Win32HotKeys, WmHotKeyPutsTheWindowAwayAndBringsItBack) {
    HotKeyHarness h;
    ASSERT_TRUE(h.shell.create_main_window());
    pump(50);
    ASSERT_EQ(h.set("Ctrl+Alt+Shift+V"), kOk);
    HWND window = h.shell.main_window()->hwnd();
    // The hot key messages go to a message-only window of this class. The test posts WM_HOTKEY to
    // it directly, with id 1 and the modifiers in the low word and the key in the high word of
    // lParam, instead of pressing the keys.
    HWND receiver = ::FindWindowExW(HWND_MESSAGE, nullptr, L"VelkaroHotKeyReceiver", nullptr);
    ASSERT_NE(receiver, nullptr);
    auto press = [&] {
        ::PostMessageW(receiver, WM_HOTKEY, 1, MAKELPARAM(MOD_CONTROL | MOD_ALT | MOD_SHIFT, 'V'));
    };

    ::ShowWindow(window, SW_SHOW);
    ::SetForegroundWindow(window);
    // The toggle depends on whether the window is in front, so the test waits until the foreground
    // change has taken effect.
    ASSERT_TRUE(pump_until([&] { return ::GetForegroundWindow() == window; }, 2000));
    press();
    EXPECT_TRUE(pump_until([&] { return !::IsWindowVisible(window); }, 2000)) << "in front: away to the tray";
    press();
    EXPECT_TRUE(pump_until([&] { return ::IsWindowVisible(window) && ::GetForegroundWindow() == window; }, 2000))
        << "hidden: back and in front";

    // Minimized counts as not in front: it comes back restored.
    ::ShowWindow(window, SW_MINIMIZE);
    pump(50);
    press();
    // A minimized window is treated as not in front, so it is restored and shown instead of
    // hidden.
    EXPECT_TRUE(pump_until([&] { return !::IsIconic(window) && ::IsWindowVisible(window); }, 2000));
}

}  // namespace
}  // namespace velkaro
