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
IDLE=$idle ON_GAME_OVER="$work/gameover.sh" TAP_LOG="$work/line.log" \
  scripts/localgame.sh --style 2 --workdir "$work" >"$work/console" 2>&1
status=$?
wait "$watcher"

percent() { awk -v a="$1" -v b="$2" -v t0="$3" -v t1="$4" 'BEGIN { printf "%.3f", (b - a) / (t1 - t0) * 100 }'; }
read -r pa pb pt0 pt1 <"$work/idle-program"
idleprogram=$(percent "$pa" "$pb" "$pt0" "$pt1")
read -r a b c d <"$work/idle-server"
idleserver=$(percent "$a" "$b" "$c" "$d")
# The game itself: from the start to its result, less the idle minute.
gamecpu=$(( $(cat "$work/cpu-game") - (pb - pa) ))
gamewall=$(( $(cat "$work/time-game") - started - (pt1 - pt0) ))
gamemoves=$(grep -c ' move ' "$work/games.log")
printf 'game: %s moves, %s, bridge exit status %s\n' "$gamemoves" \
  "$(grep ' result ' "$work/games.log" | cut -d' ' -f4 | sed 's/ @.*//')" "$status"
printf 'bridge CPU over the game:              %.3f s in %.1f s (%.3f %% of one core)\n' \
  "$(awk -v c="$gamecpu" 'BEGIN{print c/1e9}')" "$(awk -v w="$gamewall" 'BEGIN{print w/1e9}')" \
  "$(awk -v c="$gamecpu" -v w="$gamewall" 'BEGIN{print c/w*100}')"
printf 'bridge CPU waiting for the program:    %s %% of one core over %s s\n' "$idleprogram" "$idle"
printf 'bridge CPU waiting for the server:     %s %% of one core over %s s\n' "$idleserver" "$idle"
printf 'bridge peak resident memory:           %s kB\n' "$(cat "$work/peak-kb")"

# The latency the bridge and its link library add to a move, from the
# server's log (when the server sent the opponent's move, when it got the
# program's) and the line's log (when our MOVE packet went to the program,
# when the program's MOVE packet came in).  The program plays White.
awk '
  function hex(text,    i, v) {
    v = 0
    for (i = 1; i <= length(text); i++) v = v * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1
    return v
  }
  function report(name, n, values,    i, j, t, sum) {
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++)
      if (values[j] < values[i]) { t = values[i]; values[i] = values[j]; values[j] = t }
    for (i = 1; i <= n; i++) sum += values[i]
    printf "%-38s median %6d us  mean %6d us  max %6d us  (%d moves)\n", name,
           values[int((n + 1) / 2)], sum / n, values[n], n
  }
  FILENAME ~ /line.log$/ {
    # GMP packets: a byte below 4 starts one; the third byte holds the command.
    dir = $1
    for (k = 3; k <= NF; k++) {
      b = hex($k)
      if (b < 4) { count[dir] = 1; continue }
      if (count[dir] == 0) continue
      count[dir]++
      if (count[dir] == 3 && int(b / 16) % 8 == 5) moves[dir, ++nmoves[dir]] = $2
      if (count[dir] == 4) count[dir] = 0
    }
    next
  }
  / move / {
    t = substr($NF, 2)
    if ($5 == "B") opponent[++nopp] = t; else program[++nprog] = t
  }
  END {
    # Each opponent move: the first MOVE packet to the program after it.
    j = 1
    for (i = 1; i <= nopp; i++) {
      while (j <= nmoves["B"] && moves["B", j] < opponent[i]) j++
      if (j <= nmoves["B"]) inward[++nin] = moves["B", j] - opponent[i]
    }
    # Each move of the program: the last MOVE packet from it before it.
    j = 1
    for (i = 1; i <= nprog; i++) {
      while (j < nmoves["E"] && moves["E", j + 1] <= program[i]) j++
      if (j <= nmoves["E"] && moves["E", j] <= program[i]) outward[++nout] = program[i] - moves["E", j]
    }
    report("server move -> MOVE packet to program:", nin, inward)
    report("program MOVE packet -> move at server:", nout, outward)
  }' "$work/line.log" "$work/games.log"
