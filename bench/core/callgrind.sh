#!/bin/sh
# Host instructions per emulated instruction on the benchmark mix
# (bench/core/cpu_bench.cpp), counted by callgrind so the figure does not
# move with the machine's load: the Multi-Step loop (RunInstructions), the
# Single Step loop (ExecuteInstruction per instruction) and libz80ex on the
# same passes, and the Multi-Step loop in Z80 chip mode (chip). Only the
# measured function and what it calls are counted.
#
#   bench/core/callgrind.sh [BUILD_DIR] [PASSES]     defaults: build/dev 64
set -eu
build=${1:-build/dev}
passes=${2:-64}
bin=$build/bench/core/tolvar_bench_core
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for mode in run chip step z80ex; do
  out=$("$bin" --count "$mode" "$passes" 2>/dev/null) || { echo "$mode: not available"; continue; }
  n=${out##*: }; n=${n%% *}
  valgrind --tool=callgrind --callgrind-out-file="$work/$mode.out" --toggle-collect='*Measured*' \
    "$bin" --count "$mode" "$passes" >/dev/null 2>"$work/$mode.log"
  ir=$(sed -n 's/^summary: *//p' "$work/$mode.out")
  awk -v m="$mode" -v ir="$ir" -v n="$n" 'BEGIN { printf "%-6s %12d host instructions / %9d emulated = %.1f\n", m, ir, n, ir / n }'
done
