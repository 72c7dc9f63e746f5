#!/usr/bin/env bash
# Installs what is missing, builds what the show needs (the program and the run tree of
# the configured production, OXTRELLE_PRODUCTION, 8 by default) and starts it from its run
# tree, build/run/<production>. Without a display it runs unattended under a virtual X
# server. The show ends by itself when its music ends; Escape ends it early.
# Arguments are passed to CMake's configure step, e.g. -DOXTRELLE_PRODUCTION=4.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja "$@" >/dev/null
PRODUCTION="$(sed -n 's/^OXTRELLE_PRODUCTION:[A-Z]*=//p' "$BUILD_DIR/CMakeCache.txt")"
# The run tree: data/ with every file the production may read and its tracks, and
# data.zdr, written by the program itself from what the production reads.
cmake --build "$BUILD_DIR" --target oxtrelle "oxtrelle-run-$PRODUCTION"
cd "$BUILD_DIR/run/$PRODUCTION"
PROGRAM="$(cd ../.. && pwd)/oxtrelle"
if [ -n "${DISPLAY:-}" ]; then
  exec "$PROGRAM"
else
  # Nobody can see the set-up dialog there: it answers Run with its preselected choices.
  export OXTRELLE_UNATTENDED=1
  export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$PROGRAM"
fi
