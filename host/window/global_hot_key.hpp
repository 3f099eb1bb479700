#pragma once
// The key combination that brings the main window up from anywhere on the
// desktop, and puts it away again when it is in front. On unless the user
// switched it off: settings.globalHotKey holds the combination, the empty
// text means off (host/state/hot_key.hpp).
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/bridge/command_table.hpp"
#include "host/core/result.hpp"
#include "host/app/host_context.hpp"
#include "host/state/hot_key.hpp"

namespace velkaro {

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

// In front: away, as the user would put it away: into its edge when it docks
// there with auto-hide, else to the tray. Otherwise brought back as from the
// tray (out of its edge, shown, focused).
void toggle_main_window(HostContext& context, GlobalHotKeys& keys);

// Makes the combination the global hot key (the empty text: none). Errors:
// err.hotkey_invalid, err.hotkey_taken, err.hotkey_unsupported, or
// err.window_op with the system's detail.
Status apply_global_hot_key(HostContext& context, GlobalHotKeys& keys, std::string_view combination);

// set_global_hot_key (combination: text).
void register_hot_key_command(CommandTable& table, HostContext& context, GlobalHotKeys& keys);

}  // namespace velkaro
