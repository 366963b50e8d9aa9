#!/usr/bin/env bash
# cpack makes a Debian package of the installed files, with its dependencies declared:
# the Qt libraries the program links and the fonts it asks for by name.
set -euo pipefail
build=$1
source "$(dirname "$0")/lib.sh"
cpack --config "$build/CPackConfig.cmake" -B "$E2E_TMP/pkg" >"$E2E_TMP/cpack.log" 2>&1 || {
  cat "$E2E_TMP/cpack.log"; fail "cpack failed"; }
deb=$(ls "$E2E_TMP"/pkg/*.deb)
contents=$(dpkg-deb -c "$deb" | awk '{s = $6; for (i = 7; i <= NF; i++) s = s " " $i; print s}')
for path in "./usr/bin/brindle -> ../libexec/brindle/brindle" ./usr/libexec/brindle/brindle \
    ./usr/libexec/brindle/help.hlp ./usr/share/applications/brindle.desktop \
    ./usr/share/icons/hicolor/scalable/apps/brindle.svg ./usr/share/icons/hicolor/48x48/apps/brindle.png; do
  grep -qxF -- "$path" <<<"$contents" || fail "the package lacks $path"
done
depends=$(dpkg-deb -f "$deb" Depends)
for pkg in libqt6widgets6 libqt6network6 libqt6gui6 libqt6core6 fonts-dejavu-core fonts-dejavu-extra; do
  grep -qE "(^|, )$pkg( |,|$)" <<<"$depends" || fail "Depends lacks $pkg: $depends"
done
echo "$(basename "$deb"): $depends"
echo "ok"
