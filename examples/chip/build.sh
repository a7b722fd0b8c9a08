#!/bin/sh
# Rebuilds stats.com from stats.c with sdcc (Debian: apt-get install sdcc).
# The tests use the committed stats.com and do not need sdcc.
set -e
cd "$(dirname "$0")"
out=$(mktemp -d)
sdasz80 -o "$out/crt0.rel" crt0.s
sdcc -mz80 --no-std-crt0 --code-loc 0x0120 --data-loc 0x1000 -o "$out/stats.ihx" "$out/crt0.rel" stats.c
makebin -p -o 256 "$out/stats.ihx" stats.com
rm -rf "$out"
