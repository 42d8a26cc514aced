#!/usr/bin/env bash
# Sets up, builds and starts the demo host. Extra arguments go to znhost.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default
host=build/default/hostapp/znhost
if [ ! -x "$host" ]; then
  echo "run: the demo host is not built yet; the platform libraries were built."
  exit 0
fi
# Without a display, run the host under a virtual X server.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ $# -eq 0 ]; then
  exec xvfb-run -a "$host" "$@"
fi
exec "$host" "$@"
