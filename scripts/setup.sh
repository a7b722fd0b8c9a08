#!/usr/bin/env bash
# Installs the Debian packages Tolvar needs, in one of two sets:
#   scripts/setup.sh window   building and running the workbench (the launch command)
#   scripts/setup.sh all      that, plus every test, benchmark, fuzzing and
#                             packaging tool (the test command; the default)
#   scripts/setup.sh --print SET   lists the set's packages, installs nothing
# Safe to run again; does nothing that needs the network when all is already
# there.
set -euo pipefail

# What building tolvar and tolvar-cli in Release needs, and what the window
# needs at run time (Qt's platform plugins come with qt6-base-dev).
WINDOW=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libcli11-dev nlohmann-json3-dev libfmt-dev
  fonts-dejavu-core
)

# Everything else the test command uses.
TESTING=(
  libgtest-dev libgmock-dev libbenchmark-dev
  libz80ex-dev            # peer emulator, linked into the CPU benchmark only
  z80dasm pasmo z80asm    # peer disassembler and assemblers for comparisons
  srecord                 # validates the Intel HEX files we write
  xvfb xauth imagemagick  # screenshots of the window
  hyperfine valgrind      # whole-process timing and instruction counts
  clang libclang-rt-14-dev  # libFuzzer targets
  dpkg-dev                # dpkg-shlibdeps: the Debian package's dependencies
)
# The VS Code extension's protocol tests and its .vsix need Node.js and npm:
# Debian's, unless the machine already has its own (a Node.js from another
# source carries npm and conflicts with Debian's npm package).
NODE=(nodejs npm)

print=0
if [ "${1:-}" = "--print" ]; then
  print=1
  shift
fi
case "${1:-all}" in
  window) PACKAGES=("${WINDOW[@]}") ;;
  all)
    PACKAGES=("${WINDOW[@]}" "${TESTING[@]}")
    if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
      PACKAGES+=("${NODE[@]}")
    fi
    ;;
  *)
    echo "usage: scripts/setup.sh [--print] [window|all]" >&2
    exit 2
    ;;
esac
if [ "$print" -eq 1 ]; then
  printf '%s\n' "${PACKAGES[@]}"
  exit 0
fi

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
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
