#!/usr/bin/env bash
# Installs, on Debian, what building and testing the Windows bridge needs:
# the mingw-w64 cross compilers (posix thread model) for 64 and 32 bits,
# and Wine for both bitnesses (the 32-bit one from the i386 architecture);
# like scripts/setup.sh, it waits for apt's lock when another program
# holds it.
set -euo pipefail

. "$(dirname "$0")/apt.sh"

packages=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 wine wine32:i386)
missing=()
for package in "${packages[@]}"; do
  installed "$package" || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  aptget update -qq
  aptget install -y -qq --no-install-recommends "${missing[@]}"
fi
