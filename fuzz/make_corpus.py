#!/usr/bin/env python3
"""Builds the seed corpora in fuzz/corpus/<target>/ from the test fixtures.

Run from the repository root: python3 fuzz/make_corpus.py
Seeds are small on purpose; the fuzzer grows its own corpus from them.
"""
import os
import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUT = ROOT / "fuzz" / "corpus"


def put(target, name, data):
    d = OUT / target
    d.mkdir(parents=True, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("latin-1")
    (d / name).write_bytes(data)


def table_rows(path):
    for line in path.read_text(encoding="latin-1").splitlines():
        if line.startswith("|"):
            yield line.split("|")[1:-1]


# Assembler: instruction forms and directive lines, in groups, and a program.
forms = []
for line in (ROOT / "tests/asm/data/instructions.txt").read_text().splitlines():
    if line and not line.startswith(("#", "@")):
        forms.append("        " + line.split("|")[0].strip())
for i in range(0, len(forms), 60):
    put("asm", f"forms{i // 60:02d}.z80", "\r\n".join(forms[i:i + 60]) + "\r\n")
lines = []
for line in (ROOT / "tests/asm/data/lines.txt").read_text().splitlines():
    if line and not line.startswith(("#", "@")) and " | " in line:
        lines.append(line.split(" | ")[0].replace("\\t", "\t"))
put("asm", "lines.z80", "\n".join(lines) + "\n")
put("asm", "program.z80",
    "; counts down\r\n        ORG 100H\r\nCOUNT   EQU 5\r\nSTART:  LD A,COUNT\r\nLOOP:   DEC A\r\n"
    "        JR NZ,LOOP\r\n        LD (IX+5),A\r\n        DB 'done',0\r\n        DW START,$\r\n"
    "        DS 4\r\n        HALT\r\n        END START\r\n")
# A chain of large reservations that passes the code size cap.
put("asm", "ds_chain.z80", "; reserves past the 16 MiB code cap\r\n" + "        DS 0FFFFH\r\n" * 300)

# Images: first byte selects the loader (0 Intel HEX, 1 BIN, 2 CP/M).
put("images", "hex_records", b"\x00:03010000AABBCC\r\n:04FFFE0011223344C4\r\n:020000021000EC\r\n:00000001FF\r\n")
put("images", "hex_short", b"\x00:100100003E00000000\r\n")
put("images", "bin_image", b"\x01\x00\x01\x03\x01\x3E\x05\x76\x00")
put("images", "bin_wrap", b"\x01\xFE\xFF\x01\x00\xAA\xBB\xCC\xDD")
put("images", "cpm_count", b"\x02" + (ROOT / "samples/count.com").read_bytes())

# Disassembler: FuzzedDataProvider reads its parameters from the end of the
# input, so each seed is instruction bytes followed by a parameter tail.
tail = bytes([0x00, 0x10, 0x00, 0x01, 0x00, 0x01, 0x20, 0x00])
for f in sorted((ROOT / "tests/disasm/data").glob("opcodes_*.txt")):
    code = bytes.fromhex("".join(row[0].strip() for row in table_rows(f)))
    put("disasm", f.stem, code[:2048] + tail)

# CPU: the instruction table's byte columns, each with a register tail.
cases = []
for line in (ROOT / "tests/core/data/instructions.txt").read_text().splitlines():
    if line and not line.startswith("#"):
        cases.append(bytes.fromhex(line.split(";")[0].replace(" ", "")))
regs = bytes(range(0x11, 0x11 + 30))
for i in range(0, len(cases), 40):
    put("cpu", f"group{i // 40:02d}", b"".join(cases[i:i + 40]) + regs)
put("cpu", "count", (ROOT / "samples/count.com").read_bytes() + regs)

# Hex view: typing digits over a row, the heading, the gap column, the last row.
put("hexview", "typing", b"\x01\x00" + b"\x00" * 4 + b"\x01\x00\x61\x00\x62\x00\x33\x00\x7a")
put("hexview", "last_row", b"\x00\x10" + b"\x04\xb5" + b"\x00\x46" * 40)

# tolvar-cli: arguments one per line, images in the fuzzer's own folder.
for name, args in {
    "run": "run\na.com\n--steps\n20\n--trace",
    "run_json": "run\na.bin\n--json\n--pc\n0200",
    "disasm": "disasm\na.hex\n--from\n0\n--to\n10\n-o\nout.z80",
    "convert": "convert\na.com\nb.hex",
    "convert_raw": "convert\na.z80\nc.bin\n--raw\n8000",
    "asm": "asm\na.z80",
    "help": "--help",
    "run_long": "run\nd/loop.com\n--steps\n18446744073709551616",
    "run_prefixed": "run\na.com\n--pc\n0x100\n--steps\n$10",
    "convert_link": "convert\nl.hex\nd/out.com",
    "dash_name": "convert\n-d.hex\nx.bin",
}.items():
    put("cli", name, args)
