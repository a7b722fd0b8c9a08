#!/usr/bin/env python3
"""Cross-checks the opcode golden files against z80dasm.

Every row of tests/disasm/data/opcodes_*.txt that is a documented instruction
must give the same instruction (mnemonic, operands and numeric values, once
both texts are normalised) and the same length under z80dasm. Rows that show
our bad-opcode markers or "illop" must be ones z80dasm does not disassemble
as documented code either. Runs under ctest; without z80dasm it says so and
exits with 77, which ctest reports as skipped.
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data")

# Differences on purpose: the SLL forms, which z80dasm knows as "sli".
EXPECTED_MARKER_DIFFS = {"DDCB0536", "FDCB0536"}


def normalise(text):
    text = text.upper().split(";")[0]
    # Signed displacement to our unsigned form.
    text = re.sub(r"(I[XY])-([0-9A-F]+)H", lambda m: "%s+%XH" % (m.group(1), 256 - int(m.group(2), 16)), text)
    text = re.sub(r"\$([+-]\d+)", lambda m: str(0x100 + int(m.group(1))), text)
    text = re.sub(r"\bL([0-9A-F]{4})\b", lambda m: str(int(m.group(1), 16)), text)
    text = re.sub(r"\b([0-9A-F]+)H\b", lambda m: str(int(m.group(1), 16)), text)
    return re.sub(r"\s+", "", text)


def z80dasm(code):
    with tempfile.NamedTemporaryFile(suffix=".bin", delete=False) as f:
        f.write(code + bytes(8))
        name = f.name
    try:
        out = subprocess.run(["z80dasm", "-a", "-g", "0x100", name], capture_output=True, text=True).stdout
    finally:
        os.unlink(name)
    lines = [l for l in out.split("\n") if l.startswith("\t") and "org" not in l]
    addresses = [int(a, 16) for a in re.findall(r";([0-9a-f]{4})\s*$", out, re.M)]
    return lines[0].split(";")[0].strip(), addresses[1] - 0x100


def main():
    if shutil.which("z80dasm") is None:
        print("z80dasm (Debian package z80dasm) is not installed: the cross-check is skipped")
        return 77
    bad = checked = 0
    for path in sorted(glob.glob(os.path.join(DATA, "opcodes_*.txt"))):
        for line in open(path):
            if not line.startswith("|"):
                continue
            fields = line.rstrip("\n").split("|")
            hexbytes, ours = fields[1].strip(), fields[2]
            code = bytes.fromhex(hexbytes)
            theirs, length = z80dasm(code)
            marker = "BAD OPCODE" in ours or ours.startswith("illop")
            if marker or theirs.startswith("defb"):
                if not (marker and theirs.startswith("defb")) and hexbytes not in EXPECTED_MARKER_DIFFS:
                    bad += 1
                    print("marker", os.path.basename(path), hexbytes, repr(ours), "|", theirs)
                continue
            checked += 1
            if normalise(ours) != normalise(theirs) or length != len(code):
                bad += 1
                print("differs", os.path.basename(path), hexbytes, repr(ours), "|", theirs, length)
    print(f"{checked} instructions checked, {bad} differences")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
