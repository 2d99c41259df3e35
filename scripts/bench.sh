#!/usr/bin/env bash
# Measures the bridge against the limit: builds, then plays games through
# the bridge (with our libvrdcom.so) and the same games through an ideal
# relay (a process blocked in poll(2) on the same kind of socket and
# pseudo-terminal), and prints the two side by side: the latency in each
# direction (over all moves, after a think of 5 ms or more, and at once),
# wake-ups and CPU while each side thinks, heap allocations per move and
# peak memory.  By default whole games take turns (ideal, bridge, bridge,
# ideal), so that a shared machine's drift weighs on both; --interleave
# plays them move by move instead.  Takes about two minutes with the
# defaults.
#
# Usage: scripts/bench.sh [--moves N] [--rounds N] [--idle SECONDS] [--seed N]
#                         [--think MIN-MAX] [--at-once P] [--interleave]
#                         [--first bridge|ideal|alternate] [--gap MS]
#                         [--exchanges FILE] [--terminal] [--bridge PATH]
#   --moves       moves in the game (default 300)
#   --rounds      games of each, in turn (default 2)
#   --idle        length of the long think of each side (default 5)
#   --think       each side's think, a random MIN to MAX ms (default 2-30)
#   --at-once     the share of moves each side answers at once (default 0.25)
#   --interleave  both in the same game, move by move: after each think one
#                 subject's move, then --gap ms later the same through the other
#   --first       who moves first after a think, interleaved (default
#                 alternate: whoever follows finds the machine warm)
#   --gap         ms between the two, interleaved (default 1)
#   --exchanges   a file with one line per timed move (CLOCK_MONOTONIC)
#   --terminal    the bridge's console on a pseudo-terminal instead of a pipe
#   --bridge      another build of the bridge, with the libvrdcom.so beside it
# Not part of the tests: nothing here passes or fails on a figure.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh >/dev/null
exec build/bench/limit_bench "$@"
