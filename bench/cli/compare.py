#!/usr/bin/env python3
"""Compares two tolvar-cli binaries on realistic commands: host instructions
(callgrind, whole process) and paired, interleaved wall-clock ratios.

Usage: compare.py OLD NEW [PAIRS]   (default 31 pairs per command)

The commands: `asm` of bench/asm's generated 200,000-line source, `disasm`
of 64 KiB of random bytes to a file, `run` of samples/count.com. Each pair
runs OLD and NEW back to back, in alternating order; the ratio NEW/OLD is
given as the median of the pairs with the 10th and 90th percentiles.
"""
import os
import random
import re
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def callgrind(cmd, work):
    log = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + os.path.join(work, "cg.out")] + cmd,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True).stderr
    m = re.search(r"Collected : (\d+)", log)
    return int(m.group(1)) if m else -1


def wall(cmd):
    t = time.perf_counter()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - t


def main():
    old, new = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    pairs = int(sys.argv[3]) if len(sys.argv) > 3 else 31
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "prog.asm")
        with open(source, "w") as f:
            subprocess.run([sys.executable, os.path.join(ROOT, "bench/asm/gen_source.py")], stdout=f, check=True)
        image = os.path.join(work, "rand.bin")
        with open(image, "wb") as f:
            f.write(random.Random(64).randbytes(65536))
        commands = {
            "asm 200,000 lines": lambda b: [b, "asm", source, "-o", os.path.join(work, "p.HEX"),
                                            "-l", os.path.join(work, "p.LST")],
            "disasm 64 KiB": lambda b: [b, "disasm", image, "--raw", "0", "-o", os.path.join(work, "d.asm")],
            "run count.com": lambda b: [b, "run", os.path.join(ROOT, "samples/count.com"), "--steps", "100"],
        }
        print(f"{'command':20} {'old Ir':>14} {'new Ir':>14} {'Ir new/old':>10}  wall new/old: median [p10, p90]")
        for name, make in commands.items():
            ir_old, ir_new = callgrind(make(old), work), callgrind(make(new), work)
            ratios = []
            for i in range(pairs):
                if i % 2 == 0:
                    a = wall(make(old)); b = wall(make(new))
                else:
                    b = wall(make(new)); a = wall(make(old))
                ratios.append(b / a)
            q = statistics.quantiles(ratios, n=10)
            print(f"{name:20} {ir_old:14,} {ir_new:14,} {ir_new / ir_old:10.3f}  "
                  f"{statistics.median(ratios):.3f} [{q[0]:.3f}, {q[-1]:.3f}]")


if __name__ == "__main__":
    main()
