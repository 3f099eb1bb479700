#include "host/shell/gtk/hot_keys_gtk.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#include <array>
#include <string>

namespace velkaro {
namespace {

// The keyboard's lock states ride along in every key event: NumLock (Mod2 on
// every common layout) and CapsLock. A grab is made for each mix of them, or
// the key would do nothing while one is on.
constexpr std::array<unsigned, 4> kLockVariants{0, LockMask, Mod2Mask, LockMask | Mod2Mask};
constexpr unsigned kModifierMask = ControlMask | Mod1Mask | ShiftMask | Mod4Mask;

KeySym keysym_of(const HotKey& key) {
    const std::string& k = key.key;
    if (k.size() == 1 && k[0] >= 'A' && k[0] <= 'Z') return XK_a + (k[0] - 'A');
    if (k.size() == 1 && k[0] >= '0' && k[0] <= '9') return XK_0 + (k[0] - '0');
    if (k == "Space") return XK_space;
    if (k.size() >= 2 && k[0] == 'F') return XK_F1 + (std::stoi(k.substr(1)) - 1);  // F1..F24, as parsed
    return NoSymbol;
}

unsigned x11_modifiers(const HotKey& key) {
    return (key.ctrl ? ControlMask : 0u) | (key.alt ? Mod1Mask : 0u) | (key.shift ? ShiftMask : 0u) |
           (key.super ? Mod4Mask : 0u);
}

// Whether the X server, or the window manager where it keeps the active
// window, has window as the one the user works in. GTK's own focus state lags
// behind while the key grab of the press is still active.
bool x11_in_front(GdkWindow* window) {
    GdkScreen* screen = gdk_window_get_screen(window);
    if (gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_ACTIVE_WINDOW"))) {
        // GDK 3's one query of the manager's active window, deprecated without a successor.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        GdkWindow* active = gdk_screen_get_active_window(screen);
        G_GNUC_END_IGNORE_DEPRECATIONS
        const bool same = active == window;
        if (active != nullptr) g_object_unref(active);
        return same;
    }
    Window focus = None;
    int revert = 0;
    XGetInputFocus(GDK_WINDOW_XDISPLAY(window), &focus, &revert);
    return focus == GDK_WINDOW_XID(window);
}

void ungrab(Display* display, Window root, unsigned keycode, unsigned modifiers) {
    for (unsigned lock : kLockVariants) XUngrabKey(display, static_cast<int>(keycode), modifiers | lock, root);
}

}  // namespace

GtkHotKeys::GtkHotKeys(std::function<GtkWindow*()> main_window) : main_window_(std::move(main_window)) {}

GtkHotKeys::~GtkHotKeys() { release(); }

void GtkHotKeys::release() {
    if (root_ != nullptr) {
        GdkDisplay* display = gdk_window_get_display(root_);
        gdk_x11_display_error_trap_push(display);
        ungrab(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(root_), keycode_, modifiers_);
        gdk_x11_display_error_trap_pop_ignored(display);
        gdk_window_remove_filter(root_, &GtkHotKeys::filter, this);
        root_ = nullptr;
    }
    on_press_ = nullptr;
}

GdkFilterReturn GtkHotKeys::filter(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkHotKeys*>(data);
    const auto* event = static_cast<const XEvent*>(xevent);
    if (event->type != KeyPress || self->on_press_ == nullptr) return GDK_FILTER_CONTINUE;
    if (event->xkey.keycode != self->keycode_ || (event->xkey.state & kModifierMask) != self->modifiers_)
        return GDK_FILTER_CONTINUE;
    // A copy: the call may set another key, which replaces the callback.
    std::function<void()> press = self->on_press_;
    press();
    return GDK_FILTER_REMOVE;
}

std::expected<void, HotKeyError> GtkHotKeys::set(std::optional<HotKey> key, std::function<void()> on_press) {
    release();
    if (!key) return {};
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display))
        return std::unexpected(HotKeyError{HotKeyRefusal::NotAllowed, "no X11 display"});
    Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
    const KeySym sym = keysym_of(*key);
    const KeyCode keycode = sym == NoSymbol ? 0 : XKeysymToKeycode(xdisplay, sym);
    if (keycode == 0)
        return std::unexpected(HotKeyError{HotKeyRefusal::Failed, "no key of this keyboard makes " + key->key});
    GdkWindow* root = gdk_get_default_root_window();
    const Window xroot = GDK_WINDOW_XID(root);
    const unsigned modifiers = x11_modifiers(*key);

    // The X server answers a grab that another client holds with BadAccess,
    // later and asynchronously: the trap waits for the answers and catches it.
    gdk_x11_display_error_trap_push(display);
    for (unsigned lock : kLockVariants)
        XGrabKey(xdisplay, keycode, modifiers | lock, xroot, False, GrabModeAsync, GrabModeAsync);
    const int error = gdk_x11_display_error_trap_pop(display);
    if (error != 0) {
        // Some variants may have been granted: none of them stays.
        gdk_x11_display_error_trap_push(display);
        ungrab(xdisplay, xroot, keycode, modifiers);
        gdk_x11_display_error_trap_pop_ignored(display);
        char text[128] = {};
        XGetErrorText(xdisplay, error, text, sizeof text);
        return std::unexpected(
            HotKeyError{error == BadAccess ? HotKeyRefusal::Taken : HotKeyRefusal::Failed, text});
    }
    gdk_window_add_filter(root, &GtkHotKeys::filter, this);
    root_ = root;
    keycode_ = keycode;
    modifiers_ = modifiers;
    on_press_ = std::move(on_press);
    return {};
}

bool GtkHotKeys::main_window_in_front() {
    GtkWindow* window = main_window_ ? main_window_() : nullptr;
    if (window == nullptr || !gtk_widget_get_visible(GTK_WIDGET(window))) return false;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    if (gdk == nullptr || (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0) return false;
    return gtk_window_is_active(window) || (GDK_IS_X11_WINDOW(gdk) && x11_in_front(gdk));
}

}  // namespace velkaro
