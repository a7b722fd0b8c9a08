#!/usr/bin/env bash
# Short fuzzing pass for CI: builds every libFuzzer target with clang, then
# runs each on its seeds for FUZZ_SECONDS (default 20). Fails on the first
# crash, hang or leak; the input that caused it is in build/fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${FUZZ_BUILD_DIR:-build/fuzz}"
seconds="${FUZZ_SECONDS:-20}"
targets=(asm images disasm cpu hexview cli text dap)

if [[ ! -f "${build}/build.ninja" ]]; then
  CC=clang CXX=clang++ cmake -S . -B "${build}" -G Ninja -DTOLVAR_FUZZ=ON -DTOLVAR_BUILD_UI=OFF \
    -DTOLVAR_BUILD_TESTS=OFF -DTOLVAR_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "${build}" --target fuzzers --parallel "${FUZZ_BUILD_JOBS:-2}"

for t in "${targets[@]}"; do
  echo "=== fuzz_${t}: ${seconds} s"
  log="${build}/fuzz-ci-${t}.log"
  if ! FUZZ_BUILD_DIR="${build}" scripts/fuzz "${t}" "${seconds}" >"${log}" 2>&1; then
    tail -n 60 "${log}" >&2
    echo "fuzz-ci: fuzz_${t} failed (log: ${log})" >&2
    exit 1
  fi
  grep -E '^stat::number_of_executed_units' "${log}" || true
done
echo "fuzz-ci: all ${#targets[@]} targets ran clean"
