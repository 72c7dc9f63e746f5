#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite. Tests that draw run
# under a virtual X server; the end-to-end tests start servers of their own.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
BUILD_DIR="${BUILD_DIR:-build}"
export SDL_AUDIODRIVER=dummy
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
  ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)" --timeout 300 "$@"
