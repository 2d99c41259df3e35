#!/usr/bin/env bash
# Runs build/bench/limit_bench (its options as given) under perf's trace of
# the scheduler, the idle loop and the interrupts between CPUs, then shows
# where the moves' time went (bench/limit_trace.py): how long a halted CPU
# takes to wake, by how long it had been idle, and, for the moves after a
# think, the latency split into the wait for halted CPUs, the rest, and the
# subject's own time on a CPU, apart for the subject that went first after
# the think and the one that followed.
#
# Usage: bench/limit_trace.sh [limit_bench options]
#   e.g. bench/limit_trace.sh --think 5-25 --at-once 0 --idle 1 --rounds 1 --interleave
# Needs perf (Debian: linux-perf) allowed to trace the whole machine (root,
# or kernel.perf_event_paranoid set to -1), python3, and a build of
# limit_bench (scripts/build.sh).  Tracing slows every move a little, the
# bridge's and the ideal relay's alike.  Not part of the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
events=sched:sched_waking,sched:sched_wakeup,sched:sched_switch,power:cpu_idle
events+=,ipi:ipi_send_cpu,irq_vectors:reschedule_entry,irq_vectors:call_function_single_entry
perf record -q -k mono -a -e "$events" -o "$work/perf.data" -- \
  build/bench/limit_bench --exchanges "$work/moves.txt" "$@"
perf script -i "$work/perf.data" --ns -F comm,pid,tid,cpu,time,event,trace > "$work/trace.txt" 2>/dev/null
echo
python3 bench/limit_trace.py "$work/moves.txt" "$work/trace.txt"
