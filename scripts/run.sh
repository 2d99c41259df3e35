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
#   scripts/run.sh --windows       the same game with the Windows bridge and
#                                  vrdcom.dll under Wine (64-bit; --bits 32 for
#                                  the 32-bit pair); the server and both GNU Go
#                                  stay on Linux
#   scripts/run.sh --interactive   just the bridge, for an operator who types the
#                                  answers, against a real server and serial port
set -euo pipefail
cd "$(dirname "$0")/.."

interactive=0
windows=0
bits=64
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --interactive) interactive=1; shift ;;
    --windows) windows=1; shift ;;
    --bits) bits=$2; shift 2 ;;
    --style|--level) args+=("$1" "$2"); shift 2 ;;
    *) echo "usage: $0 [--style 1|2] [--level N] [--windows [--bits 64|32]] | --interactive" >&2
       exit 2 ;;
  esac
done
case "$bits" in 64|32) ;; *) echo "--bits is 64 or 32" >&2; exit 2 ;; esac

scripts/setup.sh
scripts/build.sh >/dev/null
if [ "$interactive" = 1 ]; then
  exec build/nngs-bridge
fi
if [ "$windows" = 1 ]; then
  target=$([ "$bits" = 64 ] && echo x86_64 || echo i686)
  scripts/build-windows.sh "$target" >/dev/null
  . scripts/wine-env.sh
  trap wine_stop EXIT
  scripts/localgame.sh "${args[@]}" --windows "build-win$bits"
  exit
fi
exec scripts/localgame.sh "${args[@]}"
