/*
 * Watches for pointer motion on the X root window through XInput2 raw motion events, and falls
 * back to a repeating timer when the display is not X11 or the extension is missing. start()
 * chooses the path. On the raw-motion path, filter() takes one event, stops listening, arms timer_
 * and calls; quiet_ended() then resumes listening and calls once more. timer_ has two uses: on the
 * fallback path it is the repeating timer, and on the raw-motion path its presence marks the quiet
 * window.
 */
#include "host/shell/gtk/pointer_motion_gtk.hpp"

#include "host/shell/shell.hpp"

// Last: Xlib's macros (Status among them) would rename our own words.
#include <gdk/gdkx.h>
#include <X11/extensions/XInput2.h>

namespace velkaro {
namespace {

// Null on a display that is not X11, which sends start() to the timer path.
Display* x_display() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return nullptr;
    return GDK_DISPLAY_XDISPLAY(display);
}

}  // namespace

void PointerMotion::call() const {
    // A copy: the call may stop this watch, or end its owner's use of it.
    std::function<void()> call = on_motion_;
    call();
}

void PointerMotion::start() {
    if (running_) return;
    running_ = true;
    Display* display = x_display();
    int event = 0, error = 0;
    // The query runs only while the opcode is unknown; a failed query leaves 0, so each later
    // start() asks again.
    if (display != nullptr && xi_opcode_ == 0 &&
        !XQueryExtension(display, "XInputExtension", &xi_opcode_, &event, &error)) {
        xi_opcode_ = 0;
    }
    if (display == nullptr || xi_opcode_ == 0) {
        // This timer repeats until stop() resets timer_; filtering_ stays false, so stop() then
        // skips listen() and the filter removal.
        timer_.set(g_timeout_add(kPointerWatchMs, [](gpointer self) -> gboolean {
            static_cast<PointerMotion*>(self)->call();
            return G_SOURCE_CONTINUE;
        }, this));
        return;
    }
    if (!filtering_) {
        // A null window makes the filter global, so it sees the root window's raw events before
        // GDK handles them.
        gdk_window_add_filter(nullptr, &PointerMotion::filter, this);
        filtering_ = true;
    }
    listen(true);
}

void PointerMotion::stop() {
    if (!running_) return;
    running_ = false;
    timer_.reset();
    if (filtering_) {
        listen(false);
        gdk_window_remove_filter(nullptr, &PointerMotion::filter, this);
        filtering_ = false;
    }
}

void PointerMotion::listen(bool on) {
    Display* display = x_display();
    if (display == nullptr) return;
    // When off, the all-zero mask deselects raw motion for all master devices.
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (on) XISetMask(bits, XI_RawMotion);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    XFlush(display);
}

GdkFilterReturn PointerMotion::filter(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    auto* self = static_cast<PointerMotion*>(data);
    const auto* event = static_cast<const XEvent*>(xevent);
    if (event->type != GenericEvent || event->xcookie.extension != self->xi_opcode_ ||
        event->xcookie.evtype != XI_RawMotion) {
        return GDK_FILTER_CONTINUE;
    }
    // Events the server sent before it heard that we stopped listening.
    if (!self->running_ || self->timer_) return GDK_FILTER_REMOVE;
    // Listening pauses for the quiet window, so a moving pointer causes at most one call here per
    // kPointerWatchMs, plus the call when the window ends.
    self->listen(false);
    self->timer_.set(g_timeout_add(kPointerWatchMs, &PointerMotion::quiet_ended, self));
    self->call();
    return GDK_FILTER_REMOVE;
}

gboolean PointerMotion::quiet_ended(gpointer data) {
    auto* self = static_cast<PointerMotion*>(data);
    // The source ends itself by returning G_SOURCE_REMOVE, so timer_ is only emptied here; an
    // empty timer_ lets filter() handle events again.
    self->timer_.forget();
    if (self->running_) {
        self->listen(true);
        self->call();
    }
    return G_SOURCE_REMOVE;
}

}  // namespace velkaro
