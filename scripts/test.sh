#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite. Tests that draw run
# under a virtual X server; the end-to-end tests start servers of their own.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
BUILD_DIR="${BUILD_DIR:-build}"
# A fresh build tree has no record of how long each test takes, so ctest would start the
# tests in the order they are declared: the whole-production runs (minutes each) last, and
# the run would end with one of them alone on one core. ctest keeps the durations of the
# last runs in its cost file and starts the dearest tests first; when there is none yet,
# it starts from tests/ctest_costs.txt (seconds measured on a 2-core run; only the order
# matters). ctest updates the file after each run; tests not listed start after the listed
# ones, in declared order.
costs="$BUILD_DIR/Testing/Temporary/CTestCostData.txt"
if [ ! -e "$costs" ]; then
  mkdir -p "$(dirname "$costs")"
  cp tests/ctest_costs.txt "$costs"
fi
export SDL_AUDIODRIVER=dummy
# Two tests per core: the nine real-time plays of whole productions take minutes of wall
# time each but pace their frames, so a machine with two cores would otherwise spend most
# of the run waiting for songs to end. The walks, which keep the rasteriser busy, count as
# two (tests/CMakeLists.txt).
jobs=$((2 * $(nproc)))
echo "test: running the tests with ctest ($jobs at a time on $(nproc) cores, under Xvfb)"
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
  ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$jobs" --timeout 300 "$@"
