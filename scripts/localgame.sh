#!/usr/bin/env bash
# Plays one whole game on this machine: GNU Go in GMP mode on one end of a
# pseudo-terminal pair is the COM-port program, build/libvrdcom.so talks to
# it from the other end, a local NNGS server (build/nngs-local) runs on
# 127.0.0.1, and a second GNU Go (GTP) plays the opponent on the server
# through build/nngs-engine-seat.  The bridge gets the operator's answers
# fed in and relays the game; once the server has the result, the bridge
# ends its run by itself, and everything else is stopped.  With --games N
# it plays N games in a row through one run of the bridge.
#
# Usage: scripts/localgame.sh [--style 1|2] [--level N] [--workdir DIR]
#                             [--games N] [--supervised] [--one-game-program]
#                             [--seat-requests "TERMS; ..."] [--bridge OPTIONS]
#                             [--mark-after-done N] [--kill-program-at MOVE]
#                             [--drop] [--proxy OPTIONS] [--seat OPTIONS]
#                             [--windows DIR]
#   --style 1  the program plays Black and the bridge sends the request
#   --style 2  the program plays White and the opponent sends the request
#   --level    GNU Go's level for both engines (default 1)
#   --games N  N games in a row (default 1): the bridge and the opponent's
#              seat get --games N, and build/gmp-supervisor takes the place
#              of socat and the one GNU Go, with a fresh GNU Go for each
#              game, whose records are program-1.sgf, program-2.sgf, ...
#              (one game: program.sgf, as ever)
#   --supervised  the supervisor even for one game (program-1.sgf), to try
#              it with a bridge that plays one game per run
#   --one-game-program  with --games N, one GNU Go on a socat line as for
#              one game, with no supervisor, which ends once the server has
#              the first result: a program that plays one game per process
#   --bridge "BRIDGE OPTIONS"  more options for the bridge, e.g.
#              "--accept-time 10-60" (see nngs-bridge --help)
#   --seat-requests "COLOUR SIZE MINUTES BYOYOMI; ..."  with --style 2, the
#              opponent's match requests to alice, tried in order when
#              declined, the first again for each game (default
#              "B 19 40 0"), e.g. "B 19 90 0; B 19 40 0"
#   --workdir  keep the logs there (default: a temporary folder, removed)
#   --mark-after-done N   the opponent marks a stone dead after our "done",
#              N times, so that the bridge must say "done" again
#   --kill-program-at MOVE  GNU Go, the COM-port program, is killed once the
#              server has logged that move, and its pseudo-terminal with it:
#              the program's line dies while it thinks (with the
#              supervisor, it is killed, which takes both with it)
#   --drop     the bridge's connection is cut in the middle of the game (at
#              move 30): the bridge connects again and the game is resumed
#   --proxy "FAULT-PROXY OPTIONS"  the bridge reaches the server through
#              build/fault-proxy with those cuts and stalls, e.g.
#              "--stall-random 0.5 0.2 400 1500 7" (see fault-proxy --help)
#   --seat "ENGINE-SEAT OPTIONS"  more options for the opponent's seat, e.g.
#              "--leave-after 20 --away 3" (see localserver/README.md)
#   --windows  the bridge and the link library of the Windows build in DIR
#              (nngs-bridge.exe and vrdcom.dll), under Wine; the server,
#              the engine seat and GNU Go stay Linux programs
# Needs a build in build/ (scripts/build.sh) and gnugo and socat; with
# --windows also Wine (scripts/setup-windows.sh), whose prefix
# scripts/wine-env.sh sets up when WINEPREFIX is not set.
# Exit status: the bridge's exit status, or 1 when the game did not run.
set -uo pipefail
cd "$(dirname "$0")/.."

style=1
level=1
workdir=""
markafterdone=0
killat=""
windows=""
proxyoptions=""
seatoptions=""
games=1
supervised=0
onegame=0
seatrequests=""
bridgeoptions=""
build=${BUILD_DIR:-build}
usage="usage: $0 [--style 1|2] [--level N] [--workdir DIR] [--games N] [--supervised] [--one-game-program] [--seat-requests \"TERMS; ...\"] [--bridge OPTIONS] [--mark-after-done N] [--kill-program-at MOVE] [--drop] [--proxy OPTIONS] [--seat OPTIONS] [--windows DIR]"
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help) echo "$usage"; exit 0 ;;
    --supervised) supervised=1; shift ;;
    --one-game-program) onegame=1; shift ;;
    --drop)
      proxyoptions="--refuse-after 2 --cut-text to-client '15  30(' 5 both reset"
      shift ;;
    --style|--level|--workdir|--games|--seat-requests|--bridge|--mark-after-done|--kill-program-at|--windows|--proxy|--seat)
      [ $# -ge 2 ] || { echo "$1 needs a value; $usage" >&2; exit 2; }
      case "$1" in
        --style) style=$2 ;;
        --level) level=$2 ;;
        --workdir) workdir=$2 ;;
        --games) games=$2 ;;
        --seat-requests) seatrequests=$2 ;;
        --bridge) bridgeoptions=$2 ;;
        --mark-after-done) markafterdone=$2 ;;
        --kill-program-at) killat=$2 ;;
        --windows) windows=$(cd "$2" && pwd) ;;
        --proxy) proxyoptions=$2 ;;
        --seat) seatoptions=$2 ;;
      esac
      shift 2 ;;
    *) echo "unknown option \"$1\"; $usage" >&2; exit 2 ;;
  esac
