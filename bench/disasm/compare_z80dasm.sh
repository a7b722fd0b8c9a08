#!/usr/bin/env bash
# Wall time of the whole `tolvar-cli disasm` process against z80dasm's on
# the same 64 KiB inputs (bench/disasm/make_inputs.py), as paired,
# interleaved runs pinned to one core: each round runs both commands back
# to back (the order alternating from round to round), and the figure is
# the median of the rounds' ratios z80dasm / tolvar-cli (above 1: tolvar-cli
# is faster), with each command's median time. The machine is shared and
# noisy: ratios of neighbouring runs hold up where lone times do not.
#
#   bench/disasm/compare_z80dasm.sh [path/to/tolvar-cli] [rounds] [core]
#
# Default: build/dev/cli/tolvar-cli, 41 rounds, core 1. Output to a file
# beside the input for both; z80dasm plain (-g 0, no comments: about a
# third of our bytes) and with address and bytes comments (-a -t).
set -euo pipefail
cd "$(dirname "$0")/../.."
cli="$(realpath "${1:-build/dev/cli/tolvar-cli}")"
rounds="${2:-41}"
core="${3:-1}"
command -v z80dasm >/dev/null || { echo "compare_z80dasm.sh: z80dasm is not installed" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "${work}"' EXIT
python3 bench/disasm/make_inputs.py "${work}"

taskset -c "${core}" python3 - "${cli}" "${work}" "${rounds}" <<'PY'
import statistics, subprocess, sys, time
cli, work, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])

def wall(cmd):
    t = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - t

for input in ("random64k", "mix64k"):
    f = f"{work}/{input}.bin"
    ours = [cli, "disasm", f, "--raw", "0", "--from", "0000", "--to", "FFFF", "-o", f"{work}/t.z80"]
    for label, peer in (("plain", ["z80dasm", "-g", "0", "-o", f"{work}/z.asm", f]),
                        ("-a -t", ["z80dasm", "-g", "0", "-a", "-t", "-o", f"{work}/z.asm", f])):
        for _ in range(3):  # warm-up: caches, the output files exist
            wall(ours), wall(peer)
        a, b, ratios = [], [], []
        for k in range(rounds):
            if k % 2:
                tb = wall(peer); ta = wall(ours)
            else:
                ta = wall(ours); tb = wall(peer)
            a.append(ta); b.append(tb); ratios.append(tb / ta)
        print(f"{input:10} z80dasm {label:6}: tolvar-cli {statistics.median(a) * 1000:7.2f} ms, "
              f"z80dasm {statistics.median(b) * 1000:7.2f} ms, "
              f"median ratio z80dasm/tolvar-cli {statistics.median(ratios):5.2f} ({rounds} pairs)")
PY
