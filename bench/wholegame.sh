#!/usr/bin/env bash
# Measures the bridge in a whole local game with real engines on both sides
# (scripts/localgame.sh, match style 2): its CPU time over the game, an idle
# minute while it waits for the COM-port program (the program's GNU Go is
# stopped for that minute while it has the move), an idle minute while it
# waits for the server (after the game, before the server goes away), and
# its peak resident memory.
#
# Usage: bench/wholegame.sh [idle seconds, default 60]   (after scripts/build.sh)
set -uo pipefail
cd "$(dirname "$0")/.."
idle=${1:-60}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cputime() { awk '{print $1}' "/proc/$1/schedstat"; }   # nanoseconds on a CPU
ticks() { date +%s%N; }

# While the game runs: once the program has the move in mid-game, stop its
# engine for the idle minute and measure the bridge meanwhile.
(
  until [ -s "$work/bridge.pid" ] && [ "$(grep -c ' move ' "$work/games.log" 2>/dev/null)" -ge 20 ]; do
    sleep 0.2
  done
  bridge=$(cat "$work/bridge.pid")
  engine=$(pgrep -f "gnugo --mode gmp" | head -n 1)
  for _ in $(seq 1 200); do
    moves=$(grep -c ' move ' "$work/games.log")
    # Black (the opponent) moved last: the program has the move.  Give the
    # link library time to have the move acknowledged, then stop the engine.
    if tail -n 1 "$work/games.log" | grep -q ' B '; then
      sleep 0.05
      kill -STOP "$engine"
      if [ "$(grep -c ' move ' "$work/games.log")" = "$moves" ]; then
        start=$(cputime "$bridge"); t0=$(ticks)
        sleep "$idle"
        end=$(cputime "$bridge"); t1=$(ticks)
        kill -CONT "$engine"
        echo "$start $end $t0 $t1" >"$work/idle-program"
        exit 0
      fi
      kill -CONT "$engine"
    fi
    sleep 0.1
  done
) &
watcher=$!

# When the game is over: the idle minute waiting for the server.
cat >"$work/gameover.sh" <<'HOOK'
#!/usr/bin/env bash
work=$1
bridge=$(cat "$work/bridge.pid")
awk '{print $1}' "/proc/$bridge/schedstat" >"$work/cpu-game"
date +%s%N >"$work/time-game"
grep VmHWM "/proc/$bridge/status" | awk '{print $2}' >"$work/peak-kb"
start=$(awk '{print $1}' "/proc/$bridge/schedstat"); t0=$(date +%s%N)
sleep "$IDLE"
end=$(awk '{print $1}' "/proc/$bridge/schedstat"); t1=$(date +%s%N)
echo "$start $end $t0 $t1" >"$work/idle-server"
HOOK
chmod +x "$work/gameover.sh"

started=$(ticks)
IDLE=$idle ON_GAME_OVER="$work/gameover.sh" scripts/localgame.sh --style 2 --workdir "$work" \
  >"$work/console" 2>&1
status=$?
wait "$watcher"

percent() { awk -v a="$1" -v b="$2" -v t0="$3" -v t1="$4" 'BEGIN { printf "%.3f", (b - a) / (t1 - t0) * 100 }'; }
gamecpu=$(cat "$work/cpu-game")
gamewall=$(( $(cat "$work/time-game") - started ))
read -r a b c d <"$work/idle-program"
idleprogram=$(percent "$a" "$b" "$c" "$d")
read -r a b c d <"$work/idle-server"
idleserver=$(percent "$a" "$b" "$c" "$d")
gamemoves=$(grep -c ' move ' "$work/games.log")
printf 'game: %s moves, %s, bridge exit status %s\n' "$gamemoves" \
  "$(grep ' result ' "$work/games.log" | cut -d' ' -f3-)" "$status"
printf 'bridge CPU over the whole game:        %.3f s in %.1f s of game (%.3f %% of one core, idle minute included)\n' \
  "$(awk -v c="$gamecpu" 'BEGIN{print c/1e9}')" "$(awk -v w="$gamewall" 'BEGIN{print w/1e9}')" \
  "$(awk -v c="$gamecpu" -v w="$gamewall" 'BEGIN{print c/w*100}')"
printf 'bridge CPU waiting for the program:    %s %% of one core over %s s\n' "$idleprogram" "$idle"
printf 'bridge CPU waiting for the server:     %s %% of one core over %s s\n' "$idleserver" "$idle"
printf 'bridge peak resident memory:           %s kB\n' "$(cat "$work/peak-kb")"
