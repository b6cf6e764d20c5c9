#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# With a window manager: the close box's paths (Alt+F4, a close request) end the
# program with 0, and the iconified window is labelled with the program's title.
source "$(dirname "$0")/lib.sh"
corvane=$1

xvfb_start wm

start_app "$corvane"
# An iconify request sent before openbox has taken the window on is lost, and
# the window manager sets WM_STATE after the unmap that --sync waits for: ask
# again until the state says Iconic.
iconified() {
  xprop -id "$WIN" WM_STATE | grep -q 'Iconic' && return 0
  xdotool windowminimize "$WIN"
  return 1
}
wait_until 20 "openbox to frame the window" bash -c "xprop -id $WIN _NET_FRAME_EXTENTS | grep -q ="
wait_until 20 "the window to be iconified" iconified
xprop -id "$WIN" WM_ICON_NAME _NET_WM_ICON_NAME | grep -q '"corvane"' || fail "icon not labelled corvane"
xprop -id "$WIN" WM_ICON_NAME _NET_WM_ICON_NAME | grep -q 'Form1' && fail "icon labelled with the caption"
xdotool windowactivate --sync "$WIN"

# Maximised, the blank picture still fills the whole client area up to its corners.
wmctrl -i -r "$WIN" -b add,maximized_vert,maximized_horz
wait_until 15 "the window to be maximised" bash -c "xprop -id $WIN _NET_WM_STATE | grep -q MAXIMIZED_HORZ"
# Then openbox resizes it, and the program paints the larger picture.
maximised_painted() {
  eval "$(xdotool getwindowgeometry --shell "$WIN")"
  ((WIDTH > 900)) || return 1
  screenshot "$XVFB_WORK/maximised.png"
  [[ "$(pixel "$XVFB_WORK/maximised.png" $((X + WIDTH - 2)) $((Y + HEIGHT - 2)))" == "248,252,248" ]]
}
wait_until 15 "the maximised window to be painted" maximised_painted
eval "$(xdotool getwindowgeometry --shell "$WIN")"
((WIDTH > 900)) || fail "maximised window only $WIDTH wide"
screenshot "$XVFB_WORK/maximised.png"
for corner in "$((X + 1)) $((Y + HEIGHT - 2))" "$((X + WIDTH - 2)) $((Y + HEIGHT - 2))"; do
  colour=$(pixel "$XVFB_WORK/maximised.png" $corner)
  [[ "$colour" == "248,252,248" ]] || fail "maximised picture shows $colour at $corner"
done
wmctrl -i -r "$WIN" -b remove,maximized_vert,maximized_horz
keys alt+F4
expect_exit 0  # Alt+F4

start_app "$corvane"
# The window manager's close request, as the close box and Close on the system menu send it.
wmctrl -i -c "$WIN"
expect_exit 0  # close request
echo "PASS"
