#!/usr/bin/env bash
# Installs, on Debian, what building and testing the Windows bridge needs:
# the mingw-w64 cross compilers (posix thread model) for 64 and 32 bits,
# and Wine for both bitnesses (the 32-bit one from the i386 architecture).
set -euo pipefail

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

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
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi
