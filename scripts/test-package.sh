#!/usr/bin/env bash
# Builds the Debian package (scripts/package-deb.sh) and checks it without
# installing it: its exact list of files with their modes and owners, its
# control fields (Depends computed, no C++ library), the programs stripped
# with the bridge's RUNPATH to its library folder, lintian without an
# error, the unit through systemd-analyze verify (skipped, with a line,
# where systemd's tools are not installed), the manual page rendered
# without a warning and naming every option of --help.  Then the bridge,
# unpacked into a temporary folder, loads its own libvrdcom.so through the
# RUNPATH, takes LD_LIBRARY_PATH's library first, and takes the example
# config.
set -euo pipefail
cd "$(dirname "$0")/.."

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

scripts/package-deb.sh
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-deb/CMakeCache.txt)
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
deb=dist/nngs-bridge_${version}_${arch}.deb
[ -f "$deb" ] || { echo "FAIL: no $deb" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

echo "== The files, their modes and owners"
# Every entry, so that a file that goes missing, comes in unplanned or
# changes its mode shows here.
expected=$(sed "s/@MULTIARCH@/$multiarch/" <<'EOF'
drwxr-xr-x root/root ./
drwxr-xr-x root/root ./etc/
drwxr-xr-x root/root ./etc/nngs-bridge/
drwxr-xr-x root/root ./lib/
drwxr-xr-x root/root ./lib/systemd/
drwxr-xr-x root/root ./lib/systemd/system/
-rw-r--r-- root/root ./lib/systemd/system/nngs-bridge@.service
drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/nngs-bridge
drwxr-xr-x root/root ./usr/lib/
drwxr-xr-x root/root ./usr/lib/@MULTIARCH@/
drwxr-xr-x root/root ./usr/lib/@MULTIARCH@/nngs-bridge/
-rw-r--r-- root/root ./usr/lib/@MULTIARCH@/nngs-bridge/libvrdcom.so
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/nngs-bridge/
-rw-r--r-- root/root ./usr/share/doc/nngs-bridge/README.md.gz
-rw-r--r-- root/root ./usr/share/doc/nngs-bridge/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/nngs-bridge/copyright
drwxr-xr-x root/root ./usr/share/doc/nngs-bridge/examples/
-rw-r--r-- root/root ./usr/share/doc/nngs-bridge/examples/alice.conf
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/nngs-bridge.1.gz
EOF
)
actual=$(dpkg-deb -c "$deb" | awk '{print $1, $2, $6}' | LC_ALL=C sort -k3)
if [ "$actual" = "$(LC_ALL=C sort -k3 <<<"$expected")" ]; then
  pass "$(wc -l <<<"$actual") entries as expected"
else
  fail "the package's files differ (- expected, + in the package):"
  diff <(LC_ALL=C sort -k3 <<<"$expected") <(echo "$actual") | grep '^[<>]' |
    sed 's/^</-/; s/^>/+/' >&2 || true
fi

echo "== The control fields"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = nngs-bridge ] && pass "Package: nngs-bridge" || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] && pass "Version: $version (CMake's)" ||
  fail "Version: $(field Version), CMake's is $version"
[ "$(field Architecture)" = "$arch" ] && pass "Architecture: $arch" ||
  fail "Architecture: $(field Architecture)"
depends=$(field Depends)
# Computed by dpkg-shlibdeps: the C library with its least version; the
# C++ run-time is linked in, so no libstdc++.
if [[ "$depends" =~ ^libc6\ \(\>=\ [0-9.]+\)$ ]]; then
  pass "Depends: $depends"
else
  fail "Depends: '$depends' (expected libc6 (>= version) alone)"
fi
[ -n "$(field Installed-Size)" ] && pass "Installed-Size: $(field Installed-Size)" ||
  fail "no Installed-Size"
dpkg-deb -e "$deb" "$scratch/control"
for script in postinst prerm postrm; do
  if [ -x "$scratch/control/$script" ] && sh -n "$scratch/control/$script"; then
    pass "$script: executable, valid sh"
  else
    fail "$script missing, not executable or not valid sh"
  fi
done
if (cd "$scratch" && dpkg-deb -x "$OLDPWD/$deb" root && cd root &&
    md5sum --quiet -c "$scratch/control/md5sums"); then
  pass "md5sums match every file"
else
  fail "md5sums do not match the files"
fi
root=$scratch/root
bridge=$root/usr/bin/nngs-bridge
library=$root/usr/lib/$multiarch/nngs-bridge/libvrdcom.so

echo "== The programs"
for file in "$bridge" "$library"; do
  if readelf -S "$file" | grep -qE '\.(symtab|debug_info) '; then
    fail "${file#"$root"} is not stripped"
  else
    pass "${file#"$root"} stripped"
  fi
