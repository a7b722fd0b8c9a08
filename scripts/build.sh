#!/usr/bin/env bash
# Configures and builds one build folder: scripts/build.sh DIR [cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir="$1"; shift
jobs="$(nproc)"
cmake -S . -B "$dir" -G Ninja "$@"
# Ninja shows one status line on a terminal and one line per step otherwise;
# both start with the steps done, the total and the percentage.
steps="$(ninja -C "$dir" -n 2>/dev/null | grep -c '^\[' || true)"
if [ "${steps:-0}" -gt 0 ]; then
  echo "build: ${steps} steps in ${dir} on ${jobs} cores (a first build takes a few minutes)"
fi
NINJA_STATUS="${NINJA_STATUS:-[%f/%t %p] }" cmake --build "$dir" --parallel "$jobs"
