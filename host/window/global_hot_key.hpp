#pragma once
// The key combination that brings the main window up from anywhere on the
// desktop, and puts it away again when it is in front. On unless the user
// switched it off: the stored text is the combination ("Ctrl+Alt+Shift+V"),
// the empty text means off, no stored value means the default.
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/bridge/command_table.hpp"
#include "host/core/result.hpp"
#include "host/host_context.hpp"

namespace velkaro {

// Three modifiers and a letter: few programs take such a combination.
inline constexpr std::string_view kDefaultGlobalHotKey = "Ctrl+Alt+Shift+V";

// Modifiers and one key, the key named as on the keyboard: "A" to "Z",
// "0" to "9", "F1" to "F24", "Space".
struct HotKey {
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool super = false;  // the Windows key
    std::string key;
    bool operator==(const HotKey&) const = default;
};

// Why a platform could not make a key global: another program holds it, the
// desktop allows no such keys, or the system failed (detail).
enum class HotKeyRefusal { Taken, NotAllowed, Failed };
struct HotKeyError {
    HotKeyRefusal refusal = HotKeyRefusal::Failed;
    std::string detail;
};

// The platform's part, beside the shell: one key for the whole desktop.
class GlobalHotKeys {
public:
    virtual ~GlobalHotKeys() = default;
    // Makes key call on_press from anywhere, in place of the key set before;
    // nothing releases it. On a refusal no key is set.
    virtual std::expected<void, HotKeyError> set(std::optional<HotKey> key, std::function<void()> on_press) = 0;
    // The main window is shown, not minimized, and the one the user works in.
    virtual bool main_window_in_front() = 0;
};

// The combination a text names, or nothing for the empty text (off).
// Modifiers Ctrl, Alt, Shift and Win in any case and order, then one key; at
// least one modifier, none twice. Error: the reason, in English.
Result<std::optional<HotKey>> parse_hot_key(std::string_view text);
// The canonical text: modifiers in the order Ctrl, Alt, Shift, Win, the key.
std::string format_hot_key(const HotKey& key);

// In front: hidden to the tray; otherwise brought back as from the tray.
void toggle_main_window(HostContext& context, GlobalHotKeys& keys);

// Makes the combination the global hot key (the empty text: none). Errors:
// err.hotkey_invalid, err.hotkey_taken, err.hotkey_unsupported, or
// err.window_op with the system's detail.
Status apply_global_hot_key(HostContext& context, GlobalHotKeys& keys, std::string_view combination);

// set_global_hot_key (combination: text).
void register_hot_key_command(CommandTable& table, HostContext& context, GlobalHotKeys& keys);

}  // namespace velkaro
