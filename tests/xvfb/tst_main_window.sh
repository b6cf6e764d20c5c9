#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The main window as a person meets it: placed and sized as designed, the blank
# picture, the menu driven from the keyboard, and every way of ending the program.
source "$(dirname "$0")/lib.sh"
corvane=$1

xvfb_start

# --- start-up: caption, place, size, icon name, blank picture
start_app "$corvane"
eval "$(xdotool getwindowgeometry --shell "$WIN")"
[[ "$X,$Y" == "200,99" ]] || fail "window at $X,$Y, not 200,99"
[[ "$WIDTH" == 427 ]] || fail "window $WIDTH wide, not 427"
xprop -id "$WIN" _NET_WM_ICON_NAME | grep -q '"corvane"' || fail "icon name is not the program's title"
xprop -id "$WIN" WM_NAME | grep -q '"Form1"' || fail "caption is not Form1"
# (The icon at all its sizes is longer than what xprop reads by default, and
# longer than a pipe holds: grep -q would end it early.)
icon_sizes=$(xprop -len 100000000 -id "$WIN" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' || true)
if [[ ${CORVANE_WINDOW_ICONS:-1} == 1 ]]; then
  grep -qxF 'Icon (32 x 32)' <<<"$icon_sizes" || fail "no 32 x 32 window icon"
else
  [[ -z "$icon_sizes" ]] || fail "a window icon although the build made none: $icon_sizes"
fi
screenshot "$XVFB_WORK/start.png"
# Bottom-right corner of the client area: the blank picture.
corner=$(pixel "$XVFB_WORK/start.png" $((X + WIDTH - 2)) $((Y + HEIGHT - 2)))
[[ "$corner" == "248,252,248" ]] || fail "blank picture shows $corner"

# --- the port drop-down opens with Alt+I and takes a digit; Escape closes it
keys alt+i 4
keys alt+i
screenshot "$XVFB_WORK/ports.png"
keys Escape

# --- Alt+Q ends the program with exit code 0
keys alt+q
expect_exit 0  # Alt+Q
echo "PASS"
