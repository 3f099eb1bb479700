#!/usr/bin/env bash
# Runs one test layer of the view and prints "<N> passed, <M> failed" as its last line.
#   bash ui/scripts/test.sh unit   Vitest
#   bash ui/scripts/test.sh e2e    Playwright in Chromium against velkaro-headless
#                                  (VELKARO_HEADLESS, default build/linux/host/velkaro-headless)
set -uo pipefail
layer="${1:-}"
ui_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
repo_dir="$(cd "$ui_dir/.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cd "$ui_dir"

if [ ! -x node_modules/.bin/vitest ]; then
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund >"$scratch/npm.log" 2>&1 || {
    cat "$scratch/npm.log" >&2
    echo "0 passed, 1 failed"
    exit 1
  }
fi

case "$layer" in
  unit)
    npx --no-install vitest run --reporter=default --reporter=json --outputFile.json="$scratch/report.json"
    status=$?
    node scripts/summary.mjs vitest "$scratch/report.json" || status=1
    exit $status
    ;;
  e2e)
    if ! bash scripts/build.sh; then
      echo "0 passed, 1 failed"
      exit 1
    fi
    headless="${VELKARO_HEADLESS:-build/linux/host/velkaro-headless}"
    case "$headless" in /*) ;; *) headless="$repo_dir/$headless" ;; esac
    if [ ! -x "$headless" ]; then
      echo "velkaro-headless not found at $headless" >&2
      echo "0 passed, 1 failed"
      exit 1
    fi
    export VELKARO_HEADLESS="$headless"
    export PLAYWRIGHT_JSON_OUTPUT_NAME="$scratch/report.json"
    export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
    npx --no-install playwright test -c playwright.config.ts --reporter=list,json
    status=$?
    node scripts/summary.mjs playwright "$scratch/report.json" || status=1
    exit $status
    ;;
  *)
    echo "usage: bash ui/scripts/test.sh unit|e2e" >&2
    exit 2
    ;;
esac
