#!/usr/bin/env bash
# The bridge's main job in one command: installs what is missing, builds,
# and plays a whole 19x19 game on this machine (GNU Go on a pseudo-terminal
# as the COM-port program, a local NNGS server, GNU Go as the opponent),
# showing the bridge's console as the moves go by, then the result and the
# bridge's exit status.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'USAGE'
usage: scripts/run.sh [--style 1|2] [--level N] [--games N] [--drop] [--windows [--bits 64|32]]
       scripts/run.sh --interactive [BRIDGE OPTIONS...]

  (no option)       match style 1: the program plays Black and the bridge
                    sends the match request
  --style 2         the program plays White and accepts the opponent's request
  --level N         GNU Go's level for both engines, 0 to 10 (default 1)
  --games N         N games in a row through one run of the bridge (default 1);
                    a small supervisor starts a fresh GNU Go for each game
  --drop            the bridge's connection is cut in the middle of the game;
                    it connects again, and the game is resumed and finished
  --windows         the same game with the Windows bridge and vrdcom.dll under
                    Wine (64-bit; --bits 32 for the 32-bit pair); the server and
                    both GNU Go stay on Linux
  --interactive     just the bridge, for an operator, against a real server and
                    serial port; the options after it go to the bridge (see
                    build/nngs-bridge --help), e.g. --config bridge.conf
  -h, --help        this text
USAGE
}

# The options are checked before anything is installed or built.
interactive=0
windows=0
bits=64
args=()
bridgeargs=()
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help) usage; exit 0 ;;
    --interactive) interactive=1; shift; bridgeargs=("$@"); break ;;
    --windows) windows=1; shift ;;
    --drop) args+=("$1"); shift ;;
    --bits)
      case "${2:-}" in
        64|32) bits=$2; shift 2 ;;
        *) echo "run.sh: --bits is 64 or 32" >&2; exit 2 ;;
      esac ;;
    --style|--level|--games)
      if [ $# -lt 2 ]; then
        echo "run.sh: $1 needs a value" >&2; usage >&2; exit 2
      fi
      case "$1=$2" in
        --style=1|--style=2) ;;
        --level=[0-9]|--level=10) ;;
        --games=[1-9]|--games=[1-9][0-9]) ;;
        --style=*) echo "run.sh: --style is 1 or 2, not \"$2\"" >&2; exit 2 ;;
        --games=*) echo "run.sh: --games is a number from 1 to 99, not \"$2\"" >&2; exit 2 ;;
        *) echo "run.sh: --level is a number from 0 to 10, not \"$2\"" >&2; exit 2 ;;
      esac
      args+=("$1" "$2"); shift 2 ;;
    *) echo "run.sh: unknown option \"$1\"" >&2; usage >&2; exit 2 ;;
  esac
done

scripts/setup.sh
echo "== Building into build/ (the first time takes a few minutes)"
scripts/build.sh
if [ "$interactive" = 1 ]; then
  exec build/nngs-bridge "${bridgeargs[@]}"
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
