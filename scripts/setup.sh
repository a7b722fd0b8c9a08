#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Tolvar
# needs. Safe to run again; does nothing that needs the network when all is
# already there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev nlohmann-json3-dev libfmt-dev
  libz80ex-dev            # peer emulator, linked into the CPU benchmark only
  z80dasm pasmo z80asm    # peer disassembler and assemblers for comparisons
  srecord                 # validates the Intel HEX files we write
  fonts-dejavu-core
  xvfb xauth imagemagick  # screenshots of the window
  hyperfine               # whole-process timing against the peers
  clang libclang-rt-14-dev  # libFuzzer targets
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