done
case "$style" in 1|2) ;; *) echo "--style is 1 or 2" >&2; exit 2 ;; esac
case "$games" in ''|*[!0-9]*|0) echo "--games is a number from 1" >&2; exit 2 ;; esac
if [ -n "$seatrequests" ] && [ "$style" != 2 ]; then
  echo "--seat-requests needs --style 2: in style 1 the bridge sends the request" >&2
  exit 2
fi
[ "$games" = 1 ] || [ "$onegame" = 1 ] || supervised=1
if [ "$supervised" = 1 ] && [ -n "${TAP_LOG:-}" ]; then
  echo "TAP_LOG measures one game on a socat line: it takes no --games or --supervised" >&2
  exit 2
fi

gnugo=$(command -v gnugo || echo /usr/games/gnugo)
# The bridge, and the device name its link library is given for COM1: a
# Unix path works for both (under Wine, CreateFileA opens a terminal's
# path as a serial port).
bridgecommand=("$build/nngs-bridge")
lineends=(cat)
# The name the bridge knows a file of the work folder by.
filename() { echo "$workdir/$1"; }
if [ -n "$windows" ]; then
  [ -n "${WINEPREFIX:-}" ] || . scripts/wine-env.sh
  bridgecommand=(wine "$windows/nngs-bridge.exe")
  lineends=(sed -u 's/\r$//')
  filename() { winepath -w "$workdir/$1" 2>/dev/null; }
  [ -e "$windows/vrdcom.dll" ] || { echo "missing: $windows/vrdcom.dll" >&2; exit 1; }
fi
# The COM-port program's end of the line: for one game GNU Go on a socat
# pair, for games in a row (or --supervised) the supervisor, which starts
# a GNU Go per game.
lineprogram=socat
[ "$supervised" = 0 ] || lineprogram="$build/gmp-supervisor"
for tool in "$gnugo" "$lineprogram" "${bridgecommand[@]}" "$build/nngs-local" "$build/nngs-engine-seat"; do
  command -v "$tool" >/dev/null || [ -e "$tool" ] || { echo "missing: $tool" >&2; exit 1; }
done

keep=1
if [ -z "$workdir" ]; then
  workdir=$(mktemp -d)
  keep=0
fi
mkdir -p "$workdir"
workdir=$(cd "$workdir" && pwd)
# Files of an earlier game in the same folder would be taken for this
# one's (a stale port file sends the bridge to a server that is gone).
rm -f "$workdir"/{port,proxyport,proxy.log,bridge.pid,bridge.status,bridge.out,bridge.err,games.log,program.sgf} \
  "$workdir"/{bridge.log,bridge.sgf} \
  "$workdir"/{seat.log,server.log,gnugo.log,socat.log,engine-line,bridge-line}
rm -f "$workdir"/supervisor.log "$workdir"/program-*.sgf

pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null
  done
  wait 2>/dev/null
  [ "$keep" = 1 ] || rm -rf "$workdir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Waits up to $2 seconds for the file $1 to exist.
waitfile() {
  for _ in $(seq 1 $(($2 * 10))); do
    [ -e "$1" ] && return 0
    sleep 0.1
  done
  echo "timed out waiting for $1" >&2
  return 1
}

# The serial line: a pseudo-terminal pair joined by socat, or, for a
# measurement (TAP_LOG set), by our ptytap, which logs when bytes cross;
# with the supervisor, its own pseudo-terminal (below).
serverflags=()
if [ "$supervised" = 0 ]; then
  if [ -n "${TAP_LOG:-}" ]; then
    "$build/bench/ptytap" "$workdir/engine-line" "$workdir/bridge-line" "$TAP_LOG" &
    serverflags+=(--log-times)
  else
    socat pty,raw,echo=0,link="$workdir/engine-line" pty,raw,echo=0,link="$workdir/bridge-line" \
      2>"$workdir/socat.log" &
  fi
  pids+=($!)
  waitfile "$workdir/engine-line" 10 && waitfile "$workdir/bridge-line" 10 || exit 1
