#!/usr/bin/env bash
# The shipped tolvar-cli itself rather than its code in a test program: its
# static link, its start-up allocator (a large assembly outgrows the arena
# and goes on with malloc), the exception paths of the option parser.
#   tests/cli/binary_smoke.sh path/to/tolvar-cli
set -euo pipefail
cli="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "binary_smoke: $*" >&2; exit 1; }

python3 - "$work" <<'PY'
import random, sys
work = sys.argv[1]
r = random.Random(3)
open(f"{work}/random.bin", "wb").write(bytes(r.randrange(256) for _ in range(65536)))
# 21,000 lines of 7,000 labels with forward and backward references, with
# long comments so that the source and the listing pass the arena's 8 MiB.
comment = "; " + "x" * 300
with open(f"{work}/big.asm", "w") as f:
    f.write("        ORG   0100H\n")
    for k in range(7000):
        f.write(f"L{k}:    LD    A,{k % 256}   {comment}\n")
        f.write(f"        JP    L{(k * 7919) % 7000}   {comment}\n")
        f.write(f"        DEFB  'AB',{k % 200}   {comment}\n")
    f.write("        END\n")
PY

# A whole 64 KiB: the file and standard output carry the same text.
"$cli" disasm "$work/random.bin" --raw 0 -o "$work/file.z80"
"$cli" disasm "$work/random.bin" --raw 0 >"$work/stdout.z80"
cmp "$work/file.z80" "$work/stdout.z80" || fail "disasm -o and standard output differ"
lines=$(wc -l <"$work/file.z80")
[[ $lines -gt 40000 ]] || fail "only $lines lines from 64 KiB"
# The first statement after the ORG and EQU lines is the one at 0000.
first=$(grep -m 1 -v -E '^ *[^ ]* +(ORG|EQU) ' "$work/file.z80")
[[ $first == *';0000 '* ]] || fail "first line: $first"

# A large assembly.
"$cli" asm "$work/big.asm" --format bin -o "$work/big.bin" -l "$work/big.lst" >"$work/asm.txt" 2>&1 \
    || fail "asm of the large source failed: $(tail -n 3 "$work/asm.txt")"
size=$(stat -c %s "$work/big.bin")
[[ $size -eq 56000 ]] || fail "object of $size bytes, expected 56000"
grep -q '###' "$work/big.lst" && fail "messages in the listing"

# The parser's exits.
"$cli" --help | grep -q 'Usage' || fail "--help"
set +e
"$cli" disasm "$work/missing.bin" --raw 0 2>"$work/err.txt"
status=$?
set -e
[[ $status -eq 2 ]] || fail "missing image: exit $status"
grep -q 'missing.bin' "$work/err.txt" || fail "missing image: $(cat "$work/err.txt")"
# A usage error: the option parser's exception unwinds through the static
# link's tables.
set +e
"$cli" run --steps x 2>"$work/err.txt"
status=$?
set -e
[[ $status -eq 2 ]] || fail "usage error: exit $status"
grep -q 'IMAGE is required' "$work/err.txt" || fail "usage error: $(cat "$work/err.txt")"
# Ctrl+C is sent only once the run is ready for it: the process catches
# SIGINT (SigCgt in /proc) and, where it must wait for a key, sleeps in the
# read. Never after a fixed time: a loaded machine may not have started it.
ready_for_ctrl_c() {  # PID [STATE]
    local status caught state
    for _ in $(seq 1 1200); do
        status="$(cat "/proc/$1/status" 2>/dev/null)" || return 1
        caught="$(awk '/^SigCgt:/ {print $2}' <<<"$status")"
        state="$(awk '/^State:/ {print $2}' <<<"$status")"
        if (( (16#${caught:-0} & 2) != 0 )) && [[ -z "${2:-}" || "$state" == "$2" ]]; then return 0; fi
        sleep 0.05
    done
    return 1
}
# Ctrl+C while a CP/M program under the debugger waits for a key (LD C,1 /
# CALL 5 / RET, standard input open but silent): exit 130.
printf '\x0e\x01\xcd\x05\x00\xc9' >"$work/key.com"
mkfifo "$work/keys"
exec 3<>"$work/keys"  # held open and silent: the program waits
set +e
"$cli" run "$work/key.com" --cpm --max-steps 100 <"$work/keys" >"$work/run.txt" 2>"$work/err.txt" &
pid=$!
ready_for_ctrl_c "$pid" S || fail "interrupted CP/M run: never waited for a key"
kill -INT "$pid"
wait "$pid"
status=$?
set -e
exec 3>&-
[[ $status -eq 130 ]] || fail "interrupted CP/M run: exit $status $(cat "$work/err.txt")"
grep -q '^steps=2 halted=0 stop=interrupt tstates=[0-9]*$' "$work/run.txt" || fail "interrupted CP/M run: $(cat "$work/run.txt")"
# Standard input that is a folder is named as such, in both CP/M runs.
for extra in "" "--max-steps 100"; do
    set +e
    # shellcheck disable=SC2086
    "$cli" run "$work/key.com" --cpm $extra <"$work" >"$work/run.txt" 2>"$work/err.txt"
    status=$?
    set -e
    [[ $status -eq 4 ]] || fail "CP/M run reading a folder ($extra): exit $status $(cat "$work/err.txt")"
    grep -q 'asks for console input and standard input is a folder$' "$work/err.txt" \
        || fail "CP/M run reading a folder ($extra): $(cat "$work/err.txt")"
done
# Ctrl+C during an endless run: where it stopped, then exit 130.
printf '\x18\xfe' >"$work/loop.com"
set +e
"$cli" run "$work/loop.com" --steps 18446744073709551615 >"$work/run.txt" 2>"$work/err.txt" &
pid=$!
ready_for_ctrl_c "$pid" || fail "interrupted run: never caught Ctrl+C"
kill -INT "$pid"
wait "$pid"
status=$?
set -e
[[ $status -eq 130 ]] || fail "interrupted run: exit $status"
grep -q '^PC=0100 ' "$work/run.txt" || fail "interrupted run: $(cat "$work/run.txt")"
grep -q '^steps=[0-9]* halted=0 stop=interrupt tstates=[0-9]*$' "$work/run.txt" || fail "interrupted run: $(cat "$work/run.txt")"

# A report to a full device is a failure, exit 2.
for args in "convert $work/loop.com $work/loop.hex" "asm $work/big.asm --format bin -o $work/big.bin -l $work/big.lst"; do
    set +e
    # shellcheck disable=SC2086
    "$cli" $args >/dev/full 2>"$work/err.txt"
    status=$?
    set -e
    [[ $status -eq 2 ]] || fail "$args to /dev/full: exit $status"
done
echo "binary_smoke: ok"
