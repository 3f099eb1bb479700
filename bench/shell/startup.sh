#!/usr/bin/env bash
# Start-up time and memory of the desktop program beside the floor: the
# smallest WebKitGTK page in the same run. Time: from the start of the
# process to the page's first request (velkaro writes its state file on the
# first get_app_state; the floor writes a marker when its script runs).
# Memory: the proportional set size of the process and every child (the web
# and network processes), one second after that.
#   bash bench/shell/startup.sh [RUNS]      (needs a build of the linux preset)
# Both run inside their own dbus-run-session, whose bus daemon counts on both sides.
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-5}
velkaro=build/linux/host/velkaro
[ -x "$velkaro" ] || { echo "build the linux preset first"; exit 1; }
scratch=$(mktemp -d)
trap 'kill ${xvfb:-} 2>/dev/null; rm -rf "$scratch"' EXIT
floor="$scratch/minimal-page"
# shellcheck disable=SC2046
cc -O2 -o "$floor" bench/shell/minimal_page.c $(pkg-config --cflags --libs webkit2gtk-4.1 gtk+-3.0)

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$scratch/display")"
export NO_AT_BRIDGE=1 WEBKIT_DISABLE_COMPOSITING_MODE=1

# PSS in kB of pid and all its descendants (the web processes may sit
# several levels down, behind a sandbox launcher).
tree_pss() {
  local total=0 pid child
  if [ -r "/proc/$1/smaps_rollup" ]; then
    total=$(awk '/^Pss:/ {print $2}' "/proc/$1/smaps_rollup")
  fi
  for child in $(pgrep -P "$1" 2>/dev/null); do
    total=$((total + $(tree_pss "$child")))
  done
  echo "$total"
}

# One run: the command (with MARKER in its arguments) and the file it makes.
measure() {  # marker command...
  local marker=$1 start end pid
  shift
  rm -f "$marker"
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 2000); do [ -e "$marker" ] && break; sleep 0.005; done
  end=$(date +%s%N)
  sleep 1
  echo "$(( (end - start) / 1000000 )) $(tree_pss "$pid")"
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null || true
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

: >"$scratch/velkaro.txt"
: >"$scratch/floor.txt"
for _ in $(seq "$runs"); do
  rm -rf "$scratch/data"
  measure "$scratch/data/com.velkaro.app/velkaro.json" \
    dbus-run-session -- env XDG_DATA_HOME="$scratch/data" "$velkaro" >>"$scratch/velkaro.txt"
  measure "$scratch/floor-up" dbus-run-session -- "$floor" "$scratch/floor-up" >>"$scratch/floor.txt"
done

report() {  # name file
  printf '%-8s start to first request %5s ms   memory (PSS, all processes) %7s kB\n' "$1" \
    "$(cut -d' ' -f1 "$2" | median)" "$(cut -d' ' -f2 "$2" | median)"
}
echo "median of $runs runs"
report velkaro "$scratch/velkaro.txt"
report floor "$scratch/floor.txt"
