#!/usr/bin/env bash
# Makes the Debian package dist/nngs-bridge_<version>_<arch>.deb: the
# bridge and its link library built into build-deb/ with Debian's build
# flags (hardening on), installed by CMake's install rules into a staged
# tree, completed with what Debian expects of a package (the copyright
# file, the compressed changelog and manual page, stripped programs,
# root-owned files with plain modes, md5sums, the maintainer scripts) and
# packed with dpkg-deb.  Depends is computed by dpkg-shlibdeps, the
# control file by dpkg-gencontrol from packaging/debian/.  The version is
# CMake's project VERSION, which must be the newest in
# packaging/debian/changelog.  Needs dpkg-dev (scripts/setup.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
started=$SECONDS

build=build-deb
stage=$build/stage
work=$build/package
packaging=packaging/debian

# Debian's compiler and linker flags, with every hardening feature: the
# same the archive's own packages get (stack protector, fortified
# functions, read-only relocations bound at start).  CMake takes no
# CPPFLAGS, so they go with the compiler's.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
export CFLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags"
export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags"
export LDFLAGS=$(dpkg-buildflags --get LDFLAGS)

# The place of Debian 12's units (systemd.pc's systemdsystemunitdir there).
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DBRIDGE_TESTS=OFF -DBRIDGE_SYSTEMD_UNIT_DIR=/lib/systemd/system >/dev/null
cmake --build "$build" --target nngs-bridge vrdcom -j "$(nproc)"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
changelogversion=$(dpkg-parsechangelog -l "$packaging/changelog" -S Version)
if [ "$version" != "$changelogversion" ]; then
  echo "package-deb: CMake's version is $version, the newest in $packaging/changelog is" \
    "$changelogversion: add an entry for $version there (dch -c $packaging/changelog)." >&2
  exit 1
fi
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
# Every time stamp in the package is the changelog entry's: the same
# sources make the same package.
export SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$packaging/changelog" -S Timestamp)

rm -rf "$stage" "$work"
mkdir -p "$stage" "$work" dist
DESTDIR=$root/$stage cmake --install "$build" >/dev/null

bridge=$stage/usr/bin/nngs-bridge
library=$stage/usr/lib/$multiarch/nngs-bridge/libvrdcom.so
for file in "$bridge" "$library"; do
  [ -f "$file" ] || { echo "package-deb: the install rules made no ${file#"$stage"}" >&2; exit 1; }
done
# Stripped as dh_strip does: the debugging data and the compiler's notes go.
strip --remove-section=.comment --remove-section=.note "$bridge"
strip --remove-section=.comment --remove-section=.note --strip-unneeded "$library"

doc=$stage/usr/share/doc/nngs-bridge
install -m 644 "$packaging/copyright" "$doc/copyright"
# A native package's changelog is changelog.gz; documents and manual pages
# go compressed, without the name and time gzip would put in.
gzip -9nc "$packaging/changelog" >"$doc/changelog.gz"
gzip -9nc README.md >"$doc/README.md.gz"
gzip -9n "$stage/usr/share/man/man1/nngs-bridge.1"
# The operators' settings and passwords go here; the package owns the
# folder, never the files.
install -d "$stage/etc/nngs-bridge"

# Plain modes, whatever the umask: folders and programs 755, the rest
# (the link library too: nothing executes it) 644.
find "$stage" -type d -exec chmod 755 {} +
find "$stage" -type f -exec chmod 644 {} +
chmod 755 "$bridge"

install -d -m 755 "$stage/DEBIAN"
for script in postinst prerm postrm; do
  install -m 755 "$packaging/$script" "$stage/DEBIAN/$script"
done
(cd "$stage" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | LC_ALL=C sort -z |
  xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
chmod 644 "$stage/DEBIAN/md5sums"

# dpkg-shlibdeps and dpkg-gencontrol read debian/control from the folder
# they run in.
(
  cd packaging
  dpkg-shlibdeps -T"$root/$work/substvars" "$root/$bridge" "$root/$library"
  dpkg-gencontrol -pnngs-bridge -cdebian/control -ldebian/changelog \
    -T"$root/$work/substvars" -P"$root/$stage" -f"$root/$work/files"
)

deb=dist/nngs-bridge_${version}_${arch}.deb
rm -f "$deb"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "$deb ($(stat -c %s "$deb") bytes), Depends: $(dpkg-deb -f "$deb" Depends)"
echo "package-deb: $((SECONDS - started)) s"
