#!/usr/bin/env bash
# Builds the release tree, packs it as a .deb (cpack -G DEB) and inspects the package: Debian's
# own checker (lintian) must find no error or warning, then its fields, its dependencies
# (computed by dpkg-shlibdeps), its files, and that the program unpacked from it passes its
# release self-check. Prints the package's path last.
#   scripts/build-deb.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
[ -f build/release/build.ninja ] || cmake --preset release
cmake --build --preset release
(cd build/release && cpack -G DEB >/dev/null)
deb=$(ls -t build/release/vesk-studio_*.deb | head -n 1)

fail() { echo "build-deb: $deb: $*" >&2; exit 1; }
field() { dpkg-deb -f "$deb" "$1"; }

# Every tag shown, informational and pedantic ones included; errors and warnings fail.
lintian --info --display-experimental --pedantic --fail-on error,warning "$deb" ||
  fail "lintian found errors or warnings (above)"

[ "$(field Package)" = vesk-studio ] || fail "Package is '$(field Package)'"
[ "$(field Section)" = graphics ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
# No maintainer scripts: `dpkg -r` then leaves nothing of the package behind.
if dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -Eq '(preinst|postinst|prerm|postrm)$'; then
  fail "has maintainer scripts"
fi
depends=$(field Depends)
for library in libqt6widgets6 libvips42 libcups2 libzip4 libpoppler-glib8 libpng16-16 zlib1g libc6; do
  grep -q "\b$library\b" <<<"$depends" || fail "Depends does not name $library: $depends"
done

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
for file in usr/bin/vesk-studio usr/bin/vesk-studio-thumbnailer usr/bin/vesk-prn-info \
            usr/lib/vesk-studio/libvesk_rip_ffi.so usr/share/vesk-studio/config/catalog.toml \
            usr/share/applications/vesk-studio.desktop usr/share/mime/packages/vesk-studio.xml \
            usr/share/thumbnailers/vesk-studio.thumbnailer \
            usr/share/icons/hicolor/48x48/apps/vesk-studio.png \
            usr/share/doc/vesk-studio/THIRD_PARTY_NOTICES.md usr/share/doc/vesk-studio/copyright \
            usr/share/doc/vesk-studio/changelog.gz usr/share/man/man1/vesk-studio.1.gz \
            usr/share/man/man1/vesk-studio-thumbnailer.1.gz usr/share/man/man1/vesk-prn-info.1.gz; do
  [ -f "$unpacked/$file" ] || fail "does not hold /$file"
done
if grep -rlF "$PWD" "$unpacked" >/dev/null; then
  fail "names the source or build tree: $(grep -rlF "$PWD" "$unpacked" | head -n 3)"
fi

report=$(HOME="$unpacked/home" "$unpacked/usr/bin/vesk-studio" --verify-release-abi=- |
         sed -n 's/^VESK_RELEASE_ABI_REPORT=//p')
python3 - "$report" "$(field Version)" <<'PY' || fail "the unpacked program's self-check failed"
import json, sys
report = json.loads(sys.argv[1])
assert report["ok"] is True, report
assert report["version"] == sys.argv[2], (report["version"], sys.argv[2])
PY

echo "Depends: $depends"
echo "$deb"
