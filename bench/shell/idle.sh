#!/usr/bin/env bash
# What the desktop program costs while nobody touches it, beside the floor:
# the smallest WebKitGTK page (minimal_page.c) in the same run. For each of
# three situations the program is brought there, left alone for a while and
# then measured for SECONDS: the processor time (user + system) of the
# program and every process under it (the web and network processes), and
# the number of bridge requests the page sent meanwhile.
#   bash bench/shell/idle.sh [SECONDS]      (needs a build of the linux preset)
# VELKARO=PATH measures another build of the program beside the same floor;
# VELKARO_IDLE_SETTLE (3 s) is the wait before each measurement.
# Situations: the window shown and not docked; docked at the top edge and
# tucked away there (the pointer elsewhere); hidden to the tray. For the last
# it also prints the memory of every process while shown and once hidden.
# The library has 12 entries with icons, as a user's would.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
settle=${VELKARO_IDLE_SETTLE:-3}
velkaro=${VELKARO:-build/linux/host/velkaro}
[ -x "$velkaro" ] || { echo "build the linux preset first"; exit 1; }
scratch=$(mktemp -d)
cleanup() {
  local pid
  for pid in ${app:-} ${floor_pid:-} ${xvfb:-} ${bus_pid:-}; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT
# shellcheck source=bench/shell/bench_display.sh
. bench/shell/bench_display.sh
dbus-daemon --session --fork --print-address=1 --print-pid=1 >"$scratch/bus" 2>/dev/null
DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p "$scratch/bus")
export DBUS_SESSION_BUS_ADDRESS
bus_pid=$(sed -n 2p "$scratch/bus")

# shellcheck source=bench/shell/process_tree.sh
. bench/shell/process_tree.sh
hz=$(getconf CLK_TCK)

wait_for() {  # seconds, command...
  local deadline=$(($(date +%s) + $1))
  shift
  until "$@"; do
    [ "$(date +%s)" -ge "$deadline" ] && return 1
    sleep 0.1
  done
}

# Prints "seconds-of-processor-time requests" for pid over the measurement.
measure() {  # pid request-log
  local before after r0 r1
  sleep "$settle"
  r0=$(grep -c '^velkaro-request' "$2" || true)
  before=$(tree_ticks "$1")
  sleep "$seconds"
  after=$(tree_ticks "$1")
  r1=$(grep -c '^velkaro-request' "$2" || true)
  awk -v t=$((after - before)) -v hz="$hz" -v r=$((r1 - r0)) 'BEGIN {printf "%.2f %d\n", t / hz, r}'
}

# ---- the floor ---------------------------------------------------------------
"$floor" "$scratch/floor-up" >/dev/null 2>&1 &
floor_pid=$!
wait_for 30 test -e "$scratch/floor-up"
floor_result=$(measure "$floor_pid" /dev/null)
kill "$floor_pid"; wait "$floor_pid" 2>/dev/null || true; floor_pid=""

# ---- the program ---------------------------------------------------------------
library() {  # dock position
  node -e '
    const png = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAYAAAAf8/9hAAAAKUlEQVR42mNgGAWjYBSMglEwCkbBKBgFo2AUjIJRMApGwSgYBaNgFAwAAAhQAAHaPVxXAAAAAElFTkSuQmCC";
    const at = "2026-01-01T00:00:00.000000000+00:00";
    const shortcuts = Array.from({ length: 12 }, (_, i) => ({
      id: `00000000-0000-4000-8000-${String(i).padStart(12, "0")}`, name: `Program ${i + 1}`,
      originalShortcutPath: `C:\\Users\\u\\Desktop\\Program ${i + 1}.lnk`,
      targetPath: `C:\\Programs\\p${i}.exe`, arguments: "", workingDirectory: "", iconPath: "", iconIndex: 0,
      iconDataUrl: png, groupId: i < 6 ? "group-common" : "group-ungrouped", isFavorite: false,
      sortOrder: 10 * (i + 1), remark: "", description: "", hotkey: "", showCommand: "normal",
      createdAt: at, updatedAt: at }));
    const state = JSON.parse(require("fs").readFileSync("tests/shell/default-state.json", "utf8"));
    state.shortcuts = shortcuts;
    state.settings.dockPosition = process.argv[1];
    process.stdout.write(JSON.stringify(state, null, 2));
  ' "$1"
}

