# Sourced by the setup scripts: what they install with.  apt-get runs as
# root (through sudo when needed); while another program (an automatic
# update, say) holds apt's lock, it waits for it, up to APT_LOCK_WAIT
# seconds (default 300), and says so.

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
lockwait=${APT_LOCK_WAIT:-300}

# Whether the Debian package is installed.
installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

# Runs apt-get with the arguments; while apt's or dpkg's lock is held by
# another program, tries again every 5 seconds until lockwait has passed.
aptget() {
  local waited=0 output
  while :; do
    if output=$($sudo env DEBIAN_FRONTEND=noninteractive apt-get "$@" 2>&1); then
      return 0
    fi
    if ! grep -qE "Could not get lock|Unable to acquire|is another process using it" \
        <<<"$output"; then
      printf '%s\n' "$output" >&2
      return 1
    fi
    if ((waited >= lockwait)); then
      printf '%s\n' "$output" >&2
      echo "setup: apt's lock was still held after ${lockwait} s; try again once the" \
        "other installation (see: ps -C apt-get,apt,dpkg,unattended-upgr) has finished." >&2
      return 1
    fi
    ((waited == 0)) && echo "Another program holds apt's lock (an automatic update?);" \
      "waiting for it, up to ${lockwait} s..."
    sleep 5
    waited=$((waited + 5))
  done
}
