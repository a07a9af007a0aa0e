#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a desktop expects to find there.
set -euo pipefail
build=$1
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR="$dest" cmake --install "$build" --prefix /usr >/dev/null
id=org.varnelle.Browser
for file in usr/bin/varnelle \
            usr/share/applications/$id.desktop \
            usr/share/metainfo/$id.metainfo.xml \
            usr/share/icons/hicolor/32x32/apps/$id.png \
            usr/share/icons/hicolor/128x128/apps/$id.png \
            usr/share/fontconfig/conf.avail/65-varnelle-tahoma.conf; do
  [ -e "$dest/$file" ] || { echo "missing: $file"; exit 1; }
done
# The module every web process loads to give up its capabilities, where the program looks.
[ -n "$(find "$dest/usr/lib" -path '*/varnelle/web-process/varnelle-web-process.so')" ] || { echo "missing: the web process module"; exit 1; }
desktop-file-validate "$dest/usr/share/applications/$id.desktop"
grep -q '^Categories=.*WebBrowser' "$dest/usr/share/applications/$id.desktop"
# Chosen as the desktop's browser: web addresses and pages open in it.
grep -q '^Exec=varnelle %U$' "$dest/usr/share/applications/$id.desktop"
for type in x-scheme-handler/http x-scheme-handler/https text/html; do
  grep -q "^MimeType=.*$type;" "$dest/usr/share/applications/$id.desktop" || { echo "no MimeType $type"; exit 1; }
done
appstreamcli validate --no-net --pedantic "$dest/usr/share/metainfo/$id.metainfo.xml"
echo "install tree ok"
