#!/usr/bin/env bash
# Smoke tests of the Linux desktop program under Xvfb, inside a private
# session bus: start-up and the first state file, the bridge both ways, the
# window's configuration, a second start, the tray menu over D-Bus, docking
# moving the real window, a file drop, closing by the window manager; then
# the installed program (package.sh).
#
#   tests/shell/smoke.sh VELKARO DRAG_SOURCE [SCREENSHOT]
#
# VELKARO is the built program, DRAG_SOURCE the small drag source of this
# folder; SCREENSHOT (optional) is where the main view with imported entries
# is saved. Prints "ok - ..." or "FAIL - ..." per check and, last,
# "<N> passed, <M> failed"; exits non-zero on any failure.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
VELKARO="$1"
DRAG_SOURCE="$2"
SCREENSHOT="${3:-}"

# ---- outside: a display and a bus of our own, then run again inside them ----
if [ -z "${VELKARO_SMOKE_INNER:-}" ]; then
    scratch="$(mktemp -d)"
    trap 'rm -rf "$scratch"' EXIT
    # A bus that starts no services: no portals or accessibility daemons.
    cat >"$scratch/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=$scratch</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
    xvfb=$!
    for _ in $(seq 1 100); do [ -s "$scratch/display" ] && break; sleep 0.05; done
    if [ ! -s "$scratch/display" ]; then
        cat "$scratch/xvfb.log" >&2
        echo "0 passed, 1 failed"
        exit 1
    fi
    export DISPLAY=":$(cat "$scratch/display")"
    VELKARO_SMOKE_INNER=1 VELKARO_SMOKE_SCRATCH="$scratch" \
        dbus-run-session --config-file="$scratch/bus.conf" -- bash "${BASH_SOURCE[0]}" "$@" 2> >(grep -v 'fd limit' >&2)
    status=$?
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
    exit $status
fi

# ---- inside ----------------------------------------------------------------
scratch="$VELKARO_SMOKE_SCRATCH"
export NO_AT_BRIDGE=1 WEBKIT_DISABLE_COMPOSITING_MODE=1
passed=0
failed=0
MENU=/org/ayatana/NotificationItem/com_velkaro_app_main_tray/Menu

check() {  # name, then a command that succeeds when the check holds
    local name="$1"
    shift
    if "$@"; then
        passed=$((passed + 1))
        echo "ok - $name"
    else
        failed=$((failed + 1))
        echo "FAIL - $name"
    fi
}

wait_until() {  # seconds, then a command; true once the command succeeds
    local deadline=$(($(date +%s%N) + $1 * 1000000000))
    shift
    while ! "$@"; do
        [ "$(date +%s%N)" -ge "$deadline" ] && return 1
        sleep 0.05
    done
}

APP_PID=""
APP_WIN=""
APP_RC=""
app_case=0

# Starts the program on a fresh data folder, optionally seeded with a state
# file, and waits for its window.
start_app() {
    app_case=$((app_case + 1))
    local home="$scratch/case$app_case"
    mkdir -p "$home/data/com.velkaro.app" "$home/run"
    chmod 700 "$home/run"
    export XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run" HOME="$home"
    STATE="$XDG_DATA_HOME/com.velkaro.app/velkaro.json"
    [ -n "${1:-}" ] && cp "$1" "$STATE"
    START_NS=$(date +%s%N)
    "$VELKARO" >"$home/out.log" 2>&1 &
    APP_PID=$!
    APP_WIN=""
    local found
    found() { APP_WIN=$(xdotool search --onlyvisible --pid "$APP_PID" --name '^Velkaro$' 2>/dev/null | head -1); [ -n "$APP_WIN" ]; }
    wait_until 15 found
}

stop_app() {
    if [ -n "$APP_PID" ] && kill -0 "$APP_PID" 2>/dev/null; then
        kill -TERM "$APP_PID"
        for _ in $(seq 1 100); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.05; done
        kill -KILL "$APP_PID" 2>/dev/null
    fi
    wait "$APP_PID" 2>/dev/null
    APP_RC=$?
    APP_PID=""
}

app_exited() { ! kill -0 "$APP_PID" 2>/dev/null; }
# Never waits on a program that is still running: that one has failed the
# check before it, and is ended so that the run goes on.
exit_code() {
    if ! app_exited; then kill "$APP_PID" 2>/dev/null; wait "$APP_PID" 2>/dev/null; APP_PID=""; return 1; fi
    wait "$APP_PID" 2>/dev/null; APP_RC=$?; APP_PID=""; [ "$APP_RC" = "$1" ]
}

