#!/usr/bin/env bash
# Sets up the machine, builds Tolvar with warnings as errors and runs every
# test; checks the set-up path and the Debian package; runs a short fuzzing
# pass over every parser; then builds once more with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test again.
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

# A short fuzzing pass over every parser (clang + libFuzzer).
bash scripts/fuzz-ci.sh

bash scripts/build.sh build/asan -DCMAKE_BUILD_TYPE=Debug -DTOLVAR_WERROR=ON -DTOLVAR_SANITIZE=ON -DTOLVAR_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure --parallel "$jobs"
