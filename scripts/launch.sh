#!/usr/bin/env bash
# Sets up the machine, builds Tolvar and starts the workbench.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build/release -DCMAKE_BUILD_TYPE=Release -DTOLVAR_BUILD_TESTS=OFF -DTOLVAR_BUILD_BENCH=OFF
if [ -x build/release/app/tolvar ]; then
  exec build/release/app/tolvar "$@"
fi
# Until the window is built, show the engine at work on the bundled sample.
exec build/release/cli/tolvar-cli run --raw 0100 --steps 20 samples/count.com
