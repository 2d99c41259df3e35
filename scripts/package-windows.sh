#!/usr/bin/env bash
# Makes the Windows release: one zip per bitness in dist/, each with
# nngs-bridge.exe, vrdcom.dll and README.txt (scripts/README-windows.txt,
# with Windows line ends), from build-win64/ and build-win32/
# (scripts/build-windows.sh).  Checks that both files import only
# Windows' own DLLs and that the DLL exports its entry points (the five and
# checkcom) by their plain names, and prints what they import.
set -euo pipefail
cd "$(dirname "$0")/.."

# The DLLs every Windows since XP has; anything else would have to ship.
system='^(KERNEL32|msvcrt|WSOCK32)\.dll$'

mkdir -p dist
for bits in 64 32; do
  build=build-win$bits
  target=$([ "$bits" = 64 ] && echo x86_64 || echo i686)
  name=nngs-bridge-windows-$bits-bit
  stage=$(mktemp -d)
  mkdir "$stage/$name"
  for file in nngs-bridge.exe vrdcom.dll; do
    [ -f "$build/$file" ] || { echo "missing: $build/$file (scripts/build-windows.sh)" >&2; exit 1; }
    "$target-w64-mingw32-strip" -o "$stage/$name/$file" "$build/$file"
    imports=$("$target-w64-mingw32-objdump" -p "$stage/$name/$file" | awk '/DLL Name:/ {print $3}')
    echo "$name/$file imports: $(echo $imports)"
    if echo "$imports" | grep -Eivq "$system"; then
      echo "$file imports a DLL that Windows does not have: $imports" >&2
      exit 1
    fi
  done
  exports=$("$target-w64-mingw32-objdump" -p "$stage/$name/vrdcom.dll" |
            sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | tail -n +2 | awk '{print $3}' | sort)
  if [ "$(echo $exports)" != "checkcom closecom initcom newgame receivexy sendxy" ]; then
    echo "vrdcom.dll exports: $(echo $exports)" >&2
    exit 1
  fi
  sed 's/$/\r/' scripts/README-windows.txt >"$stage/$name/README.txt"
  rm -f "dist/$name.zip"
  (cd "$stage" && cmake -E tar cf "$OLDPWD/dist/$name.zip" --format=zip "$name")
  rm -rf "$stage"
  echo "dist/$name.zip"
done
