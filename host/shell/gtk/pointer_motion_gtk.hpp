#pragma once
// Tells when the pointer may have moved, anywhere on the screen, while it
// runs. An X server with the input extension's second version says so by its
// raw motion events: nothing runs while the pointer stands still; while it
// moves, one call, then kPointerWatchMs without listening and one more call
// for where the pointer came to be. Without that extension a timer calls
// every kPointerWatchMs.
#include <gtk/gtk.h>

#include <functional>

#include "host/shell/gtk/gobject_ptr_gtk.hpp"

namespace velkaro {

class PointerMotion {
public:
    explicit PointerMotion(std::function<void()> on_motion) : on_motion_(std::move(on_motion)) {}
    PointerMotion(const PointerMotion&) = delete;
    PointerMotion& operator=(const PointerMotion&) = delete;
    ~PointerMotion() { stop(); }

    void start();
    // Also from within the call.
    void stop();

private:
    static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent*, gpointer self);
    static gboolean quiet_ended(gpointer self);
    void listen(bool on);
    void call() const;

    std::function<void()> on_motion_;
    bool running_ = false;
    bool filtering_ = false;
    int xi_opcode_ = 0;  // the extension's major opcode; 0 while not known to be there
    GSourceId timer_;
};

}  // namespace velkaro
