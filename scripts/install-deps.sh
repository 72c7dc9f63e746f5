#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Oxtrelle needs.
# Non-interactive and idempotent: packages already present are left alone. Prints a line
# per step; what apt-get and npm print goes to $BUILD_DIR/logs/install-deps.log.
set -euo pipefail
# shellcheck source=scripts/steps.sh
source "$(dirname "$0")/steps.sh"
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
steps_begin install-deps

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git
  # engine libraries
  libsdl2-dev libgtk-3-dev libglew-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri
  libftgl-dev libfreetype-dev zlib1g-dev
  libtinygltf-dev rapidjson-dev libstb-dev libtinyxml2-dev libglm-dev libfmt-dev
  libmpg123-dev libvorbis-dev libfftw3-dev libmp3lame-dev
  libgtest-dev libgmock-dev
  # running headless and the independent checkers used by the tests
  xvfb xauth xdotool x11-utils mesa-utils ffmpeg python3 python3-mido
  lame sox vorbis-tools mpg123 glslang-tools gzip libjpeg-turbo-progs
  python3-svg.path adwaita-icon-theme
  # node runs the Khronos glTF validator over the generated models
  nodejs
  # the console font the ASCII character chart is drawn from
  console-setup-linux
  # fonts the content tools copy
  fonts-dejavu-core fonts-liberation2 fonts-dseg fonts-open-sans fonts-comfortaa fonts-quicksand
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# Debian's nodejs comes without npm; some node builds bring their own.
if ! command -v npm >/dev/null 2>&1; then missing+=(npm); fi

SUDO=()
if [ "$(id -u)" -ne 0 ]; then SUDO=(sudo); fi
if [ ${#missing[@]} -eq 0 ]; then
  step "all ${#PACKAGES[@]} packages present"
else
  # Through env, because sudo does not pass the caller's environment on.
  APT_GET=("${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get)
  step "updating the package lists (log: $STEPS_LOG_SHOWN)"
  step_run "${APT_GET[@]}" update
  # A fresh machine misses dozens: the line names the first few (apt-get's log all).
  names=""
  for p in "${missing[@]}"; do
    if [ $((${#names} + ${#p})) -gt 50 ]; then names+=" ..."; break; fi
    names+=" $p"
  done
  if [ ${#missing[@]} -eq 1 ]; then count="1 package"; else count="${#missing[@]} packages"; fi
  step "installing $count:$names"
  step_run "${APT_GET[@]}" install -y --no-install-recommends "${missing[@]}"
fi

# The glTF validator (npm package "gltf-validator", the version pinned by the committed
# lock file) goes into the build tree, where the tests look for it.
VALIDATOR_SOURCE=tools/modelgen/validator
VALIDATOR_DIR="$BUILD_DIR/tools/gltf-validator"
if ! cmp -s "$VALIDATOR_SOURCE/package-lock.json" "$VALIDATOR_DIR/package-lock.json" ||
   [ ! -f "$VALIDATOR_DIR/node_modules/gltf-validator/package.json" ]; then
  step "installing the glTF validator into $VALIDATOR_DIR (log: $STEPS_LOG_SHOWN)"
  mkdir -p "$VALIDATOR_DIR"
  cp "$VALIDATOR_SOURCE/package.json" "$VALIDATOR_SOURCE/package-lock.json" "$VALIDATOR_DIR/"
  step_run env -C "$VALIDATOR_DIR" npm ci --no-audit --no-fund
else
  step "glTF validator present in $VALIDATOR_DIR"
fi
