#!/usr/bin/env bash
# Builds the window if needed, starts it under Xvfb with samples/count.com
# loaded through "Load CPM" and stepped three times, and writes a picture of
# the main window to docs/screenshot.png.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${TOLVAR_BUILD_DIR:-build/ui}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DTOLVAR_BUILD_TESTS=OFF -DTOLVAR_BUILD_BENCH=OFF
fi
cmake --build "$build" --target tolvar
TOLVAR_DEMO_COM=samples/count.com TOLVAR_SCREENSHOT=docs/screenshot.png \
  xvfb-run -a -s "-screen 0 1600x1000x24" "$build/app/tolvar"
echo "wrote docs/screenshot.png"