geometry() {  # prints: x y width height map-state
    xwininfo -id "$APP_WIN" 2>/dev/null | awk '
        /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /^  Width/ {w=$NF} /^  Height/ {h=$NF} /Map State/ {m=$NF}
        END {print x, y, w, h, m}'
}
at() { [ "$(geometry | cut -d' ' -f"$1")" = "$2" ]; }
mapped() { at 5 IsViewable; }
unmapped() { at 5 IsUnMapped; }
state_has() { [ -f "$STATE" ] && grep -q -- "$1" "$STATE"; }
bus_has_app() {
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.ListNames 2>/dev/null | grep -q "'com.velkaro.app'"
}
no_app_on_bus() { ! bus_has_app; }

tray_layout() {
    gdbus call --session --dest com.velkaro.app --object-path "$MENU" \
        --method com.canonical.dbusmenu.GetLayout 0 -- -1 "@as []" 2>/dev/null
}
tray_click() {  # label
    local id
    id=$(tray_layout | grep -oE "\(([0-9]+), \{'label': <'$1'>" | grep -oE '[0-9]+' | head -1)
    [ -n "$id" ] || return 1
    gdbus call --session --dest com.velkaro.app --object-path "$MENU" \
        --method com.canonical.dbusmenu.Event "$id" clicked '<"">' 0 >/dev/null
}
tray_labels() { tray_layout | grep -oE "'label': <'[^']*'>" | sed -E "s/'label': <'(.*)'>/\1/" | paste -sd'|'; }

seed_state() {  # file, settings overrides as sed expressions
    local file="$1"
    shift
    sed "$@" "$here/default-state.json" >"$file"
}

# ---- start-up, the first state file, the window ----------------------------
start_app
check "the main window appears" test -n "$APP_WIN"
check "the page's first request writes the default state file" wait_until 10 state_has '"group-common"'
[ -f "$STATE" ] && echo "# first state file after $((($(date +%s%N) - START_NS) / 1000000)) ms"
# The page snaps the window, which sits at the top edge, and saves the edge:
# an answer went back to the page and a request came from it again.
check "answers reach the page (the dock edge it saved)" wait_until 10 state_has '"dockPosition": "top"'
check "the window is 420 x 640" at 3 420
check "the window is 640 high" at 4 640
props=$(xprop -id "$APP_WIN" 2>/dev/null)
check "the title is Velkaro" grep -q '_NET_WM_NAME(UTF8_STRING) = "Velkaro"' <<<"$props"
check "the minimum size is 360 x 460" grep -q 'program specified minimum size: 360 by 460' <<<"$props"
check "the window has no system frame" grep -q '_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x0' <<<"$props"
check "the window has the application icon" grep -q '_NET_WM_ICON(CARDINAL)' <<<"$props"
check "the window is in the taskbar" bash -c '! grep -q _NET_WM_STATE_SKIP_TASKBAR <<<"$1"' _ "$props"
check "the tray menu has Show, Hide, Exit" test "$(tray_labels)" = "Show window|Hide to tray|Exit"

# ---- a second start ---------------------------------------------------------
first_pid=$APP_PID
tray_click "Hide to tray"
check "Hide in the tray menu hides the window" wait_until 5 unmapped
timeout 10 "$VELKARO" >/dev/null 2>&1
check "a second start hands over and ends with 0" test $? -eq 0
check "the first instance brings its window back" wait_until 5 mapped
check "the first instance keeps running" kill -0 "$first_pid"
check "there is still one window" test "$(xdotool search --onlyvisible --name '^Velkaro$' | wc -l)" -eq 1

# ---- a second start while the first is still starting ----------------------
# The tray comes after the page's first request: a start that arrives before
# then still finds the first instance and hands over.
tray_click "Exit"
wait_until 10 app_exited
exit_code 0
start_app_now() {  # like start_app, without waiting for the window
    app_case=$((app_case + 1))
    local home="$scratch/case$app_case"
    mkdir -p "$home/data/com.velkaro.app" "$home/run"
    chmod 700 "$home/run"
    export XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run" HOME="$home"
    STATE="$XDG_DATA_HOME/com.velkaro.app/velkaro.json"
    "$VELKARO" >"$home/out.log" 2>&1 &
    APP_PID=$!
}
start_app_now
wait_until 5 bus_has_app
[ -e "$STATE" ] && echo "# (the page had already asked when the second start came)"
timeout 10 "$VELKARO" >/dev/null 2>&1
check "a second start during the first's start-up hands over and ends with 0" test $? -eq 0
APP_WIN=""
found_window() { APP_WIN=$(xdotool search --onlyvisible --pid "$APP_PID" --name '^Velkaro$' 2>/dev/null | head -1); [ -n "$APP_WIN" ]; }
check "the first instance shows its one window" wait_until 10 found_window
check "its window has the application icon from when it is shown" \
    bash -c "xprop -id $APP_WIN _NET_WM_ICON 2>/dev/null | grep -q CARDINAL"
