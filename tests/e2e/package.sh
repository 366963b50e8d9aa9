#!/usr/bin/env bash
# The Debian package as tools/package.sh makes it: from a release build (the test
# build carries sanitizers, which no package ships), with its files and dependencies,
# its documents in Debian's forms, no lintian error or warning and valid AppStream
# metadata. Then, unpacked and its desktop entry registered in a desktop set-up of
# its own, `xdg-open telnet://...` starts the packaged program, which connects to a
# real telnet server and keeps the link's password to itself.
#   package.sh TEST_BUILD_FOLDER SOURCE_FOLDER
set -euo pipefail
build=$1
source_dir=$2
source "$(dirname "$0")/lib.sh"

# Kept in the test build folder, so that a later run rebuilds only what changed.
release=$build/package-release
{ cmake -S "$source_dir" -B "$release" -DCMAKE_BUILD_TYPE=Release -DBRINDLE_TESTS=OFF &&
  cmake --build "$release" -j2; } >"$E2E_TMP/release.log" 2>&1 || {
  cat "$E2E_TMP/release.log"; fail "the release build failed"; }
cpack --config "$release/CPackConfig.cmake" -B "$E2E_TMP/pkg" >"$E2E_TMP/cpack.log" 2>&1 || {
  cat "$E2E_TMP/cpack.log"; fail "cpack failed"; }
