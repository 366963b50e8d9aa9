#!/usr/bin/env bash
# The real program's arguments: a wrong list prints the reason and the usage line on
# standard error and ends with status 2; --help and --version print on standard output
# and end with 0. Both with no display (the arguments are read before Qt starts) and
# with one (read again once Qt has taken its own options).
set -euo pipefail
brindle=$1
version=$2  # project()'s in CMakeLists.txt
source "$(dirname "$0")/lib.sh"
export XDG_RUNTIME_DIR="$E2E_TMP/runtime"
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
usage='Usage: brindle [OPTION]... [HOST [PORT] | telnet://HOST[:PORT]]'
out=$E2E_TMP/out
err=$E2E_TMP/err

run() {
  if [ "$display" = none ]; then
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$brindle" "$@" >"$out" 2>"$err"
  else
    QT_QPA_PLATFORM=offscreen timeout 20 "$brindle" "$@" >"$out" 2>"$err"
  fi
}
expect_usage() {
  local rc=0
  run "$@" || rc=$?
  [ "$rc" -eq 2 ] || fail "brindle $* ($display): status $rc, not 2"
  [ ! -s "$out" ] || fail "brindle $* ($display) wrote to standard output"
  grep -q '^brindle: ' "$err" || fail "brindle $* ($display) gave no reason: $(cat "$err")"
  [ "$(tail -n 1 "$err")" = "$usage" ] || fail "brindle $* ($display): no usage line: $(cat "$err")"
}

for display in none offscreen; do
  expect_usage host 0
  expect_usage host 65536
  expect_usage host 23x
  expect_usage host 23 extra
  expect_usage ""
  expect_usage -x
  expect_usage --port 23 host
  expect_usage --log
  expect_usage --log-raw host
  expect_usage --keepalive 0 host
  expect_usage --history
  expect_usage --history -1 host
  # Bad links, as a browser would pass them: the reason never repeats the password.
  for link in telnet://guest:secret@ telnet://guest:secret@host:65536/ \
      telnet://guest:secret@host/path telnet://guest:secret ssh://guest:secret@host \
      telnet://guest:secret@h%00x 'telnet://secret host' telnet://secret%2Fx telnet://secret%3A23 \
      telnet://secret%zz; do
    expect_usage "$link"
    ! grep -q secret "$err" || fail "brindle $link ($display) repeated the password: $(cat "$err")"
  done

  run --help || fail "brindle --help ($display): status $?"
  [ "$(head -n 1 "$out")" = "$usage" ] || fail "brindle --help ($display): $(cat "$out")"
  run --version || fail "brindle --version ($display): status $?"
  [ "$(cat "$out")" = "Brindle $version" ] || fail "brindle --version ($display): $(cat "$out")"
done

# A log that cannot be opened stops the program before its window opens, with the
# system's reason; it is not a mistake in the arguments, so no usage line follows.
display=offscreen
rc=0
run --log /nonexistent/x host || rc=$?
[ "$rc" -eq 2 ] || fail "brindle --log /nonexistent/x: status $rc, not 2"
[ "$(cat "$err")" = 'brindle: cannot log the session to /nonexistent/x: No such file or directory' ] ||
  fail "brindle --log /nonexistent/x: $(cat "$err")"

# Only a regular file is a log, and a link to one is never followed: a link planted
# in a shared folder, a FIFO, a device are refused the same way, and what a link
# names is left as it was.
victim=$E2E_TMP/victim
echo "the victim's own" >"$victim"
ln -s "$victim" "$E2E_TMP/link.log"
ln -s "$E2E_TMP/created-through-link" "$E2E_TMP/dangling.log"
mkfifo "$E2E_TMP/fifo.log"
for refused in "$E2E_TMP/link.log:Is a symbolic link; name the file it points to" \
    "$E2E_TMP/dangling.log:Is a symbolic link; name the file it points to" \
    "$E2E_TMP/fifo.log:Is a FIFO, not a regular file" "/dev/null:Is a device, not a regular file"; do
  file=${refused%%:*}
  rc=0
  run --log "$file" host || rc=$?
  [ "$rc" -eq 2 ] || fail "brindle --log $file: status $rc, not 2"
  [ "$(cat "$err")" = "brindle: cannot log the session to $file: ${refused#*:}" ] ||
    fail "brindle --log $file: $(cat "$err")"
done
[ "$(cat "$victim")" = "the victim's own" ] || fail "the file behind the link was written: $(cat "$victim")"
[ ! -e "$E2E_TMP/created-through-link" ] || fail "a dangling link made the file it names"

# What an argument carried is shown, never obeyed: its control characters come escaped,
# so a wrong argument cannot retitle or clear the terminal the program was started from.
for display in none offscreen; do
  expect_usage --charset $'\e]0;PWNED\a\e[2J' host
  grep -qF 'brindle: unknown character set "\x1b]0;PWNED\x07\x1b[2J"' "$err" ||
    fail "--charset ($display): $(cat -A "$err")"
  ! grep -q $'[\x01-\x09\x0b-\x1f\x7f]' "$err" || fail "--charset ($display) echoed a control character"
done
display=offscreen
run --log $'/nonexistent/\e[2J\xc2\x9b31m' host || true
[ "$(cat "$err")" = 'brindle: cannot log the session to /nonexistent/\x1b[2J\x9b31m: No such file or directory' ] ||
  fail "--log with control characters: $(cat -A "$err")"

# Qt's own options are Qt's: with a display they are taken out before ours are read.
display=offscreen
expect_usage -reverse host 0
grep -q 'is not a port' "$err" || fail "brindle took Qt's -reverse for its own: $(cat "$err")"
echo "ok"
