#pragma once
// The text of a global key combination, as the settings store it and the
// platforms register it: "Ctrl+Alt+Shift+V"; the empty text means none.
#include <optional>
#include <string>
#include <string_view>

#include "host/core/result.hpp"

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

// The combination a text names, or nothing for the empty text (off).
// Modifiers Ctrl, Alt, Shift and Win in any case and order, then one key; at
// least one modifier, none twice. Error: the reason, in English.
Result<std::optional<HotKey>> parse_hot_key(std::string_view text);
// The canonical text: modifiers in the order Ctrl, Alt, Shift, Win, the key.
std::string format_hot_key(const HotKey& key);

}  // namespace velkaro
