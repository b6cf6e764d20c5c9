#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The ports as a person sets them up, in the real program: the port entries'
# tooltips in the IOCOM drop-down, and "Set up ports…" pointing Com2 at a
# simulated calculator typed in by its path, which IOGray then captures from.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_lib.sh"
corvane=$1
sim=$2

xvfb_start
links="$XDG_CONFIG_HOME/corvane/ports"
start_sim com2 --pty --pattern sample --times 0 --flat-out
pty=$(head -1 "$XVFB_WORK/com2.path")
start_app "$corvane"

# painted PNG: the tooltip's place on the screen, cut out into PNG, shows more
# than its frame and background.
painted() {
  screenshot "$XVFB_WORK/screen.png"
  convert "$XVFB_WORK/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1"
  (($(identify -format %k "$1") > 2))
}
popup_count_is() { [[ $(popups "$APP_PID" "$WIN" | wc -l) == "$1" ]]; }
# tooltip_of N PNG: the tooltip shown on hovering Com<N> in the opened drop-down, as a picture.
tooltip_of() {
  local n=$1 png=$2 menu tip
  keys alt+i
  wait_until 10 "the IOCOM drop-down" popup_count_is 1
  menu=$(popups "$APP_PID" "$WIN")
  eval "$(xdotool getwindowgeometry --shell "$menu")"
  # Four port rows of equal height from the top of the drop-down.
  point_at $((X + 30)) $((Y + 15 + 22 * (n - 1)))
  point_at $((X + 32)) $((Y + 16 + 22 * (n - 1)))
  wait_until 10 "the tooltip of Com$n" popup_count_is 2
  tip=$(popups "$APP_PID" "$WIN" | grep -vx "$menu")
  eval "$(xdotool getwindowgeometry --shell "$tip")"
  wait_until 10 "the tooltip of Com$n to be painted" painted "$png"
  note "tooltip of Com$n: ${WIDTH}x${HEIGHT}"
  xdotool mousemove 0 0
  keys Escape Escape
  wait_until 10 "the drop-down to close" popup_count_is 0
}
same_picture() { [[ "$(compare -metric AE "$1" "$2" null: 2>&1)" == 0 ]]; }

# --- the tooltip names the state found each time the drop-down opens
tooltip_of 2 "$XVFB_WORK/default.png"
tooltip_of 2 "$XVFB_WORK/default-again.png"
same_picture "$XVFB_WORK/default.png" "$XVFB_WORK/default-again.png" || fail "one state, two tooltips"
tooltip_of 3 "$XVFB_WORK/com3.png"

# --- Set up ports…: Com2 = the simulator's device, typed in; OK
keys alt+i u
wait_until 10 "the Set up ports dialog" find_window "$APP_PID" '^Set up ports$'
wait_until 10 "the Set up ports dialog to take the keyboard" has_focus "$(find_window "$APP_PID" '^Set up ports$')"
keys alt+2
xdotool type --delay 20 "$pty"
keys Return
wait_until 10 "the dialog to close" bash -c "! xdotool search --onlyvisible --name '^Set up ports$' >/dev/null"
[[ "$(readlink "$links/com2")" == "$pty" ]] || fail "com2 link: '$(readlink "$links/com2" 2>&1)', not $pty"
for n in 1 3 4; do [[ ! -e "$links/com$n" && ! -L "$links/com$n" ]] || fail "a link for com$n"; done

# The tooltip now names the simulator's device.
tooltip_of 2 "$XVFB_WORK/linked.png"
same_picture "$XVFB_WORK/default.png" "$XVFB_WORK/linked.png" && fail "Com2's tooltip unchanged after the set-up"

# --- IOGray on Com2 captures from it
keys alt+g
wait_until 30 "fini after IOGray" caption_is fini
wait_until 10 "the IOGray picture after the set-up" shows_screen "$XVFB_WORK/gray.png" sample

keys alt+q
expect_exit 0
echo PASS
