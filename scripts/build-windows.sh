#!/usr/bin/env bash
# Cross-builds the Windows bridge and link library, 64-bit into
# build-win64/ and 32-bit into build-win32/: nngs-bridge.exe and
# vrdcom.dll (linked statically: they import only Windows' own DLLs), the
# unit tests, and the test double of vrdcom.dll.
#
# With a Linux build in build/ (scripts/build.sh), each Windows build's
# CTest also runs the tests of the whole program under Wine.
#
# Usage: scripts/build-windows.sh [x86_64|i686]...   (default: both)
set -euo pipefail
cd "$(dirname "$0")/.."

targets=("$@")
((${#targets[@]})) || targets=(x86_64 i686)
host=""
[ -x build/tests/windows_program_tests ] && host=$PWD/build
for target in "${targets[@]}"; do
  case "$target" in
    x86_64) folder=build-win64 other=build-win32 ;;
    i686) folder=build-win32 other=build-win64 ;;
    *) echo "unknown target: $target (x86_64 or i686)" >&2; exit 2 ;;
  esac
  cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-$target-w64-mingw32.cmake" \
    -DBRIDGE_HOST_BUILD="$host" -DBRIDGE_OTHER_WINDOWS_BUILD="$PWD/$other" >/dev/null
  cmake --build "$folder" -j "$(nproc)"
done
