/* Another program that holds a global key: grabs Ctrl+Alt+Shift+V on the
 * root window (with the lock variants, as a desktop's key daemon does), says
 * "grabbed" and keeps the grab until it is killed. */
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <stdio.h>
#include <unistd.h>

int main(void) {
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) return 1;
    const Window root = DefaultRootWindow(display);
    const int keycode = XKeysymToKeycode(display, XK_v);
    const unsigned modifiers = ControlMask | Mod1Mask | ShiftMask;
    const unsigned locks[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
    for (int i = 0; i < 4; ++i) XGrabKey(display, keycode, modifiers | locks[i], root, False, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    printf("grabbed\n");
    fflush(stdout);
    for (;;) pause();
}
