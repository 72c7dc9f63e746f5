#!/usr/bin/env bash
# Installs what is missing, builds what the show needs (the program and the run tree of
# the configured production, OXTRELLE_PRODUCTION, 8 by default) and starts it from its run
# tree, build/run/<production>. Without a display it runs unattended under a virtual X
# server. The show ends by itself when its music ends; Escape ends it early.
# Arguments are passed to CMake's configure step, e.g. -DOXTRELLE_PRODUCTION=4.
set -euo pipefail
# shellcheck source=scripts/steps.sh
source "$(dirname "$0")/steps.sh"
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR="${BUILD_DIR:-build}"
# Like scripts/build.sh (same log), but only for what this show needs.
steps_begin build
step "configuring $BUILD_DIR"
step_run cmake -S . -B "$BUILD_DIR" -G Ninja "$@"
PRODUCTION="$(sed -n 's/^OXTRELLE_PRODUCTION:[A-Z]*=//p' "$BUILD_DIR/CMakeCache.txt")"
# The run tree: data/ with every file the production may read and its tracks, and
# data.zdr, written by the program itself from what the production reads.
step "compiling the program, making the run tree of production $PRODUCTION (log: $STEPS_LOG_SHOWN)"
step_run cmake --build "$BUILD_DIR" --target oxtrelle "oxtrelle-run-$PRODUCTION"
step_warnings
step "done in $(steps_elapsed) s"
cd "$BUILD_DIR/run/$PRODUCTION"
PROGRAM="$(cd ../.. && pwd)/oxtrelle"
if [ -n "${DISPLAY:-}" ]; then
  echo "run: starting production $PRODUCTION in $BUILD_DIR/run/$PRODUCTION"
  exec "$PROGRAM"
else
  echo "run: starting production $PRODUCTION in $BUILD_DIR/run/$PRODUCTION, unattended under Xvfb (no display)"
  # Nobody can see the set-up dialog there: it answers Run with its preselected choices.
  export OXTRELLE_UNATTENDED=1
  export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$PROGRAM"
fi
