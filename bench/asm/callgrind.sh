#!/usr/bin/env bash
# Host instructions per source line, tolvar-cli asm beside pasmo, on the same
# generated source, and the peak resident memory of tolvar-cli asm on a large
# one. Instruction counts come from callgrind, so they do not depend on how
# busy the machine is.
#
#   bench/asm/callgrind.sh [LINES] [BIG_LINES]
#
# LINES (default 200000) is the source for the instruction counts; BIG_LINES
# (default 1000000, about 18 MB; tolvar-cli asm reads sources up to 64 MiB)
# the one for the memory figure, which should stay under 30 MiB. BUILD_DIR (default build/dev) holds
# tolvar-cli. Needs valgrind, python3 and /usr/bin/time; pasmo when present.
set -euo pipefail
cd "$(dirname "$0")/../.."
lines="${1:-200000}"
big="${2:-1000000}"
cli="${BUILD_DIR:-build/dev}/cli/tolvar-cli"
[[ -x "${cli}" ]] || { echo "callgrind.sh: build tolvar-cli first (${cli})" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "${work}"' EXIT

python3 bench/asm/gen_source.py "${lines}" >"${work}/gen.asm"
n="$(wc -l <"${work}/gen.asm")"

# Total instructions of one command under callgrind.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file="${work}/cg.out" "$@" >/dev/null 2>&1 || true
  awk '/^(summary|totals):/ { print $2; exit }' "${work}/cg.out"
}

per_line() { awk -v t="$1" -v n="${n}" 'BEGIN { printf "%.0f", t / n }'; }

echo "source: ${n} lines (bench/asm/gen_source.py ${lines})"
for format in bin hex; do
  t="$(instructions "${cli}" asm "${work}/gen.asm" -f "${format}" -o "${work}/t.${format}" -l "${work}/t.lst")"
  echo "tolvar-cli asm -f ${format} (listing written): ${t} instructions, $(per_line "${t}") per line"
done
if command -v pasmo >/dev/null; then
  t="$(instructions pasmo "${work}/gen.asm" "${work}/p.bin")"
  echo "pasmo (no listing): ${t} instructions, $(per_line "${t}") per line"
  t="$(instructions pasmo "${work}/gen.asm" "${work}/p.bin" "${work}/p.lst")"
  echo "pasmo (with listing): ${t} instructions, $(per_line "${t}") per line"
else
  echo "pasmo not installed: no peer figure"
fi

python3 bench/asm/gen_source.py "${big}" >"${work}/big.asm"
/usr/bin/time -v "${cli}" asm "${work}/big.asm" -f hex -o "${work}/big.hex" -l "${work}/big.lst" \
  >/dev/null 2>"${work}/time.txt" || true
kb="$(awk -F': ' '/Maximum resident set size/ { print $2 }' "${work}/time.txt")"
echo "tolvar-cli asm, $(wc -l <"${work}/big.asm") lines, $(stat -c %s "${work}/big.asm") bytes, hex: peak RSS ${kb} KiB"
