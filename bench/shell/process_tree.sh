# Sums over a process and every process under it (the web and network
# processes may sit several levels down, behind a sandbox launcher).
# Sourced by the desktop program's benchmarks.

# Proportional set size in kB.
tree_pss() {
  local total=0 child
  if [ -r "/proc/$1/smaps_rollup" ]; then
    total=$(awk '/^Pss:/ {print $2}' "/proc/$1/smaps_rollup")
  fi
  for child in $(pgrep -P "$1" 2>/dev/null); do
    total=$((total + $(tree_pss "$child")))
  done
  echo "$total"
}

# Processor time (user + system) in clock ticks.
tree_ticks() {
  local total=0 child
  if [ -r "/proc/$1/stat" ]; then
    total=$(awk '{sub(/^.*\) /, ""); print $12 + $13}' "/proc/$1/stat" 2>/dev/null || echo 0)
  fi
  for child in $(pgrep -P "$1" 2>/dev/null); do
    total=$((total + $(tree_ticks "$child")))
  done
  echo "$total"
}
