#!/usr/bin/env bash
# Host instructions (valgrind --tool=callgrind, whole process) of tolvar-cli's
# shortest runs: --help, --version, a command's --help, a usage error and a
# one-step run, beside the peers' --help where they are installed.
#   bench/cli/startup_cost.sh [TOLVAR_CLI]   (default: build/bench/cli/tolvar-cli)
# Target: --help under 2 million, a usage error under 1 million (the first
# exception must not sort the unwind tables: cli/CMakeLists.txt).
set -euo pipefail
cd "$(dirname "$0")/../.."
cli="${1:-build/bench/cli/tolvar-cli}"
[ -x "$cli" ] || { echo "no $cli: build it first (Release)" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Prints the instructions a command executes, whatever its exit status.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file="$work/out" "$@" >/dev/null 2>"$work/log" || true
  sed -n 's/^==[0-9]*== Collected : //p' "$work/log"
}

printf '%-44s %12s\n' "command" "instructions"
row() { printf '%-44s %12s\n' "$1" "$(instructions "${@:2}")"; }
row "tolvar-cli --help" "$cli" --help
row "tolvar-cli --version" "$cli" --version
row "tolvar-cli disasm --help" "$cli" disasm --help
row "tolvar-cli run (usage error: no image)" "$cli" run
row "tolvar-cli run --steps x (usage error)" "$cli" run --steps x
row "tolvar-cli nosuch (unknown command)" "$cli" nosuch
row "tolvar-cli run samples/count.com" "$cli" run samples/count.com
for peer in z80dasm pasmo; do
  command -v "$peer" >/dev/null && row "$peer --help (peer)" "$peer" --help
done