fi

# The server, with two registered players.
"$build/nngs-local" --port 0 --port-file "$workdir/port" --user alice:alicepw \
  --user bob:bobpw --game-log "$workdir/games.log" "${serverflags[@]}" 2>"$workdir/server.log" &
server=$!
pids+=($server)
waitfile "$workdir/port" 10 || exit 1
port=$(cat "$workdir/port")

# Between the bridge and the server, when asked: the fault proxy.
bridgeport=$port
if [ -n "$proxyoptions" ]; then
  eval "proxyargs=($proxyoptions)"
  "$build/fault-proxy" --target-port "$port" --port 0 --port-file "$workdir/proxyport" \
    "${proxyargs[@]}" </dev/null >"$workdir/proxy.log" 2>&1 &
  pids+=($!)
  waitfile "$workdir/proxyport" 10 || exit 1
  bridgeport=$(cat "$workdir/proxyport")
fi

# The COM-port program: one GNU Go, or the supervisor that runs one per
# game on the line it owns.
if [ "$style" = 1 ]; then color=black; else color=white; fi
if [ "$supervised" = 0 ]; then
  programsgf="$workdir/program.sgf"
  "$gnugo" --mode gmp --color "$color" --level "$level" -o "$workdir/program.sgf" \
    <"$workdir/engine-line" >"$workdir/engine-line" 2>"$workdir/gnugo.log" &
  program=$!
  pids+=($program)
else
  programsgf="$workdir/program-$games.sgf"
  "$build/gmp-supervisor" --link "$workdir/bridge-line" --sgf-pattern "$workdir/program-%d.sgf" \
    --log "$workdir/supervisor.log" -- "$gnugo" --mode gmp --color "$color" --level "$level" \
    2>"$workdir/gnugo.log" &
  program=$!
  pids+=($program)
  waitfile "$workdir/bridge-line" 10 || exit 1
fi
if [ "$onegame" = 1 ]; then
  (
    while ! grep -q " result " "$workdir/games.log" 2>/dev/null; do
      sleep 0.05
    done
    # Its game is over: the program ends, and the line with it.
    kill "$program"
    kill "${pids[0]}"
  ) &
  pids+=($!)
fi
if [ -n "$killat" ]; then
  (
    while ! grep -q "^game [0-9]* move $killat " "$workdir/games.log" 2>/dev/null; do
      sleep 0.05
    done
    kill -9 "$program"
    # The line's other end goes with the program (the supervisor's goes
    # with it).
    [ "$supervised" = 0 ] && kill "${pids[0]}"
  ) &
  pids+=($!)
fi

# The opponent on the server: it accepts our request, or sends its own.
# It never resigns: the game ends by counting, after the two passes once
# which GNU Go, the program, writes its whole record.
seatargs=(--user bob:bobpw --port-file "$workdir/port" --timeout 900
          --engine "$gnugo --mode gtp --level $level --never-resign")
[ "$markafterdone" = 0 ] || seatargs+=(--mark-after-done "$markafterdone")
[ "$games" = 1 ] || seatargs+=(--games "$games")
# A game whose connection may drop survives it on the opponent's side too.
[ -z "$proxyoptions" ] || seatargs+=(--resume wait)
if [ -n "$seatoptions" ]; then
  eval "moreseatargs=($seatoptions)"
  seatargs+=("${moreseatargs[@]}")
