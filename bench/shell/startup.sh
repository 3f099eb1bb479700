#!/usr/bin/env bash
# Start-up time and memory of the desktop program beside the floor: the
# smallest WebKitGTK page in the same run. Time: from the start of the
# process to the page's first request (velkaro writes its state file on the
# first get_app_state; the floor writes a marker when its script runs).
# Memory: the proportional set size of the process and every child (the web
# and network processes), one second after that.
#   bash bench/shell/startup.sh [RUNS]      (needs a build of the linux preset)
# Each run has a session bus of its own, started before the clock and stopped
# with the run, so that nothing a run activated (accessibility bus, portals)
# is left to weigh on the next; the bus daemon's memory counts on both sides.
# Prints both sides, their ratio and the load average around the runs.
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-5}
velkaro=build/linux/host/velkaro
[ -x "$velkaro" ] || { echo "build the linux preset first"; exit 1; }
scratch=$(mktemp -d)
trap 'kill ${xvfb:-} 2>/dev/null; rm -rf "$scratch"' EXIT
# shellcheck source=bench/shell/bench_display.sh
. bench/shell/bench_display.sh

# shellcheck source=bench/shell/process_tree.sh
. bench/shell/process_tree.sh

# One run: the command (with MARKER in its arguments) and the file it makes.
measure() {  # marker command...
  local marker=$1 start end pid bus_pid bus_address
  shift
  rm -f "$marker"
  dbus-daemon --session --fork --print-address=1 --print-pid=1 >"$scratch/bus" 2>/dev/null
  bus_address=$(sed -n 1p "$scratch/bus")
  bus_pid=$(sed -n 2p "$scratch/bus")
  start=$(date +%s%N)
  DBUS_SESSION_BUS_ADDRESS="$bus_address" "$@" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 2000); do [ -e "$marker" ] && break; sleep 0.005; done
  end=$(date +%s%N)
  sleep 1
  echo "$(( (end - start) / 1000000 )) $(( $(tree_pss "$pid") + $(tree_pss "$bus_pid") ))"
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null || true
  kill "$bus_pid" 2>/dev/null || true
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
: >"$scratch/velkaro.txt"
: >"$scratch/floor.txt"
for _ in $(seq "$runs"); do
  rm -rf "$scratch/data"
  measure "$scratch/data/com.velkaro.app/velkaro.json" \
    env XDG_DATA_HOME="$scratch/data" "$velkaro" >>"$scratch/velkaro.txt"
  measure "$scratch/floor-up" "$floor" "$scratch/floor-up" >>"$scratch/floor.txt"
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

column_median() { cut -d' ' -f"$1" "$2" | median; }
v_ms=$(column_median 1 "$scratch/velkaro.txt"); f_ms=$(column_median 1 "$scratch/floor.txt")
v_kb=$(column_median 2 "$scratch/velkaro.txt"); f_kb=$(column_median 2 "$scratch/floor.txt")
echo "median of $runs runs (load average before: $load_before, after: $load_after)"
printf '%-8s start to first request %5s ms   memory (PSS, all processes) %7s kB\n' velkaro "$v_ms" "$v_kb"
printf '%-8s start to first request %5s ms   memory (PSS, all processes) %7s kB\n' floor "$f_ms" "$f_kb"
printf '%-8s start to first request %5s x    memory                      %7s x\n' ratio \
  "$(awk -v a="$v_ms" -v b="$f_ms" 'BEGIN {printf "%.2f", a / b}')" \
  "$(awk -v a="$v_kb" -v b="$f_kb" 'BEGIN {printf "%.2f", a / b}')"
echo "each run (ms kB): velkaro $(paste -sd, "$scratch/velkaro.txt")  floor $(paste -sd, "$scratch/floor.txt")"
