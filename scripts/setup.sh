#!/usr/bin/env bash
# Installs, on Debian, what building, testing and running the bridge needs:
# the compilers and CMake, GoogleTest, Google Benchmark and CLI11, clang's
# sanitizer and fuzzer run-time, for the local game GNU Go and socat, and
# for the Debian package's checks lintian (with man-db, which renders the
# manual page); in CI (CI set) also systemd, whose systemd-analyze checks
# the service's unit, where it is missing (a container has no init); then,
# through scripts/setup-windows.sh, the cross compilers and Wine for the
# Windows builds.  When another program (an automatic update, say)
# holds apt's lock, it waits for it, up to APT_LOCK_WAIT seconds (default
# 300), and says so.
set -euo pipefail

packages=(build-essential cmake clang libclang-rt-dev libgtest-dev libbenchmark-dev
          libcli11-dev gnugo socat lintian)
if [ -n "${CI:-}" ]; then
  packages+=(systemd)
fi
. "$(dirname "$0")/apt.sh"

missing=()
for package in "${packages[@]}"; do
  installed "$package" || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  aptget update -qq
  aptget install -y -qq "${missing[@]}"
fi

"$(dirname "$0")/setup-windows.sh"
