#!/usr/bin/env python3
"""The disassembler benchmark's inputs, 64 KiB each, into the folder given:
random64k.bin (random bytes, seed 1) and mix64k.bin (a generated
instruction mix: loads and ALU, immediates, jumps and calls, relative
jumps, IX/IY indexed forms, CB bit operations, ED loads, RET)."""
import random
import sys

work = sys.argv[1]
r = random.Random(1)
open(f"{work}/random64k.bin", "wb").write(bytes(r.randrange(256) for _ in range(65536)))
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
