#pragma once
// The desktop's global keys for the simulated shell: the key set last, keys
// other programs hold, and a switch for a desktop that allows none.
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "host/shell/headless/simulated_shell.hpp"
#include "host/window/global_hot_key.hpp"

namespace velkaro {

class SimulatedHotKeys final : public GlobalHotKeys {
public:
    explicit SimulatedHotKeys(SimulatedShell& shell) : shell_(shell) {}

    std::expected<void, HotKeyError> set(std::optional<HotKey> key, std::function<void()> on_press) override {
        current.reset();
        on_press_ = nullptr;
        if (!key) return {};
        if (!allowed) return std::unexpected(HotKeyError{HotKeyRefusal::NotAllowed, "no global keys here"});
        if (std::find(taken.begin(), taken.end(), *key) != taken.end())
            return std::unexpected(HotKeyError{HotKeyRefusal::Taken, "held by another program"});
        current = std::move(key);
        on_press_ = std::move(on_press);
        return {};
    }

    bool main_window_in_front() override {
        const SimWindowState& w = shell_.window_state;
        return shell_.window_exists && w.visible && !w.minimized && w.focused;
    }

    // The user presses key anywhere on the desktop.
    void press(const HotKey& key) {
        if (current && *current == key && on_press_) on_press_();
    }

    std::optional<HotKey> current;
    std::vector<HotKey> taken;  // held by other programs
    bool allowed = true;

private:
    SimulatedShell& shell_;
    std::function<void()> on_press_;
};

}  // namespace velkaro
