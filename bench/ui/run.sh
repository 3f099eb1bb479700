#!/usr/bin/env bash
# UI performance run: builds the bundle, then measures it in Chromium against a static page.
#   bash bench/ui/run.sh            (VELKARO_CHROMIUM overrides the browser binary)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bash "$here/../../ui/scripts/build.sh"
node "$here/render.mjs"
