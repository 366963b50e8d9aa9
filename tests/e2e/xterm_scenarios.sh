# Real programs in a terminal that claims to be xterm, as a person uses them: the
# scenarios that xterm_programs.sh runs in Brindle's xterm emulation and xterm_peer.sh
# runs in xterm itself, for screenshots side by side. Source lib.sh first, then this.
#
# The terminal side provides:
#   screen_rows    prints what the screen shows, one line per row, blanks as spaces
#   focus_terminal gives the terminal the keyboard
# and everything here types with xdotool and waits on screen_rows. Every step waits
# for text on the screen with a generous bound; nothing decides by time.

XTERM_SCENARIOS=(prompt vim less htop mc dialog tmux)

# Starts inetutils telnetd on 127.0.0.1 with bash as the login program: no rc files,
# the prompt "$ ", HOME a fresh folder holding a 200-line file and quiet program
# settings, UTF-8. Sets PEER_PORT and HOST_HOME.
start_program_host() {
  command -v socat >/dev/null || fail "socat is not installed (tools/deps.sh test installs it)"
  local root telnetd login
  root=$("$(dirname "${BASH_SOURCE[0]}")/../../tools/deps.sh" peer inetutils-telnetd) ||
    fail "could not unpack inetutils-telnetd"
  telnetd="$root/usr/sbin/telnetd"
  [ -x "$telnetd" ] || fail "no telnetd in $root"
  HOST_HOME=$E2E_TMP/home
  mkdir -p "$HOST_HOME/.config/mc"
  seq -f 'line %g' 1 200 >"$HOST_HOME/f.txt"
  # mc: no question at F10, no subshell to wait for.
  printf '[Midnight-Commander]\nconfirm_exit=false\nuse_subshell=false\n' \
    >"$HOST_HOME/.config/mc/ini"
  # tmux does not hand the prompt to its shells.
  printf '%s\n' "set -g default-command \"env PS1='\$ ' bash --norc\"" >"$HOST_HOME/tmux.conf"
  # telnetd runs one program with no arguments; this one sets the scene for bash.
  login=$E2E_TMP/login.sh
  cat >"$login" <<EOF
#!/bin/sh
export HOME='$HOST_HOME' PS1='\$ ' LANG=C.UTF-8 SHELL=/bin/bash TMUX_TMPDIR='$HOST_HOME'
unset LC_ALL LESS MANPAGER PAGER
cd "\$HOME" && exec /bin/bash --norc
EOF
  chmod +x "$login"
  case "$telnetd$login" in *[[:space:],:\'\"!]*)
    fail "socat cannot run a server from '$telnetd' or '$login'" \
      "(set BRINDLE_PEER_CACHE or TMPDIR)" ;;
  esac
  PEER_PORT=$(free_port)
  # As start-peer.sh: socat accepts, telnetd serves the connection on its standard
  # input and output; -h no banner, -E the program instead of login.
  socat "TCP-LISTEN:$PEER_PORT,bind=127.0.0.1,reuseaddr,fork" \
    "EXEC:env --default-signal=PIPE $telnetd -h -E $login,nofork" >"$E2E_TMP/host.log" 2>&1 &
  track_pid $!
  wait_until 10 bash -c "exec 3<>/dev/tcp/127.0.0.1/$PEER_PORT" ||
    fail "the telnet server did not start"
}

# --- reading the screen ---

shows() { screen_rows | grep -qE -- "$1"; }
# The number of rows matching a pattern.
rows_matching() { screen_rows | grep -cE -- "$1" || true; }
row() { screen_rows | sed -n "$(($1 + 1))p"; }
last_row() { screen_rows | tail -n 1; }
# Whether row N matches a pattern; whether COUNT rows match one (at least COUNT, with +).
row_is() { [[ "$(row "$1")" =~ $2 ]]; }
count_is() { [ "$(rows_matching "$1")" -eq "$2" ]; }
count_at_least() { [ "$(rows_matching "$1")" -ge "$2" ]; }
# Waits for a pattern on the screen; fails with the screen and a reason if it never shows.
expect() {
  local pattern=$1 why=$2
  wait_until "${WAIT_SECONDS:-60}" shows "$pattern" || _fail_showing "$why (waited for /$pattern/)"
}
expect_that() {
  local why=$1; shift
  wait_until "${WAIT_SECONDS:-60}" "$@" || _fail_showing "$why"
}
_fail_showing() {
  echo "The screen:" >&2
  screen_rows | sed 's/^/  |/' >&2
  fail "$SCENARIO: $1"
}

# --- typing ---

type_text() { focus_terminal; xdotool type --delay 30 -- "$1"; }
type_line() { type_text "$1"; xdotool key Return; }
press() { focus_terminal; xdotool key --delay 60 "$@"; }

# --- screenshots ---

# BRINDLE_SCREENSHOT=DIR keeps DIR/SIDE-SCENARIO-STEP.png for each scenario.
shot() {
  [ -n "${BRINDLE_SCREENSHOT:-}" ] || return 0
  mkdir -p "$BRINDLE_SCREENSHOT"
  screenshot "$BRINDLE_SCREENSHOT/$TERMINAL_SIDE-$SCENARIO-$1.png"
}

# --- the shell ---

prompt_last() { [ "$(last_row | sed 's/ *$//')" = '$' ]; }
# The first row with anything on it below the last row holding TEXT holds the prompt
# alone.
_prompt_below() {
  local text=$1 rows n
  rows=$(screen_rows)
  n=$(printf '%s\n' "$rows" | grep -nF -- "$text" | tail -n 1 | cut -d: -f1)
  [ -n "$n" ] &&
    [ "$(printf '%s\n' "$rows" | tail -n "+$((n + 1))" | grep -v '^ *$' | head -n 1 |
      sed 's/ *$//')" = '$' ]
}
# The program gave the screen back as it found it, the prompt below its command line
# (mc leaves an empty row between).
back_at_prompt() {
  expect_that "the screen as it was before '$1', and the prompt below it" _prompt_below "\$ $1"
}
# A clear screen with the prompt on its first row.
fresh_screen() {
  type_line clear
  expect_that "clear did not leave the prompt alone on the first row" row_is 0 '^\$ *$'
}

# --- the scenarios ---

# Tabs land at columns 0, 8 and 16; seq 1 100 scrolls, and the prompt comes on the
# last row with 78 to 100 above it, none overwritten.
scenario_prompt() {
  expect '^\$ *$' "no prompt from bash"
  fresh_screen
  type_line "printf 'a\\tb\\tc|\\n'"
  expect '^a       b       c\| *$' "printf's tabs did not stop at columns 8 and 16"
  type_line 'seq 1 100'
  expect_that "seq 1 100 did not end with the prompt on the last row" _seq_then_prompt
  local rows expected
  rows=$(screen_rows | head -n -1 | sed 's/ *$//')
  expected=$(seq $((101 - $(printf '%s\n' "$rows" | wc -l))) 100)
  [ "$rows" = "$expected" ] || _fail_showing "the rows above the prompt are not seq's last lines"
  shot seq
}

_seq_then_prompt() {
  prompt_last && [ "$(screen_rows | tail -n 2 | head -n 1 | sed 's/ *$//')" = 100 ]
}

# vim: a 200-line file, text inserted, a page forward, a split, and out again.
scenario_vim() {
  fresh_screen
  type_line 'vim -u NONE -i NONE -N f.txt'
  expect '"f.txt" 200L' "vim did not open f.txt"
  expect_that "vim did not show the file's first line on top" row_is 0 '^line 1 *$'
  press i
  type_text 'hello from xterm '
  press Escape
  expect '^hello from xterm line 1 *$' "the inserted text is not on the first row"
  press ctrl+f
  expect_that "Ctrl+F did not page forward" row_is 0 '^line 2[0-9] *$'
  shot page
  press ctrl+b
  expect '^hello from xterm line 1 *$' "Ctrl+B did not page back"
  press g g
  type_line ':split'
  expect_that ":split did not show two windows with a status line each" \
    count_is '^f\.txt \[\+\] ' 2
  [ "$(rows_matching '^hello from xterm line 1 *$')" -eq 2 ] ||
    _fail_showing "the split does not show the first line in both windows"
  shot split
  type_line ':q!'
  expect_that ":q! did not close the split" count_is '^f\.txt \[\+\] ' 0
  type_line ':q!'
  back_at_prompt 'vim -u NONE -i NONE -N f.txt'
}

# less: a page forward with Space, back with b, out with q.
scenario_less() {
  fresh_screen
  type_line 'less f.txt'
  expect_that "less did not show the file from its first line" row_is 0 '^line 1 *$'
  expect '^f\.txt' "less did not show its prompt"
  local page
  page=$(($(screen_rows | wc -l) - 1))
  press space
  expect_that "Space did not move a page forward" row_is 0 "^line $((page + 1)) *\$"
  shot forward
  press b
  expect_that "b did not move back to the first line" row_is 0 '^line 1 *$'
  press q
  back_at_prompt 'less f.txt'
}

# htop: its header and function keys drawn, F10 quits.
scenario_htop() {
  fresh_screen
  type_line 'htop'
  expect 'PID +USER' "htop did not draw its process list"
  expect 'F10Quit' "htop did not draw its function keys"
  shot running
  press F10
  back_at_prompt 'htop'
}

_two_boxes() { count_at_least '┌.*┐.*┌.*┐' 1 && count_at_least '└.*┘.*└.*┘' 1; }

# mc: both panels in boxes, the function keys, F10 quits.
scenario_mc() {
  fresh_screen
  type_line 'mc'
  expect '10Quit' "mc did not draw its function keys"
  expect_that "mc did not draw two panels' boxes" _two_boxes
  expect 'f\.txt' "mc's panel does not list f.txt"
  shot panels
  press F10
  back_at_prompt 'mc'
}

# dialog: a message box, Enter closes it.
scenario_dialog() {
  fresh_screen
  type_line "dialog --msgbox 'Hello from dialog' 8 40"
  expect 'Hello from dialog' "dialog did not show its message"
  expect '< *OK *>' "dialog did not show its OK button"
  expect_that "dialog did not draw its box" count_at_least '┌─+┐' 1
  shot msgbox
  press Return
  # dialog leaves its last picture on the screen (it keeps no alternate screen), the
  # prompt at the top left.
  expect '^\$ *$' "dialog did not end with the prompt"
  type_line 'echo after-$((6*7))'
  expect '^after-42 *$' "the shell did not take a command after dialog"
}

# tmux: a session, a split with Ctrl+B %, both shells ended with exit.
scenario_tmux() {
  fresh_screen
  type_line 'tmux -f tmux.conf new-session'
  expect '\[0\] 0:bash\*' "tmux did not draw its status line"
  expect_that "no prompt inside tmux" row_is 0 '^\$ *$'
  press ctrl+b percent
  expect_that "Ctrl+B % did not split the window" count_is '^\$ *│\$ *$' 1
  type_line 'echo right-$((6*7))'
  expect '│right-42 *$' "the right pane did not run the command"
  shot split
  type_line 'exit'
  expect_that "exit did not close the right pane" count_is '│' 0
  type_line 'exit'
  expect '^\[exited\] *$' "tmux did not end"
  expect_that "no prompt after tmux" _prompt_below '[exited]'
}

# Runs the named scenarios (all when none are named) in the terminal set up by the caller.
run_scenarios() {
  local names=("$@")
  [ ${#names[@]} -gt 0 ] || names=("${XTERM_SCENARIOS[@]}")
  for SCENARIO in "${names[@]}"; do
    declare -F "scenario_$SCENARIO" >/dev/null || fail "no scenario named $SCENARIO"
    echo "scenario $SCENARIO"
    "scenario_$SCENARIO"
  done
}
