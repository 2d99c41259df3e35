#!/usr/bin/env bash
# The Windows builds' tests, called by scripts/test.sh after the Linux
# build: installs the cross compilers and Wine, builds 64-bit and 32-bit,
# and runs each build's CTest under one Wine prefix and wineserver: the
# unit tests through Wine, and from Linux the whole program under Wine
# (start-up failures, a game in each style, Ctrl-C), vrdcom.dll against
# GNU Go on COM1, and a whole local game in each style.  Then it makes the
# release zips and checks what they import.
set -euo pipefail
cd "$(dirname "$0")/.."

step() {
  echo "== $1"
  stepstart=$SECONDS
}
stepdone() {
  echo "-- $1: $((SECONDS - stepstart)) s"
}

step "Windows: cross compilers and Wine"
scripts/setup-windows.sh
stepdone "setup"

# The Linux programs the tests run beside the Windows ones.
[ -x build/tests/windows_program_tests ] || scripts/build.sh >/dev/null

step "Windows: building x86_64 and i686"
scripts/build-windows.sh
stepdone "build"

step "Windows: Wine prefix"
. scripts/wine-env.sh
trap wine_stop EXIT
stepdone "prefix"

for bits in 64 32; do
  step "Windows ${bits}-bit: tests under Wine"
  ctest --test-dir "build-win$bits" --output-on-failure -j "$(nproc)" --timeout 900
  stepdone "${bits}-bit tests"
done

step "Windows: release zips"
scripts/package-windows.sh
stepdone "zips"
