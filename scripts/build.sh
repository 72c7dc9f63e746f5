#!/usr/bin/env bash
# Configures and builds everything (program, engine library, tests) into build/.
# Arguments are passed to CMake's configure step. Prints a line per step; what CMake and
# ninja print goes to $BUILD_DIR/logs/build.log, and a failure shows its errors.
set -euo pipefail
# shellcheck source=scripts/steps.sh
source "$(dirname "$0")/steps.sh"
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
steps_begin build
step "configuring $BUILD_DIR"
step_run cmake -S . -B "$BUILD_DIR" -G Ninja "$@"
step "compiling and generating the assets (log: $STEPS_LOG_SHOWN)"
step_run cmake --build "$BUILD_DIR"
step_warnings
step "done in $(steps_elapsed) s"
