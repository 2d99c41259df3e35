#!/usr/bin/env bash
# Measures the bridge against the limit: builds, then plays one game
# through the bridge (with our libvrdcom.so) and the same game through an
# ideal relay (a process blocked in poll(2) on the same kind of socket and
# pseudo-terminal), and prints the two side by side: the latency in each
# direction, wake-ups and CPU while each side thinks, heap allocations per
# move and peak memory.  The two take turns (ideal, bridge, bridge, ideal
# with the defaults), so that a shared machine's drift weighs on both.
# Takes about two minutes with the defaults.
#
# Usage: scripts/bench.sh [--moves N] [--rounds N] [--idle SECONDS] [--seed N] [--terminal]
#                         [--bridge PATH]
#   --moves     moves in the game (default 300)
#   --rounds    games of each, in turn (default 2)
#   --idle      length of the long think of each side (default 5)
#   --terminal  the bridge's console on a pseudo-terminal instead of a pipe
#   --bridge    another build of the bridge, with the libvrdcom.so beside it
# Not part of the tests: nothing here passes or fails on a figure.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh >/dev/null
exec build/bench/limit_bench "$@"
