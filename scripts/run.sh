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
out="$PWD/build/default/demo"
rm -rf "$out"
echo "run: there is no display, so the demo script walks through the module headless instead:"
echo "run:   $host --db :memory: --today 2026-03-16 --folders $out --script hostapp/scripts/demo.zns --shots $out/shots"
"$host" --db :memory: --today 2026-03-16 --folders "$out" --script hostapp/scripts/demo.zns --shots "$out/shots"
echo "run: the demo's pictures are in $out/shots/:"
ls "$out/shots"
echo "run: its workbook and printed PDF are in $out/export/ and $out/print/"
echo "run: to see the window itself, run it under a virtual display: xvfb-run -a $host"
