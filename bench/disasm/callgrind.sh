#!/usr/bin/env bash
# The disassembler's benchmark on the user's path: host instructions per
# byte of the whole `tolvar-cli disasm` process (start-up, loading, naming,
# rendering, writing), counted by callgrind, on 64 KiB of random bytes and
# on 64 KiB of an instruction mix (bench/disasm/make_inputs.py), beside
# z80dasm's whole process on the same bytes. Counts do not depend on how
# busy the machine is; for wall time see compare_z80dasm.sh.
#
#   bench/disasm/callgrind.sh [path/to/tolvar-cli]
#
# Default: build/dev/cli/tolvar-cli. Needs valgrind and python3; z80dasm
# when present. The inner-function counts of tolvar_bench_disasm are
# diagnostics only: inner_callgrind.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
cli="${1:-build/dev/cli/tolvar-cli}"
[[ -x "${cli}" ]] || { echo "callgrind.sh: build tolvar-cli first (${cli})" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "${work}"' EXIT
python3 bench/disasm/make_inputs.py "${work}"

# Instructions of the whole process (every thread and child) per input byte.
per_byte() {
  local label="$1"
  shift
  valgrind --tool=callgrind --callgrind-out-file="${work}/cg.out" "$@" >/dev/null 2>"${work}/vg.txt"
  awk -v l="${label}" '/Collected :/ { printf "%-58s %8.1f\n", l, $4 / 65536 }' "${work}/vg.txt"
}

echo "whole process, host instructions per byte of 64 KiB"
for input in random64k mix64k; do
  f="${work}/${input}.bin"
  per_byte "tolvar-cli disasm ${input} --raw 0 (0000-FFFF) -o FILE" \
    "${cli}" disasm "${f}" --raw 0 --from 0000 --to FFFF -o "${work}/t.z80"
  per_byte "tolvar-cli disasm ${input} --raw 0 (0000-FFFF) >/dev/null" \
    "${cli}" disasm "${f}" --raw 0 --from 0000 --to FFFF
  if command -v z80dasm >/dev/null; then
    per_byte "z80dasm -g 0 ${input} -o FILE (plain)" z80dasm -g 0 -o "${work}/z.asm" "${f}"
    per_byte "z80dasm -g 0 -a -t ${input} -o FILE (address, bytes)" z80dasm -g 0 -a -t -o "${work}/z.asm" "${f}"
  fi
done
command -v z80dasm >/dev/null || echo "z80dasm not installed: no peer figure"
