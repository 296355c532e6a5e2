#!/usr/bin/env bash
# Builds the Debian package DIR/kalvorec_<version>_amd64.deb from the build
# tree DIR (default build/, configured and built here when needed), then
# unpacks it into a throw-away root and checks what it holds.
#   bash scripts/package.sh && sudo apt-get install ./build/kalvorec_*_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

dir=${1:-build}
# The tree's own configuration is kept (the test command's has -Werror);
# a fresh tree gets the common one.
[ -f "$dir/CMakeCache.txt" ] || bash scripts/configure.sh "$dir"
cmake --build "$dir" -j"$(nproc)"
rm -f "$dir"/kalvorec_*.deb "$dir"/kalvorec-dbgsym_*.ddeb
(cd "$dir" && cpack -G DEB)
deb=$(ls "$dir"/kalvorec_*_amd64.deb)

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
fail() { echo "package check: $*" >&2; exit 1; }
for f in usr/bin/kalvorec usr/lib/systemd/user/kalvorec.service usr/lib/systemd/user/kalvorec@.service \
         usr/share/applications/kalvorec.desktop usr/share/icons/hicolor/scalable/apps/kalvorec.svg; do
  [ -f "$root/$f" ] || fail "$f is missing"
done
for unit in kalvorec.service kalvorec@.service; do
  grep -q '^ExecStart=/usr/bin/kalvorec --headless' "$root/usr/lib/systemd/user/$unit" ||
    fail "$unit does not start /usr/bin/kalvorec"
  grep -q '^Type=notify' "$root/usr/lib/systemd/user/$unit" || fail "$unit is not Type=notify"
done
"$root/usr/bin/kalvorec" --version >/dev/null || fail "the packed program does not run"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libmp3lame0 libasound2 libqt6widgets6 libsystemd0 libsndfile1 qt6-qpa-plugins; do
  case "$depends" in *"$lib"*) ;; *) fail "Depends lacks $lib: $depends" ;; esac
done
[ "$(dpkg-deb -f "$deb" Architecture)" = amd64 ] || fail "not an amd64 package"
for f in usr/share/doc/kalvorec/copyright usr/share/doc/kalvorec/changelog.gz usr/share/man/man1/kalvorec.1.gz; do
  [ -f "$root/$f" ] || fail "$f is missing"
done
file "$root/usr/bin/kalvorec" | grep -q ', stripped' || fail "the program is not stripped"
ls "$dir"/kalvorec-dbgsym_*.ddeb >/dev/null 2>&1 || fail "no -dbgsym package with the debug symbols"
# D77: Debian's own checker; any error fails the package.
lintian --fail-on error "$deb" || fail "lintian found errors"
echo "$deb: $(dpkg-deb -f "$deb" Version), Depends: $depends"
