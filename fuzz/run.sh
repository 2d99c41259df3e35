#!/usr/bin/env bash
# Runs the fuzzer of a build for a bounded time on a copy of the seed
# corpus, and fails when it finds an input that crashes or trips a
# sanitizer.  Usage: fuzz/run.sh BUILD_DIR SECONDS
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:?build folder}
seconds=${2:-60}
work=fuzz/corpus-work
rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
cp fuzz/seeds/* "$work/corpus/"
"$build/fuzz/parsemessage_fuzzer" -max_total_time="$seconds" -max_len=4096 \
  -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" \
  >"$work/log" 2>&1
status=$?
grep -E 'stat::number_of_executed_units|stat::average_exec_per_sec' "$work/log"
if [ "$status" -ne 0 ]; then
  tail -n 40 "$work/log"
  echo "The fuzzer failed (status $status); inputs in $work/artifacts"
  exit 1
fi
echo "Fuzzer: no failure in $seconds s"
