#!/usr/bin/env bash
# Sets up, builds and starts the demo host in a window. Without a display it runs the demo script
# headless instead and says where its pictures are. Extra arguments go to znhost.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default
host=build/default/hostapp/znhost
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ $# -gt 0 ]; then
  exec "$host" "$@"
fi
shots="$PWD/build/default/demo-shots"
echo "run: there is no display, so the demo script walks through the module headless instead:"
echo "run:   $host --db :memory: --today 2026-03-16 --script hostapp/scripts/demo.zns --shots $shots"
"$host" --db :memory: --today 2026-03-16 --script hostapp/scripts/demo.zns --shots "$shots"
echo "run: the demo's pictures are in $shots/:"
ls "$shots"
echo "run: to see the window itself, run it under a virtual display: xvfb-run -a $host"
