# Sourced: a Wine prefix for the Windows build's tests and demo, and one
# persistent wineserver for it.
#
# - The prefix is made once every Wine package is installed (a prefix made
#   before the 32-bit Wine is added stops working), here in
#   build-wine/prefix unless WINEPREFIX names another.
# - The wineserver is started first and the prefix booted with every
#   output discarded: Wine's first call starts background services that
#   inherit its output, and a pipe on them (CTest's, or "| grep") would
#   wait for the wineserver's idle time-out, or for ever.
# - TMPDIR is the prefix's own, since Debian's wineserver leaves a
#   folder there on each run.
# Call wine_stop at the end to stop the wineserver.
export WINEPREFIX=${WINEPREFIX:-$PWD/build-wine/prefix}
export WINEDEBUG=-all
unset DISPLAY
mkdir -p "$WINEPREFIX" "$WINEPREFIX/../tmp"
TMPDIR=$(cd "$WINEPREFIX/../tmp" && pwd)
export TMPDIR
wineserver -p </dev/null >/dev/null 2>&1 || true  # fails when one already runs
wine wineboot -i </dev/null >/dev/null 2>&1 || true

wine_stop() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
}