app_win=""
start_app() {  # situation name, dock position
  local home="$scratch/$1"
  mkdir -p "$home/data/com.velkaro.app" "$home/run"
  chmod 700 "$home/run"
  library "$2" >"$home/data/com.velkaro.app/velkaro.json"
  XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run" HOME="$home" VELKARO_TRACE_REQUESTS=1 \
    "$velkaro" >/dev/null 2>"$home/requests.log" &
  app=$!
  log="$home/requests.log"
  found() { app_win=$(xdotool search --onlyvisible --pid "$app" --name '^Velkaro$' 2>/dev/null | head -1); [ -n "$app_win" ]; }
  until found; do kill -0 "$app" || return 1; sleep 0.02; done
  # Without a window manager the window opens at the corner, where it would
  # dock; it goes to the middle before the page has loaded.
  xdotool windowmove "$app_win" 430 190
  wait_for 30 grep -q 'set_window_always_on_top' "$log"
  # The page has started its timers and the deferred tray has come.
  sleep 2
}
stop_app() {
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  app=""
}
window_y() { xwininfo -id "$app_win" 2>/dev/null | awk '/Absolute upper-left Y/ {print $NF}'; }
snapped() { [ "$(window_y)" = 0 ]; }
tucked_away() { [ "$(window_y)" -lt -600 ]; }
unmapped() { ! xwininfo -id "$app_win" 2>/dev/null | grep -q IsViewable; }
tray_click() {  # label
  local menu=/org/ayatana/NotificationItem/com_velkaro_app_main_tray/Menu id
  id=$(gdbus call --session --dest com.velkaro.app --object-path "$menu" \
    --method com.canonical.dbusmenu.GetLayout 0 -- -1 "@as []" 2>/dev/null |
    grep -oE "\(([0-9]+), \{'label': <'$1'>" | grep -oE '[0-9]+' | head -1)
  [ -n "$id" ] || return 1
  gdbus call --session --dest com.velkaro.app --object-path "$menu" \
    --method com.canonical.dbusmenu.Event "$id" clicked '<"">' 0 >/dev/null
}

xdotool mousemove 1200 1000
start_app shown none
grep -q '"dockPosition": "none"' "$scratch/shown/data/com.velkaro.app/velkaro.json" ||
  echo "warning: the window docked before it was moved away" >&2
shown_result=$(measure "$app" "$log")
stop_app

start_app docked top
# Moved near the top edge it snaps there; the pointer passes over it and
# leaves, and it slides away.
xdotool windowmove "$app_win" 300 20
wait_for 10 snapped || echo "warning: the window did not snap" >&2
xdotool mousemove 400 300; sleep 0.5; xdotool mousemove 1200 1000
wait_for 10 tucked_away || echo "warning: the window did not slide away" >&2
docked_result=$(measure "$app" "$log")
stop_app

start_app tray none
shown_kb=$(tree_pss "$app")
wait_for 10 tray_click "Hide to tray" || echo "warning: no tray" >&2
wait_for 10 unmapped || echo "warning: still shown" >&2
tray_result=$(measure "$app" "$log")
hidden_kb=$(tree_pss "$app")
stop_app

load=$(cut -d' ' -f1-3 /proc/loadavg)
echo "processor time over $seconds s idle (load average: $load)"
printf '%-26s %8s %8s %7s %9s\n' situation velkaro floor ratio requests
for row in "shown, not docked:$shown_result" "docked, tucked away:$docked_result" "hidden to the tray:$tray_result"; do
  name=${row%%:*}
  set -- ${row#*:}
  printf '%-26s %7ss %7ss %6sx %9s\n' "$name" "$1" "${floor_result%% *}" \
    "$(awk -v a="$1" -v b="${floor_result%% *}" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "-"}')" "$2"
done
echo "memory (PSS of every process) shown: $shown_kb kB, after $seconds s hidden to the tray: $hidden_kb kB"