check "its tray comes after the page's first request" wait_until 10 \
    bash -c "$(declare -f tray_layout tray_labels); MENU=$MENU; [ \"\$(tray_labels)\" = 'Show window|Hide to tray|Exit' ]"
first_pid=$APP_PID

# ---- docking moves the real window -----------------------------------------
# Near the top-left corner: the top edge catches it first.
xdotool mousemove 1000 900
xdotool windowmove "$APP_WIN" 10 20
check "a window near the top edge snaps to it" wait_until 5 at 2 0
check "snapping keeps x" at 1 10
xdotool mousemove 200 300
sleep 0.3
xdotool mousemove 1000 900
check "leaving the docked window hides it at the edge (y = 4 - 640)" wait_until 5 at 2 -636
# Hiding is the host's move, not the user's: no snap follows it, which would
# bring the window, within reach of the left edge, out at that edge.
sleep 1.2
check "tucked away near the corner it stays at the top edge" at 2 -636
check "and keeps its x" at 1 10
check "and the saved edge stays the top" state_has '"dockPosition": "top"'
xdotool mousemove 100 0
check "the pointer at the edge brings it back" wait_until 5 at 2 0

# ---- tray Show, Hide, Quit --------------------------------------------------
tray_click "Hide to tray"
check "Hide again" wait_until 5 unmapped
tray_click "Show window"
check "Show in the tray menu shows the window" wait_until 5 mapped
tray_click "Exit"
check "Exit ends the program" wait_until 10 app_exited
check "with exit code 0" exit_code 0
check "and the tray icon is gone with it" wait_until 5 no_app_on_bus

# ---- the host's language from the state file, before the page asks ---------
seed_state "$scratch/de.json" -e 's/"language": "system"/"language": "de-DE"/'
start_app "$scratch/de.json"
check "a German state file gives a German tray menu from the start" \
    wait_until 5 bash -c "$(declare -f tray_layout); MENU=$MENU; tray_layout | grep -q 'In den Infobereich'"
stop_app
check "the end by the session (SIGTERM) is a clean exit 0" test "$APP_RC" = 0

# ---- the global hot key: an X key grab -------------------------------------
TOOLS="$(dirname "$DRAG_SOURCE")"
"$TOOLS/velkaro-grab-key" >"$scratch/grab.out" 2>&1 &
grab_pid=$!
wait_until 5 grep -q grabbed "$scratch/grab.out"
check "a combination another X client holds is reported taken" \
    test "$("$TOOLS/velkaro-hot-key-check" Ctrl+Alt+Shift+V 0 2>&1)" = taken
check "another combination is granted beside it" \
    test "$("$TOOLS/velkaro-hot-key-check" Ctrl+Alt+Shift+K 0 2>&1)" = registered
kill "$grab_pid" 2>/dev/null
wait "$grab_pid" 2>/dev/null
"$TOOLS/velkaro-hot-key-check" Ctrl+Alt+Shift+V 20 >"$scratch/check.out" 2>&1 &
check_pid=$!
wait_until 5 grep -q registered "$scratch/check.out"
xdotool key ctrl+alt+shift+v
presses() { [ "$(grep -c pressed "$scratch/check.out")" -ge "$1" ]; }
check "once free it is granted, and a press anywhere reaches the host" wait_until 5 presses 1
xdotool key Num_Lock
xdotool key ctrl+alt+shift+v
xdotool key Num_Lock
check "also while NumLock is on" wait_until 5 presses 2
kill "$check_pid" 2>/dev/null
wait "$check_pid" 2>/dev/null

# The program itself: the default combination brings the hidden window back
# (pinned, so that it does not slide away from the idle pointer) and puts it
# away again while it is in front.
seed_state "$scratch/hot-key.json" -e 's/"isPinned": false/"isPinned": true/'
start_app "$scratch/hot-key.json"
tray_click "Hide to tray"
wait_until 5 unmapped
press_until_mapped() { xdotool key ctrl+alt+shift+v; wait_until 1 mapped; }
check "the hot key brings the hidden window back" wait_until 15 press_until_mapped
sleep 0.3
xdotool key ctrl+alt+shift+v
check "and puts it away again while it is in front" wait_until 5 unmapped
stop_app