fi
if [ "$style" = 2 ]; then
  if [ -z "$seatrequests" ]; then
    seatargs+=(--request alice B 19 40 0)
  else
    IFS=';' read -ra terms <<<"$seatrequests"
    for term in "${terms[@]}"; do
      read -ra words <<<"$term"
      [ ${#words[@]} = 4 ] || { echo "--seat-requests: \"$term\" is not COLOUR SIZE MINUTES BYOYOMI" >&2; exit 2; }
      seatargs+=(--request alice "${words[@]}")
    done
  fi
  answers="127.0.0.1\n$bridgeport\nalice\n2\n1\n\nalicepw\n"
else
  answers="127.0.0.1\n$bridgeport\nalice\n1\nbob\n\n\n1\n1\n\nalicepw\n"
fi
startseat() {
  "$build/nngs-engine-seat" "${seatargs[@]}" >"$workdir/seat.log" 2>&1 &
  seat=$!
  pids+=($seat)
}

# Waits up to $3 seconds for the file $1 to hold the text $2.
waittext() {
  for _ in $(seq 1 $(($3 * 10))); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "timed out waiting for \"$2\" in $1" >&2
  return 1
}

# The bridge sends its request once, so in style 1 the opponent must be
# logged in by then; in style 2 the opponent's request must come once the
# bridge waits for it, not while it is still logging in.
if [ "$style" = 1 ]; then
  startseat
  waittext "$workdir/seat.log" "logged in" 30 || exit 1
fi

# The bridge, with the operator's answers fed in; its console is shown
# (a Windows bridge's CR LF line ends as Linux ones).
bridgegames=()
[ "$games" = 1 ] || bridgegames=(--games "$games")
if [ -n "$bridgeoptions" ]; then
  eval "morebridgeargs=($bridgeoptions)"
  bridgegames+=("${morebridgeargs[@]}")
fi
(
  printf "$answers" |
    VRDCOM_COM1="$workdir/bridge-line" bash -c 'echo $$ >"$0/bridge.pid"; exec "$@"' \
      "$workdir" "${bridgecommand[@]}" "${bridgegames[@]}" --log "$(filename bridge.log)" \
      --sgf "$(filename bridge.sgf)" 2> >("${lineends[@]}" | tee "$workdir/bridge.err" >&2)
  echo $? >"$workdir/bridge.status"
) | "${lineends[@]}" | tee "$workdir/bridge.out" &
bridge=$!
pids+=($bridge)
waitfile "$workdir/bridge.pid" 10 || exit 1

if [ "$style" = 2 ]; then
  waittext "$workdir/bridge.out" "Waiting match request" 120 || exit 1
  startseat
fi

# Whether the server has logged the result of every game.
allresults() {
  [ "$(grep -c " result " "$workdir/games.log" 2>/dev/null)" -ge "$games" ] 2>/dev/null
}

# The games are over when the server logs the last result (or the seat
# gives up).
while kill -0 "$seat" 2>/dev/null && ! allresults; do
  if ! kill -0 "$bridge" 2>/dev/null; then
    break
  fi
  sleep 0.5
done
for _ in $(seq 1 50); do
  allresults && break
  sleep 0.1
done
# GNU Go rewrites its record of the game after every move, and once more
# with the result once the game has ended by two passes; stopping it in the
# middle of that would leave the record cut.  A game that ended otherwise
# (a resignation, the clock) gets no result in its record.  Then GNU Go
# alone on the line is let go once the bridge has ended: the line's other
# end closes, and it ends by itself.  One behind the supervisor (which
# keeps its line open) is done once the bridge has ended and its record
# has been still for a second.
recordstate() { stat -c '%s %Y' "$programsgf" 2>/dev/null; }
if grep " result " "$workdir/games.log" 2>/dev/null | tail -n 1 | grep -q "Resign\|Time"; then
  for _ in $(seq 1 300); do
    [ -e "$workdir/bridge.status" ] && break
    sleep 0.1
  done
  [ "$supervised" = 1 ] || kill "${pids[0]}" 2>/dev/null
  last=$(recordstate)
  still=0
  for _ in $(seq 1 150); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
    now=$(recordstate)
    if [ "$supervised" = 1 ] && [ "$now" = "$last" ]; then
      still=$((still + 1))
      [ "$still" -ge 10 ] && break
    else
      still=0
    fi
    last=$now
  done
else
  for _ in $(seq 1 150); do
    kill -0 "$program" 2>/dev/null || break
    grep -q "RE\[" "$programsgf" 2>/dev/null && break
    sleep 0.1
  done
fi

# Let a measurement take the bridge's figures while it still runs.  Once
# the server has the result, the bridge ends its run by itself.
[ -n "${ON_GAME_OVER:-}" ] && $ON_GAME_OVER "$workdir"
lingered=0
if allresults; then
  for _ in $(seq 1 300); do
    [ -e "$workdir/bridge.status" ] && break
    sleep 0.1
  done
  [ -e "$workdir/bridge.status" ] || lingered=1
fi
kill "$server" 2>/dev/null
wait "$bridge"
status=$(cat "$workdir/bridge.status" 2>/dev/null || echo 1)
if [ "$lingered" = 1 ]; then
  echo "== The bridge did not end its run within 30 s of the result"
  status=1
fi
echo
echo "== Server's record: $(grep ' result ' "$workdir/games.log" || echo 'no result')"
echo "== Bridge's exit status: $status"
if ! allresults; then
  [ "$games" = 1 ] || echo "== $(grep -c ' result ' "$workdir/games.log" 2>/dev/null) of $games games ended"
  logs=(seat.log server.log gnugo.log bridge.err)
  [ "$supervised" = 0 ] || logs+=(supervisor.log)
  for log in "${logs[@]}"; do
    echo "== $log:"
    tail -n 5 "$workdir/$log"
  done
  [ "$status" = 0 ] && status=1
fi
exit "$status"
