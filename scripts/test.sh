#!/usr/bin/env bash
# Sets up the machine, builds Tolvar with warnings as errors and runs every
# test; checks the set-up path and the Debian package; then builds once more
# with clang, AddressSanitizer and UndefinedBehaviorSanitizer, runs every
# test again in that build, and a short fuzzing pass over every parser with
# the libFuzzer targets the same build holds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh all
export QT_QPA_PLATFORM=offscreen
jobs="$(nproc)"

bash scripts/build.sh build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVAR_WERROR=ON
ctest --test-dir build/test --output-on-failure --parallel "$jobs"

# The editor package, a separate step: the VS Code extension's protocol
# tests against this build's tolvar-cli dap, and its .vsix.
bash scripts/test-vscode.sh build/test/cli/tolvar-cli

# Set-up, build output and the Debian package, from the build just made.
bash scripts/check-setup.sh build/test

# One sanitizer build for both the tests and the fuzz targets: the engine
# libraries carry libFuzzer's coverage instrumentation too, which the tests
# link without it (the sanitizer runtime answers its calls).
CC=clang CXX=clang++ bash scripts/build.sh build/asan -DCMAKE_BUILD_TYPE=Debug -DTOLVAR_WERROR=ON \
  -DTOLVAR_SANITIZE=ON -DTOLVAR_FUZZ=ON -DTOLVAR_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure --parallel "$jobs"

# A short fuzzing pass over every parser (libFuzzer).
FUZZ_BUILD_DIR=build/asan bash scripts/fuzz-ci.sh
