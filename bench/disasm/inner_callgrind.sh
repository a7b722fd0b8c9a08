#!/usr/bin/env bash
# Diagnostics only: the reported benchmark is callgrind.sh (the whole
# tolvar-cli disasm process).
# Host instructions per byte of 64 KiB for each case of tolvar_bench_disasm,
# counted by callgrind inside the engine's entry point alone (so the
# benchmark's own filling and bookkeeping stay out), and z80dasm's whole
# process on 64 KiB of random bytes beside them. Counts do not depend on
# how busy the machine is.
#
#   bench/disasm/inner_callgrind.sh [path/to/tolvar_bench_disasm]
#
# Default: build/dev/bench/disasm/tolvar_bench_disasm. Needs valgrind and
# python3; z80dasm when present.
set -euo pipefail
cd "$(dirname "$0")/../.."
bench="${1:-build/dev/bench/disasm/tolvar_bench_disasm}"
[[ -x "${bench}" ]] || { echo "callgrind.sh: build tolvar_bench_disasm first (${bench})" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "${work}"' EXIT

# One case, one iteration (a minimum time of a microsecond ends the run
# after its first iteration), counting only inside the functions named.
per_byte() {
  local name="$1" bytes="$2"
  shift 2
  local toggles=()
  for f in "$@"; do toggles+=("--toggle-collect=${f}"); done
  valgrind --tool=callgrind --callgrind-out-file="${work}/cg.out" --collect-atstart=no "${toggles[@]}" \
    "${bench}" --benchmark_filter="^${name}\$" --benchmark_min_time=0.000001 --benchmark_format=json \
    >"${work}/b.json" 2>"${work}/vg.txt"
  python3 - "${work}/b.json" "${work}/vg.txt" "${name}" "${bytes}" <<'PY'
import json, re, sys
iterations = json.load(open(sys.argv[1]))["benchmarks"][0]["iterations"]
collected = int(re.search(r"Collected : (\d+)", open(sys.argv[2]).read()).group(1))
print(f"{sys.argv[3]:40} {collected / iterations / int(sys.argv[4]):8.1f}")
PY
}

echo "case                                     instructions per byte"
for input in random instruction_mix; do
  per_byte "ExportWholeMemory/${input}" 65536 'tolvar::RenderSource[*'
  per_byte "CliExportWholeMemory/${input}" 65536 'tolvar::NameReferencedAddresses*' 'tolvar::RenderSourceChunks*'
  per_byte "SilentPass/${input}" 65536 'tolvar::NameReferencedAddresses*'
  per_byte "LinesWholeMemory/${input}" 65536 'tolvar::Disassembler::DisassembleLine*'
done
# A pane of 40 lines, per line.
per_byte "BM_PaneRedraw" 40 'tolvar::RenderPane*' | sed 's/$/ (per line)/'

if command -v z80dasm >/dev/null; then
  python3 -c "import random; open('${work}/random64k.bin','wb').write(random.Random(1).randbytes(65536))"
  for args in "-g 0" "-g 0 -a -t"; do
    # shellcheck disable=SC2086
    valgrind --tool=callgrind --callgrind-out-file="${work}/cg.out" z80dasm ${args} -o "${work}/z.asm" \
      "${work}/random64k.bin" >/dev/null 2>"${work}/vg.txt"
    awk -v a="${args}" '/Collected :/ { printf "z80dasm %-32s %8.1f (whole process, random)\n", a, $4 / 65536 }' \
      "${work}/vg.txt"
  done
else
  echo "z80dasm not installed: no peer figure"
fi
