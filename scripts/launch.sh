#!/usr/bin/env bash
# Sets up the machine with what the window needs, builds Tolvar and starts
# the workbench. Arguments go to the window.
#   bash scripts/launch.sh --cli [ARGS...]   builds the same way but runs
#                                            tolvar-cli ARGS (no display needed)
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/release

cli=0
if [ "${1:-}" = "--cli" ]; then
  cli=1
  shift
fi

# The window needs a display: an X server (DISPLAY), a Wayland compositor
# (WAYLAND_DISPLAY), or a Qt platform chosen explicitly that needs neither
# (QT_QPA_PLATFORM=offscreen, vnc, ...). Without one Qt aborts at start, so
# say so before spending minutes on set-up and building.
if [ "$cli" -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<'MSG'
launch: no display to open the Tolvar window on: neither DISPLAY (X11) nor
WAYLAND_DISPLAY (Wayland) is set. Start it from a desktop session, or over
ssh with X forwarding (ssh -X), or set QT_QPA_PLATFORM (for example vnc).
Without a display, build and run the command-line tool instead:
    bash scripts/launch.sh --cli --help
    bash scripts/launch.sh --cli run samples/count.com --steps 20
MSG
  exit 1
fi

bash scripts/setup.sh window
bash scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Release -DTOLVAR_BUILD_TESTS=OFF -DTOLVAR_BUILD_BENCH=OFF
if [ "$cli" -eq 1 ]; then
  exec "$build/cli/tolvar-cli" "$@"
fi
exec "$build/app/tolvar" "$@"
