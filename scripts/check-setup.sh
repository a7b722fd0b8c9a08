#!/usr/bin/env bash
# Checks the set-up, build and packaging path a new user takes, on a build
# folder the test command has already built: scripts/check-setup.sh BUILD_DIR
#  - the launch command installs only the window's packages, the test
#    command the rest;
#  - without a display the launch command stops at once and names the
#    command-line alternative;
#  - configure reports no "Could NOT find" noise and the build announces its
#    work;
#  - cpack makes tolvar_VERSION_amd64.deb whose programs run from a scratch
#    root, which carries the man page, and whose Depends names Qt 6.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:?usage: scripts/check-setup.sh BUILD_DIR}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "check-setup: FAIL: $*" >&2
  failures=$((failures + 1))
}

# --- Package sets -----------------------------------------------------------
window="$(bash scripts/setup.sh --print window)" || fail "setup.sh --print window"
all="$(bash scripts/setup.sh --print all)" || fail "setup.sh --print all"
grep -qx qt6-base-dev <<<"$window" || fail "the window set lacks qt6-base-dev"
for p in libgtest-dev libgmock-dev libbenchmark-dev libz80ex-dev z80dasm pasmo z80asm srecord \
         xvfb imagemagick hyperfine valgrind clang dpkg-dev; do
  grep -qx "$p" <<<"$window" && fail "the window set installs $p, which only the tests need"
  grep -qx "$p" <<<"$all" || fail "the full set lacks $p"
done
while read -r p; do
  grep -qx "$p" <<<"$all" || fail "the full set lacks the window's $p"
done <<<"$window"
grep -q 'scripts/setup.sh window' scripts/launch.sh || fail "launch.sh does not install the window set"
grep -q 'scripts/setup.sh all' scripts/test.sh || fail "test.sh does not install the full set"

# --- No display -------------------------------------------------------------
status=0
out="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM bash scripts/launch.sh 2>&1)" || status=$?
[ "$status" -eq 1 ] || fail "launch.sh without a display exited with $status, not 1"
grep -q 'no display' <<<"$out" || fail "launch.sh without a display does not say the display is missing"
grep -q 'launch.sh --cli' <<<"$out" || fail "launch.sh without a display does not name the CLI alternative"
grep -qE '^(setup|build):|^-- ' <<<"$out" && fail "launch.sh set up or built before checking the display"

# --- Configure and build output ---------------------------------------------
out="$(bash scripts/build.sh "$build" 2>&1)" || fail "scripts/build.sh $build failed"
grep -q 'Could NOT find' <<<"$out" && fail "configure prints: $(grep -m1 'Could NOT find' <<<"$out")"
grep -qE '^build: |no work to do' <<<"$out" || fail "the build does not announce its work"

# --- Debian package ---------------------------------------------------------
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
deb="$scratch/tolvar_${version}_amd64.deb"
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  fail "cpack failed"
elif [ ! -f "$deb" ]; then
  fail "cpack did not make $(basename "$deb"): $(ls "$scratch")"
else
  root="$scratch/root"
  dpkg -x "$deb" "$root"
  out="$("$root/usr/bin/tolvar-cli" --version 2>&1)" || fail "packaged tolvar-cli --version failed"
  [ "$out" = "tolvar-cli $version" ] || fail "packaged tolvar-cli --version printed '$out'"
  # Forced onto X11 with no X server: only an answer given before Qt starts
  # gets through.
  out="$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$root/usr/bin/tolvar" --version 2>&1)" ||
    fail "packaged tolvar --version without a display failed: $out"
  [ "$out" = "tolvar $version" ] || fail "packaged tolvar --version printed '$out'"
  for f in usr/share/man/man1/tolvar-cli.1 usr/share/applications/tolvar.desktop \
           usr/share/icons/hicolor/scalable/apps/tolvar.svg; do
    [ -f "$root/$f" ] || fail "the package lacks /$f"
  done
  grep -q "Tolvar $version" "$root/usr/share/man/man1/tolvar-cli.1" || fail "the man page does not carry the version"
  depends="$(dpkg-deb -f "$deb" Depends)"
  for lib in libqt6core6 libqt6gui6 libqt6widgets6; do
    grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
  done
fi

if [ "$failures" -ne 0 ]; then
  echo "check-setup: $failures failure(s)" >&2
  exit 1
fi
echo "check-setup: set-up, build output and package all as expected"
