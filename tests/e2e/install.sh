#!/usr/bin/env bash
# `cmake --install` into a temporary prefix: the program, its help file, the desktop
# entry, the icon, the manual page and the AppStream metadata land where each is
# looked for, the manual page, changelog and metadata carry project()'s version, and
# the installed program, started by name as the desktop entry starts it, shows its help.
#   install.sh BUILD_FOLDER PROJECT_VERSION
set -euo pipefail
build=$1
version=$2
source "$(dirname "$0")/lib.sh"
prefix=$E2E_TMP/prefix
cmake --install "$build" --prefix "$prefix" >"$E2E_TMP/install.log" || { cat "$E2E_TMP/install.log"; fail "install failed"; }

desktop=$prefix/share/applications/brindle.desktop
[ -f "$desktop" ] || fail "no desktop entry at $desktop"
desktop-file-validate "$desktop" || fail "the desktop entry is not valid"
grep -qx 'MimeType=.*x-scheme-handler/telnet;.*' "$desktop" || fail "the desktop entry does not handle telnet links"
command=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -x "$prefix/bin/$command" ] || fail "Exec=$command is not a program in $prefix/bin"
for size in scalable/apps/"$icon".svg 48x48/apps/"$icon".png; do
  [ -s "$prefix/share/icons/hicolor/$size" ] || fail "no icon $size for Icon=$icon"
done
metainfo=$prefix/share/metainfo/org.brindle_telnet.Brindle.metainfo.xml
[ -f "$metainfo" ] || fail "no AppStream metadata at $metainfo"
appstreamcli validate --no-net "$metainfo" >"$E2E_TMP/appstream.log" 2>&1 || {
  cat "$E2E_TMP/appstream.log"; fail "appstreamcli finds fault with $metainfo"; }
grep -qF "<launchable type=\"desktop-id\">$(basename "$desktop")</launchable>" "$metainfo" ||
  fail "the AppStream metadata does not launch $(basename "$desktop")"
# man finds the page by name under the prefix.
MANPATH=$prefix/share/man man -w brindle >/dev/null 2>&1 || fail "man finds no brindle page in $prefix/share/man"
[ -s "$prefix/share/doc/brindle/copyright" ] || fail "no copyright file in $prefix/share/doc/brindle"

# The version is written once, in project(); these are written by hand, so a bump
# that misses one fails here.
page_version=$(zcat "$prefix/share/man/man1/brindle.1.gz" |
  sed -n 's/^\.TH .*"Brindle \([^"]*\)".*/\1/p')
changelog_version=$(zcat "$prefix/share/doc/brindle/changelog.gz" |
  sed -n '1s/^brindle (\([^)]*\)).*/\1/p')
release_version=$(grep -o -m 1 '<release version="[^"]*"' "$metainfo" | cut -d'"' -f2 || true)
for found in "manual page header $page_version" "changelog $changelog_version" \
    "metainfo's latest release $release_version"; do
  [ "${found##* }" = "$version" ] ||
    fail "the project is version $version, the ${found% *} says ${found##* }"
done

# The help command looks in the folder of the program itself, behind any link.
program=$(readlink -f "$prefix/bin/$command")
[ -s "$(dirname "$program")/help.hlp" ] || fail "no help.hlp beside $program"

start_xvfb
start_brindle PATH="$prefix/bin:$PATH" "$command"
main=$BRINDLE_WIN
has_icon() { xprop -id "$main" _NET_WM_ICON | grep -qF 'Icon (48 x 48)'; }
wait_until 5 has_icon || fail "the window has no 48 by 48 icon"
xdotool windowfocus --sync "$main"
xdotool key F1
wait_until 10 xdotool search --name '^Brindle Help$' || {
  xdotool search --name '^Error$' >/dev/null && fail "F1 found no help file"
  fail "F1 showed no help window"
}
exit_brindle
echo "ok"
