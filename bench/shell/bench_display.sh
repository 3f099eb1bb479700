# The floor program and a display of their own for the desktop program's
# benchmarks. Sourced; needs $scratch. Leaves the floor at $floor, the X
# server's pid in $xvfb and DISPLAY set, with the settings both sides share.

floor="$scratch/minimal-page"
# shellcheck disable=SC2046
cc -O2 -o "$floor" bench/shell/minimal_page.c $(pkg-config --cflags --libs webkit2gtk-4.1 gtk+-3.0)

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$scratch/display")"
export NO_AT_BRIDGE=1 WEBKIT_DISABLE_COMPOSITING_MODE=1