done
runpath=$(readelf -d "$bridge" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
if [ "$runpath" = "\$ORIGIN/../lib/$multiarch/nngs-bridge" ]; then
  pass "RUNPATH $runpath"
else
  fail "the bridge's RUNPATH is '$runpath'"
fi
# The built bridge has the same, never an empty entry (room kept for a
# rewrite at install time), which would make the loader search the
# current folder for libvrdcom.so.
built=$(readelf -d build-deb/nngs-bridge | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
[ "$built" = "$runpath" ] && pass "the built bridge's RUNPATH is the same" ||
  fail "the built bridge's RUNPATH is '$built'"

echo "== lintian"
# Any error fails; warnings are shown (none is expected: see the README).
if lintian --fail-on error --display-info "$deb"; then
  pass "lintian: no error"
else
  fail "lintian reports an error"
fi

echo "== The unit"
unit=$root/lib/systemd/system/nngs-bridge@.service
grep -q '^ExecStart=/usr/bin/nngs-bridge ' "$unit" && pass "ExecStart runs /usr/bin/nngs-bridge" ||
  fail "ExecStart does not run /usr/bin/nngs-bridge"
if command -v systemd-analyze >/dev/null; then
  # The same unit, run from the unpacked tree, so that verify finds the
  # program and (through MANPATH) its Documentation= page.
  mkdir "$scratch/units"
  sed "s|^ExecStart=/usr/bin/nngs-bridge |ExecStart=$bridge |" "$unit" \
    >"$scratch/units/nngs-bridge@.service"
  if output=$(MANPATH=$root/usr/share/man systemd-analyze verify \
      "$scratch/units/nngs-bridge@.service" 2>&1) && [ -z "$output" ]; then
    pass "systemd-analyze verify: nothing to say"
  else
    fail "systemd-analyze verify:"$'\n'"$output"
  fi
else
  echo "skipped: systemd-analyze verify (systemd's tools are not installed; CI=true" \
    "scripts/setup.sh installs them)"
fi

echo "== The manual page"
page=$root/usr/share/man/man1/nngs-bridge.1.gz
# As lintian renders it, with groff's warnings on.
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
  man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] && pass "renders without a warning" || fail "groff warns: $warnings"
text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$page" 2>/dev/null | col -b)
for heading in NAME SYNOPSIS DESCRIPTION OPTIONS "CONFIG FILE" "RUNNING AS A SERVICE" \
    "EXIT STATUS" ENVIRONMENT FILES EXAMPLES; do
  grep -q "^$heading\$" <<<"$text" || fail "the manual page has no section $heading"
done
# Every option the bridge lists, and the ones the service needs.
options=$(env -u LD_LIBRARY_PATH "$bridge" --help | grep -oE -- '--[a-z][a-z-]+' | sort -u)
missing=""
for option in $options --games --accept-from --accept-time --accept-byoyomi; do
  grep -qE -- "(^|[^a-z-])$option([^a-z-]|\$)" <<<"$text" || missing+=" $option"
done
[ -z "$missing" ] && pass "names every option of --help, and --games, --accept-*" ||
  fail "the manual page does not name:$missing"

echo "== The unpacked bridge and its library"
# No network and no device: the library's own message about the device
# shows that the bridge loaded it and called initcom.
export XDG_STATE_HOME=$scratch/state
run() {
  set +e
  output=$(env -u LD_LIBRARY_PATH "$@" "$bridge" --server 127.0.0.1 --port 1 --account x \
    --style 2 --com-port 1 --ready </dev/null 2>&1)
  status=$?
  set -e
}
said=$(env -u LD_LIBRARY_PATH "$bridge" --version)
[ "$said" = "nngs-bridge $version" ] && pass "--version: $said" || fail "--version: $said"
run VRDCOM_COM1="$scratch/no-such-device"
if grep -q "vrdcom: COM1: cannot open $scratch/no-such-device" <<<"$output"; then
  pass "the bridge loads its own libvrdcom.so (exit $status after initcom)"
else
  fail "the unpacked bridge did not use its libvrdcom.so (exit $status):"$'\n'"$output"
fi
# Another library in LD_LIBRARY_PATH comes first: one without the entry
# points is refused as such.
mkdir "$scratch/other"
echo 'int vrdcom_other;' | cc -shared -fPIC -x c - -o "$scratch/other/libvrdcom.so"
run LD_LIBRARY_PATH="$scratch/other" VRDCOM_COM1="$scratch/no-such-device"
if grep -q "lacks one of its entry points" <<<"$output"; then
  pass "LD_LIBRARY_PATH's libvrdcom.so is loaded first (exit $status)"
else
  fail "LD_LIBRARY_PATH's library was not the one loaded (exit $status):"$'\n'"$output"
fi
# The example config is one the bridge takes: it gets as far as the
# device (a wrong name in it would end the run with 2 first).
printf 'secret\n' >"$scratch/password"
set +e
output=$(cd "$scratch" && env -u LD_LIBRARY_PATH VRDCOM_COM1="$scratch/no-such-device" \
  "$bridge" --config "$root/usr/share/doc/nngs-bridge/examples/alice.conf" \
  --server 127.0.0.1 --port 1 --password-file "$scratch/password" </dev/null 2>&1)
status=$?
set -e
if [ "$status" -ne 2 ] && grep -q "vrdcom: COM1: cannot open" <<<"$output"; then
  pass "the example config is taken (exit $status at the device)"
else
  fail "the example config was not taken (exit $status):"$'\n'"$output"
fi

if ((failures)); then
  echo "test-package: $failures failed" >&2
  exit 1
fi
echo "test-package: all passed"
