#!/usr/bin/env bash
# Remakes the README's picture of the main window: builds, runs the demo script headless and keeps
# its shot of the main window as docs/main-window.png.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
cmake --preset default >/dev/null
cmake --build --preset default --target znhost
shots="$(mktemp -d)"
trap 'rm -rf "$shots"' EXIT
build/default/hostapp/znhost --db :memory: --today 2026-03-16 --folders "$shots" --script hostapp/scripts/demo.zns \
  --shots "$shots"
cp "$shots/main-window.png" docs/main-window.png
echo "refresh-docs: docs/main-window.png"
