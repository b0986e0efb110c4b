#!/usr/bin/env bash
# Installs what is missing, builds the program and the demo game (not the
# tests and benchmarks), and starts tessarin on the bundled demo game.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh tessarin demo_game
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting tessarin inside a virtual X server (xvfb-run)." >&2
  exec xvfb-run -a -s "-screen 0 1024x768x24" build/out/tessarin
fi
exec build/out/tessarin
