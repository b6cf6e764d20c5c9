#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window ended from outside while a capture waits: by SIGTERM, SIGHUP or
# SIGINT it ends as Quit ends it (the capture stops, the lock file of its port
# and the drag folder go) and exits with 128 + the signal's number; when the
# display goes away, the same clean-up and exit status 1.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_lib.sh"
corvane=$1
sim=$2

xvfb_start
# On a failure, what the program said.
trap 'status=$?; ((status == 0)) || cat "$XVFB_WORK/app.log" >&2; xvfb_cleanup' EXIT
ports="$XDG_CONFIG_HOME/corvane/ports"
mkdir -p "$ports"
# The drag folder is made under $TMPDIR: a folder of the test's own, to be looked at.
export TMPDIR="$XVFB_WORK/tmp"
mkdir -p "$TMPDIR"
drag_folders() { find "$TMPDIR" -maxdepth 1 -name 'corvane-drag-*' | wc -l; }

# waiting_capture: the program started, a picture dragged out (so that its
# drag folder is made), and IOGray waiting on Com2 for a screen that never
# comes; sets $pty.
waiting_capture() {
  start_sim com2 --pty --link "$ports/com2" --records 0
  pty=$(cat "$XVFB_WORK/com2.path")
  # Signals that the test's caller ignores would stay ignored: set them back first.
  start_app env --default-signal "$corvane"
  [[ $(drag_folders) == 0 ]] || fail "a drag folder made at start"
  eval "$(xdotool getwindowgeometry --shell "$WIN")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) mousedown 1
  xdotool mousemove_relative 30 30 sleep 0.2 mousemove_relative 10 10 sleep 0.2 mouseup 1
  wait_until 10 "the drag folder" bash -c "(( \$(find '$TMPDIR' -maxdepth 1 -name 'corvane-drag-*' | wc -l) == 1 ))"
  xdotool windowactivate --sync "$WIN" 2>/dev/null || true
  keys alt+g
  wait_until 20 "Com2 open for the capture" holds_port "$APP_PID" "$pty"
  [[ -e $(lock_of "$pty") ]] || note "no lock file for $pty: /var/lock is not writable here"
}
# cleaned_up: no lock file, no drag folder.
cleaned_up() {
  [[ ! -e $(lock_of "$pty") ]] || fail "the lock file $(lock_of "$pty") was left"
  [[ $(drag_folders) == 0 ]] || fail "the drag folder was left: $(ls "$TMPDIR")"
  kill "$com2_pid" 2>/dev/null || true
}

for signal in TERM HUP INT; do
  waiting_capture
  kill -"$signal" "$APP_PID"
  expect_exit $((128 + $(kill -l "$signal")))
  cleaned_up
  note "SIG$signal: ended as Quit ends it"
done

# The display lost: Qt ends the program with exit(1), which destroys no
# window; the lock file and the drag folder still go.
waiting_capture
kill "${XVFB_PIDS[0]}"
expect_exit 1
cleaned_up
grep -q "X11 connection broke" "$XVFB_WORK/app.log" || fail "not the lost display: $(cat "$XVFB_WORK/app.log")"
echo PASS
