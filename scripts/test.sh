#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: first under
# AddressSanitizer and UndefinedBehaviorSanitizer (with a short run of the
# fuzzers), then the plain build, with the whole games of real engines,
# then the Debian package's build and checks, then the Windows builds under
# Wine.  Each step says how long it took.
set -euo pipefail
cd "$(dirname "$0")/.."

started=$SECONDS
step() {
  echo "-- $1: $((SECONDS - stepstart)) s"
  stepstart=$SECONDS
}
stepstart=$SECONDS

scripts/setup.sh
step "setup"

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export ASAN_OPTIONS=detect_leaks=1

echo "== Sanitizer build (clang, ASan + UBSan, fuzzers)"
CC=clang CXX=clang++ cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug \
  -DBRIDGE_SANITIZE=ON -DBRIDGE_FUZZ=ON >/dev/null
cmake --build build-sanitize -j "$(nproc)"
step "sanitizer build"

echo "== Fuzzing the message interpreter and the move conversions (${FUZZ_SECONDS:-60} s)"
fuzz/run.sh build-sanitize "${FUZZ_SECONDS:-60}"
step "fuzzing"

echo "== Tests under the sanitizers (the games of real engines run in the plain build)"
ctest --test-dir build-sanitize --output-on-failure -j "$(nproc)" --timeout 300 -LE engines
step "tests under the sanitizers"

echo "== Plain build"
scripts/build.sh
step "plain build"
ctest --test-dir build --output-on-failure -j "$(nproc)" --timeout 300
step "plain tests"

echo "== Debian package"
scripts/test-package.sh
step "Debian package"

echo "== Windows builds, under Wine"
scripts/test-windows.sh
step "Windows builds and tests"
echo "-- all: $((SECONDS - started)) s"
