#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The History's screens dragged with the mouse, in the real program: the first
# of two conversions dropped after the second comes second (Home and Return
# then show the other, checked on a screenshot); Ctrl+Z puts it back; a drag
# that ends outside the list moves nothing.
source "$(dirname "$0")/lib.sh"
corvane=$(realpath "$1")
sim=$(realpath "$2")
source "$(dirname "$0")/capture_lib.sh"

XVFB_SCREEN=1280x1024x24 xvfb_start wm
files="$XVFB_WORK/files"
mkdir -p "$files" "$XVFB_WORK/start"
"$sim" --pattern checker --write-file "$files/CHECKER.GRB"
"$sim" --pattern random --seed 4 --write-file "$files/RANDOM.GRB"

# drag X1 Y1 X2 Y2: the left button pressed at one place of the screen, moved
# in steps and let go at the other.
drag() {
  xdotool mousemove "$1" "$2" mousedown 1
  local step
  for step in 1 2 3 4 5 6 7 8; do
    xdotool mousemove $(($1 + ($3 - $1) * step / 8)) $(($2 + ($4 - $2) * step / 8))
    sleep 0.1
  done
  sleep 0.3
  xdotool mouseup 1
  sleep 0.5
}

cd "$XVFB_WORK/start"
start_app "$corvane"
convert_file alt+o "$files/CHECKER.GRB"
convert_file alt+v "$files/RANDOM.GRB"
shows random --seed 4 || fail "the last conversion is not shown"

focus_window "$WIN"
context h
wait_until 20 "the History window" find_window "$APP_PID" '^History$'
HISTORY=$(find_window "$APP_PID" '^History$')
xdotool windowmove "$HISTORY" 400 560
sleep 0.5
focus_window "$HISTORY"
# The thumbnails' middles, the first at the list's top left, one cell apart.
eval "$(xdotool getwindowgeometry --shell "$HISTORY")"
first_x=$((X + 90)) thumb_y=$((Y + 60)) cell=155

# --- the first dropped on the right half of the second: it comes second
keys Home
drag "$first_x" "$thumb_y" $((first_x + cell + 50)) "$thumb_y"
focus_window "$HISTORY"
keys Home Return
shows random --seed 4 || fail "after the drop, the first screen is not the second conversion"
keys End Return
shows checker || fail "after the drop, the last screen is not the first conversion"

# --- Ctrl+Z takes the move back
keys ctrl+z Home Return
shows checker || fail "Ctrl+Z did not put the first conversion back first"

# --- dragged out of the list, onto the empty desktop: nothing moves
keys Home
drag "$first_x" "$thumb_y" 1100 200
focus_window "$HISTORY"
keys Home Return
shows checker || fail "a drag out of the list moved a screen"
keys End Return
shows random --seed 4 || fail "a drag out of the list moved a screen"

focus_window "$WIN"
keys ctrl+q
expect_exit 0
