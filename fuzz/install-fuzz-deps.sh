#!/usr/bin/env bash
# Installs what the sanitized libFuzzer build needs beyond scripts/install-deps.sh:
# clang 14 with its sanitizer and libFuzzer run-time libraries, and llvm-symbolizer for
# readable stack traces. Kept apart so that CI, which never fuzzes, does not install clang.
set -euo pipefail
PACKAGES=(clang-14 libclang-rt-14-dev libfuzzer-14-dev llvm-14)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-fuzz-deps: all ${#PACKAGES[@]} packages present"
  exit 0
fi
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
echo "install-fuzz-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
