#!/usr/bin/env bash
# Installs, on Debian, what building, testing and running the bridge needs:
# the compilers and CMake, GoogleTest and Google Benchmark, clang's
# sanitizer and fuzzer run-time, and for the local game GNU Go and socat;
# then, through scripts/setup-windows.sh, the cross compilers and Wine for
# the Windows builds.
set -euo pipefail

packages=(build-essential cmake clang libclang-rt-dev libgtest-dev libbenchmark-dev
          gnugo socat)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

"$(dirname "$0")/setup-windows.sh"
