#!/usr/bin/env bash
# Whole process against whole process: tolvar-cli disasm and z80dasm on the
# same 64 KiB inputs, output to a file in the same folder.
#   bench/disasm/compare_z80dasm.sh [path/to/tolvar-cli]
# Default: build/rel/cli/tolvar-cli (a Release build). Three z80dasm outputs:
# plain (no labels, no comments: a quarter of our bytes), with address and
# bytes comments (-a -t), and with labels too (-l -a -t: the same
# information as ours; it takes seconds, so it runs three times only).
# Each pair runs twice: output to a file beside the input, and to standard
# output (hyperfine sends it to /dev/null).
set -euo pipefail
cli="${1:-build/rel/cli/tolvar-cli}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import random, sys
work = sys.argv[1]
r = random.Random(1)
open(f"{work}/random64k.bin", "wb").write(bytes(r.randrange(256) for _ in range(65536)))
# A generated instruction mix: loads and ALU, immediates, jumps and calls,
# relative jumps, IX/IY indexed forms, CB bit operations, ED loads, RET.
r = random.Random(2)
b = lambda: r.randrange(256)
out = bytearray()
while len(out) < 65536:
    k = r.randrange(16)
    if k < 3: out += bytes([0x40 + r.randrange(0x36)])
    elif k < 5: out += bytes([0x80 + r.randrange(0x40)])
    elif k == 5: out += bytes([0x06 + 8 * r.randrange(8), b()])
    elif k == 6: out += bytes([0x21, b(), b()])
    elif k == 7: out += bytes([0xC3, b(), b()])
    elif k == 8: out += bytes([0xCD, b(), b()])
    elif k == 9: out += bytes([0x18 + 8 * r.randrange(5), b()])
    elif k == 10: out += bytes([0xDD, 0x7E, b()])
    elif k == 11: out += bytes([0xFD, 0x77, b()])
    elif k == 12: out += bytes([0xCB, b()])
    elif k == 13: out += bytes([0xED, 0xB0])
    elif k == 14: out += bytes([0xED, 0x5B, b(), b()])
    else: out += bytes([0xC9])
open(f"{work}/mix64k.bin", "wb").write(bytes(out[:65536]))
PY

# Wall-clock medians from hyperfine (100 runs after 10 warm-ups). The
# output file exists from the warm-up runs, as when a tool is run again on
# the same file; `cp` of our output file shows what writing that many bytes
# costs by itself.
measure() {
    local runs="$1"
    shift
    hyperfine -N -w "$(((runs + 9) / 10))" -r "$runs" --export-json "$work/hf.json" "$@" >/dev/null 2>&1
    python3 - "$work/hf.json" <<'PY'
import json, sys
for r in json.load(open(sys.argv[1]))["results"]:
    print(f"{r['median'] * 1000:8.1f} ms  (user {r['user'] * 1000:.1f}, system {r['system'] * 1000:.1f})  {r['command']}")
PY
}
for input in random64k mix64k; do
    f="$work/$input.bin"
    echo "== $input, to a file"
    measure 100 "$cli disasm $f --raw 0 -o $work/t.z80" \
        "z80dasm -g 0 -o $work/z.asm $f" \
        "z80dasm -g 0 -a -t -o $work/z.asm $f" \
        "cp $work/t.z80 $work/copy.z80"
    echo "== $input, to standard output"
    measure 100 "$cli disasm $f --raw 0" \
        "z80dasm -g 0 $f" \
        "z80dasm -g 0 -a -t $f"
    measure 3 "z80dasm -g 0 -l -a -t $f"
done
