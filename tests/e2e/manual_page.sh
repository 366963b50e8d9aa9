#!/usr/bin/env bash
# The manual page renders without a warning (lintian's own check), and its OPTIONS
# list holds exactly the options `brindle --help` lists, with the same argument
# names: an option added to one and not the other fails here.
set -euo pipefail
brindle=$1
page=$2
source "$(dirname "$0")/lib.sh"

warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
  man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) || fail "man could not render $page: $warnings"
[ -z "$warnings" ] || fail "man warns about $page: $warnings"

env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$brindle" --help >"$E2E_TMP/help" ||
  fail "brindle --help failed"

# Both lists, one option line each ("-h, --help", "--log FILE"), sorted.
python3 - "$E2E_TMP/help" "$page" "$E2E_TMP" <<'EOF'
import re, shlex, sys

help_file, page, out = sys.argv[1:]

# --help: an option line is indented by two spaces and starts with a dash; the
# description follows after two or more spaces.
help_options = set()
for line in open(help_file, encoding="utf-8"):
    m = re.match(r"^  (-\S.*?)(?:\s{2,}|$)", line.rstrip("\n"))
    if m:
        help_options.add(m.group(1))

# The page: in the OPTIONS section, the line after each .TP is the option line.
# Font macros and escapes are taken off, so that `.BR \-h ", " \-\-help`,
# `\fB\-\-log\fR \fIFILE\fR` and `.BI \-\-log " FILE"` all read as plain text.
def plain(line):
    if line.startswith("."):
        macro, _, rest = line[1:].partition(" ")
        words = shlex.split(rest.replace("\\", "\\\\"))
        line = (" " if macro in ("B", "I", "SM", "SB") else "").join(words)
    line = re.sub(r"\\f(\[[^]]*\]|\(..|.)", "", line)
    line = line.replace("\\-", "-").replace("\\ ", " ").replace("\\~", " ")
    line = re.sub(r"\\[&%c]", "", line)
    return " ".join(line.split())

page_options = set()
section = None
tag_next = False
for line in open(page, encoding="utf-8"):
    line = line.rstrip("\n")
    if line.startswith('.\\"'):
        continue
    if line.startswith(".SH"):
        section = plain(line[3:].strip().strip('"'))
        continue
    if section != "OPTIONS":
        continue
    if line.split(" ")[0] == ".TP":
        tag_next = True
        continue
    if tag_next:
        tag_next = False
        tag = plain(line)
        if tag.startswith("-"):
            page_options.add(tag)

for name, options in (("help", help_options), ("page", page_options)):
    with open(f"{out}/{name}-options", "w") as f:
        f.writelines(o + "\n" for o in sorted(options))
EOF

help_list=$(cat "$E2E_TMP/help-options")
page_list=$(cat "$E2E_TMP/page-options")
# Both readers must find the options that have always been there, or they read nothing.
for option in "-h, --help" --version; do
  grep -qxF -- "$option" <<<"$help_list" || fail "no \"$option\" read from brindle --help:"$'\n'"$(cat "$E2E_TMP/help")"
  grep -qxF -- "$option" <<<"$page_list" || fail "no \"$option\" read from the OPTIONS of $page"
done
if [ "$help_list" != "$page_list" ]; then
  fail "the options of brindle --help and of $page differ (< --help, > page):"$'\n'"$(diff <(echo "$help_list") <(echo "$page_list") | grep '^[<>]')"
fi
echo "$help_list" | tr '\n' ' '; echo
echo "ok"
