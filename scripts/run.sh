#!/usr/bin/env bash
# The bridge's main job in one command: installs what is missing, builds,
# and plays a whole 19x19 game on this machine (GNU Go on a pseudo-terminal
# as the COM-port program, a local NNGS server, GNU Go as the opponent),
# showing the bridge's console as the moves go by, then the result and the
# bridge's exit status.
#
#   scripts/run.sh                 match style 1: the program plays Black and
#                                  the bridge sends the match request
#   scripts/run.sh --style 2       the program plays White and accepts the
#                                  opponent's request
#   scripts/run.sh --level N       GNU Go's level for both engines (default 1)
#   scripts/run.sh --interactive   just the bridge, for an operator who types the
#                                  answers, against a real server and serial port
set -euo pipefail
cd "$(dirname "$0")/.."

interactive=0
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --interactive) interactive=1; shift ;;
    --style|--level) args+=("$1" "$2"); shift 2 ;;
    *) echo "usage: $0 [--style 1|2] [--level N] | --interactive" >&2; exit 2 ;;
  esac
done

scripts/setup.sh
scripts/build.sh >/dev/null
if [ "$interactive" = 1 ]; then
  exec build/nngs-bridge
fi
exec scripts/localgame.sh "${args[@]}"