deb=$(ls "$E2E_TMP"/pkg/*.deb)

contents=$(dpkg-deb -c "$deb" | awk '{s = $6; for (i = 7; i <= NF; i++) s = s " " $i; print s}')
for path in "./usr/bin/brindle -> ../libexec/brindle/brindle" ./usr/libexec/brindle/brindle \
    ./usr/libexec/brindle/help.hlp ./usr/share/applications/brindle.desktop \
    ./usr/share/icons/hicolor/scalable/apps/brindle.svg ./usr/share/icons/hicolor/48x48/apps/brindle.png \
    ./usr/share/man/man1/brindle.1.gz ./usr/share/doc/brindle/copyright ./usr/share/doc/brindle/changelog.gz \
    ./usr/share/metainfo/org.brindle_telnet.Brindle.metainfo.xml; do
  grep -qxF -- "$path" <<<"$contents" || fail "the package lacks $path"
done
depends=$(dpkg-deb -f "$deb" Depends)
for pkg in libqt6widgets6 libqt6network6 libqt6gui6 libqt6core6 fonts-dejavu-core fonts-dejavu-extra; do
  grep -qE "(^|, )$pkg( |,|$)" <<<"$depends" || fail "Depends lacks $pkg: $depends"
done
echo "$(basename "$deb"): $depends"

root=$E2E_TMP/root
dpkg-deb -x "$deb" "$root"
doc=$root/usr/share/doc/brindle

# The copyright file is machine-readable and its licence is LICENSE's, word for word:
# the paragraph's lines lose their leading space, " ." is an empty line.
head -n 1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format: $(head -n 1 "$doc/copyright")"
grep -qx 'Files: \*' "$doc/copyright" || fail "the copyright file has no Files: * paragraph"
grep -qx 'Copyright: 2026 The Brindle developers' "$doc/copyright" || fail "the copyright file names no holder"
terms=$(sed -n '/^License: Expat$/,/^$/{/^License:/d;/^$/d;s/^ \.$//p;t;s/^ \([^ ]\)/\1/p;t;s/^/not a paragraph line: /p}' \
  "$doc/copyright")
[ "$terms" = "$(sed -n '/^Permission is hereby granted/,$p' "$source_dir/LICENSE")" ] || {
  diff <(echo "$terms") <(sed -n '/^Permission is hereby granted/,$p' "$source_dir/LICENSE") >&2 || true
  fail "the copyright file's Expat terms are not LICENSE's"; }

# The manual page and the changelog are ours, whole, compressed as Debian wants:
# the most (XFL 2), with neither a name (FLG 0) nor a time (MTIME 0) in the header.
for gz in "$root/usr/share/man/man1/brindle.1.gz" "$doc/changelog.gz"; do
  header=$(od -An -tx1 -N10 "$gz" | tr -d ' \n')
  [ "$header" = 1f8b0800000000000203 ] || fail "$gz is not compressed with gzip -9n: header $header"
done
cmp -s <(zcat "$root/usr/share/man/man1/brindle.1.gz") "$source_dir/resources/brindle.1" ||
  fail "the packaged manual page is not resources/brindle.1"
cmp -s <(zcat "$doc/changelog.gz") "$source_dir/resources/changelog" ||
  fail "the packaged changelog is not resources/changelog"

# One version everywhere a distribution or a software centre reads it.
version=$(dpkg-deb -f "$deb" Version)
changelog_version=$(zcat "$doc/changelog.gz" | sed -n '1s/^brindle (\([^)]*\)).*/\1/p')
metainfo=$root/usr/share/metainfo/org.brindle_telnet.Brindle.metainfo.xml
release_version=$(grep -o -m 1 '<release version="[^"]*"' "$metainfo" | cut -d'"' -f2)
page_version=$(zcat "$root/usr/share/man/man1/brindle.1.gz" | sed -n 's/^\.TH .*"Brindle \([^"]*\)".*/\1/p')
for found in "changelog $changelog_version" "metainfo release $release_version" "manual page $page_version"; do
  [ "${found##* }" = "$version" ] || fail "the package is version $version, the ${found% *} says ${found##* }"
done

# lintian, as a distribution runs it on a package: neither errors nor warnings.
lintian --fail-on error,warning --display-info --tag-display-limit 0 "$deb" >"$E2E_TMP/lintian.log" 2>&1 || {
  cat "$E2E_TMP/lintian.log"; fail "lintian found errors or warnings in $(basename "$deb")"; }
sed 's/^/lintian: /' "$E2E_TMP/lintian.log"

# AppStream: the metadata and the desktop entry it launches, as installed.
appstreamcli validate-tree --no-net "$root" >"$E2E_TMP/appstream.log" 2>&1 || {
  cat "$E2E_TMP/appstream.log"; fail "appstreamcli finds fault with the installed metadata"; }

# A desktop set-up of its own: the unpacked package's entries, a configuration and
# home that start empty, no desktop environment (xdg-open then reads the files).
xdg=$E2E_TMP/xdg
mkdir -p "$xdg/data" "$xdg/config" "$xdg/config-dirs" "$xdg/home"
desktop_env=(-u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID
  -u XDG_MENU_PREFIX -u BROWSER HOME="$xdg/home" XDG_DATA_HOME="$xdg/data" XDG_DATA_DIRS="$root/usr/share"
  XDG_CONFIG_HOME="$xdg/config" XDG_CONFIG_DIRS="$xdg/config-dirs" PATH="$root/usr/bin:$PATH")
# What the package's installation does (desktop-file-utils' trigger): the entry's
# MimeType line makes Brindle the handler of telnet links.
update-desktop-database "$root/usr/share/applications"
handler=$(env "${desktop_env[@]}" xdg-mime query default x-scheme-handler/telnet)
[ "$handler" = brindle.desktop ] || fail "the registered entries name \"$handler\" as the telnet handler"
# And as a person chooses it.
env "${desktop_env[@]}" xdg-mime default brindle.desktop x-scheme-handler/telnet
grep -qx 'x-scheme-handler/telnet=brindle.desktop;\?' "$xdg/config/mimeapps.list" ||
  fail "xdg-mime wrote no default: $(cat "$xdg/config/mimeapps.list")"

start_xvfb
start_peer busybox
secret=Pw-$RANDOM$RANDOM
screen=$E2E_TMP/screen.txt
start_brindle "${desktop_env[@]}" BRINDLE_SCREEN_DUMP="$screen" \
  xdg-open "telnet://guest:$secret@127.0.0.1:$PEER_PORT/"
pid=$(xdotool getwindowpid "$BRINDLE_WIN")
[ "$(readlink -f "/proc/$pid/exe")" = "$(readlink -f "$root/usr/libexec/brindle/brindle")" ] ||
  fail "xdg-open started $(readlink -f "/proc/$pid/exe"), not the packaged program"
wait_until 10 grep -qx '\[Mode\] Connected' "$screen" || { cat "$screen"; fail "the link did not connect"; }
grep -qx '\[Rip\] 127.0.0.1' "$screen" || { cat "$screen"; fail "connected elsewhere than the link's host"; }
wait_until 10 bash -c "head -n 25 '$screen' | grep -q '[^ ]'" || { cat "$screen"; fail "no prompt"; }
xdotool windowfocus --sync "$BRINDLE_WIN"
xdotool type --delay 20 'echo $((6*7))'
xdotool key Return
wait_until 10 grep -q '^42 *$' "$screen" || { cat "$screen"; fail "the shell behind the link did not answer"; }

# The password is nowhere: not in the program's command line, its window's
# properties, what it shows or prints, nor in any file the session could write.
! tr '\0' ' ' <"/proc/$pid/cmdline" | grep -qF "$secret" || fail "the password is in the program's command line"
! xprop -id "$BRINDLE_WIN" | grep -qF "$secret" || fail "the password is in the window's properties"
exit_brindle
! grep -rqF "$secret" "$E2E_TMP" || fail "the password was written to $(grep -rlF "$secret" "$E2E_TMP")"
echo "ok"
