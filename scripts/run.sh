#!/usr/bin/env bash
# Installs what is missing, builds, and shows production 8 from its run tree
# (build/run/8). Without a display it runs unattended under a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
BUILD_DIR="${BUILD_DIR:-build}"
RUN_TREE="$BUILD_DIR/run/8"
# The build assembles the run tree: data/ with the production's files and tracks, and
# data.zdr, the pack of what the production reads.
cmake --build "$BUILD_DIR" --target oxtrelle-run-8
cd "$RUN_TREE"
PROGRAM="$(cd ../.. && pwd)/oxtrelle"
if [ -n "${DISPLAY:-}" ]; then
  exec "$PROGRAM"
else
  # Nobody can see the set-up dialog there: it answers Run with its preselected choices.
  export OXTRELLE_UNATTENDED=1
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$PROGRAM"
fi
