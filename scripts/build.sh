#!/usr/bin/env bash
# Configures and builds one build folder: scripts/build.sh DIR [cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir="$1"; shift
jobs="$(nproc)"
cmake -S . -B "$dir" -G Ninja "$@"
# No count of steps up front: a dry run (ninja -n) stops at the step that
# re-checks the CMake globs, which runs on every build, and so counted 2.
# Ninja's own status, [done/total percent], shows the true total as it goes.
echo "build: ${dir} on ${jobs} cores (a first build takes a few minutes)"
NINJA_STATUS="${NINJA_STATUS:-[%f/%t %p] }" cmake --build "$dir" --parallel "$jobs"
