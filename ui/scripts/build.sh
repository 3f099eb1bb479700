#!/usr/bin/env bash
# Type-checks the view and builds it into one self-contained HTML file: ui/dist/index.html.
# Expects `npm ci` to have run in ui/.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
npx --no-install vue-tsc --noEmit -p tsconfig.json
npx --no-install vue-tsc --noEmit -p tsconfig.node.json
npx --no-install vite build --logLevel warn
test -s dist/index.html