# ---- a file drop reaches the import form ------------------------------------
# Pinned, so that the window does not slide away while the pointer is elsewhere.
seed_state "$scratch/pinned.json" -e 's/"isPinned": false/"isPinned": true/'
start_app "$scratch/pinned.json"
mkdir -p "$scratch/desktop"
for f in local_file.lnk local_folder.lnk local_disk.lnk; do cp "$repo/tests/data/lnk/pylnk/$f" "$scratch/desktop/"; done
drops=0
for f in local_file.lnk local_folder.lnk local_disk.lnk; do
    "$DRAG_SOURCE" 800 100 "$scratch/desktop/$f" &
    source_pid=$!
    source_window() { xdotool search --onlyvisible --name '^drag-source$' >/dev/null 2>&1; }
    wait_until 5 source_window
    sleep 0.3
    xdotool mousemove 860 160 mousedown 1
    for step in "870 170" "820 220" "700 300" "500 320" "300 330" "210 340"; do
        xdotool mousemove $step
        sleep 0.1
    done
    sleep 0.3
    xdotool mouseup 1
    wait_until 5 bash -c "! kill -0 $source_pid 2>/dev/null"
    kill "$source_pid" 2>/dev/null
    wait "$source_pid" 2>/dev/null
    # The import form has opened: its Import button, where the view puts it
    # in a 420 x 640 window.
    sleep 0.8
    [ -n "${VELKARO_SMOKE_DEBUG:-}" ] && import -window root "$scratch/../drop-$f.png"
    xdotool mousemove --window "$APP_WIN" 352 531 click 1
    drops=$((drops + 1))
    wait_until 5 bash -c "[ \$(grep -c '\"originalShortcutPath\"' '$STATE') -ge $drops ]"
done
check "dropped shortcuts are imported through the form" \
    bash -c "[ \$(grep -c '\"originalShortcutPath\"' '$STATE') -eq 3 ]"
check "the dropped path is the real file's" state_has "$scratch/desktop/local_file.lnk"
check "the imported desktop shortcuts are removed, as the form asked" test ! -e "$scratch/desktop/local_file.lnk"
if [ -n "$SCREENSHOT" ]; then
    sleep 1
    xdotool mousemove 1000 900
    sleep 0.5
    import -window root -crop 640x700+0+0 "$SCREENSHOT" && echo "# screenshot: $SCREENSHOT"
fi
stop_app

# ---- portable mode: a marker beside the program keeps the data beside it ----
mkdir -p "$scratch/portable"
cp "$VELKARO" "$scratch/portable/velkaro"
: >"$scratch/portable/velkaro.portable"
installed="$VELKARO"
# One instance per library: the installed program runs, and a portable copy
# started beside it opens its own library rather than handing over.
start_app
installed_pid=$APP_PID
VELKARO="$scratch/portable/velkaro"
start_app
check "a portable copy started beside the running installed one opens its own window" test -n "$APP_WIN"
check "a portable copy writes its state file beside the program" \
    wait_until 10 test -f "$scratch/portable/velkaro-data/velkaro.json"
check "and nothing into the per-user folder" test ! -e "$STATE"
portable_title() {
    local name
    name=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.ListNames 2>/dev/null | grep -oE "com\.velkaro\.app\.portable_[0-9a-f]+" | head -1)
    [ -n "$name" ] || return 1
    gdbus call --session --dest "$name" --object-path "/org/ayatana/NotificationItem/${name//./_}_main_tray" \
        --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem Title 2>/dev/null
}
check "its tray names it the portable copy" wait_until 10 bash -c "$(declare -f portable_title); portable_title | grep -q 'Velkaro (portable)'"
stop_app
APP_PID=$installed_pid
check "and the installed program kept running" kill -0 "$installed_pid"
stop_app
rm "$scratch/portable/velkaro.portable"
start_app
check "without the marker the same copy uses the per-user folder" wait_until 10 state_has '"group-common"'
stop_app
VELKARO="$installed"

# ---- with a window manager: minimum size, closing with Alt+F4 ---------------
# Started again if it ended before it took the display over.
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
for _ in 1 2 3; do
    openbox >/dev/null 2>&1 &
    openbox_pid=$!
    wait_until 10 wm_running && break
    kill "$openbox_pid" 2>/dev/null
done
start_app "$scratch/pinned.json"
xdotool windowsize "$APP_WIN" 200 200
sleep 0.5
size_at_least() { read -r _ _ w h _ < <(geometry); [ "$w" -ge 360 ] && [ "$h" -ge 460 ]; }
check "the window cannot be made smaller than 360 x 460" size_at_least
# The window manager takes the key only once it has made the window active,
# which a loaded machine may not have finished when the key arrives: press
# again, as a user would, while the program still runs.
close_with_alt_f4() {
    local _
    for _ in 1 2 3; do
        xdotool windowactivate --sync "$APP_WIN" 2>/dev/null
        xdotool key --clearmodifiers alt+F4
        wait_until 5 app_exited && return 0
    done
    return 1
}
check "Alt+F4 closes the window and ends the program" close_with_alt_f4
check "with exit code 0" exit_code 0
check "and the tray icon is gone with it" wait_until 5 no_app_on_bus
kill "$openbox_pid" 2>/dev/null
wait "$openbox_pid" 2>/dev/null

[ -n "$APP_PID" ] && stop_app

# ---- installed: cmake --install, the .deb, the menu entry ---------------------
. "$here/package.sh"

[ -n "$APP_PID" ] && stop_app
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
