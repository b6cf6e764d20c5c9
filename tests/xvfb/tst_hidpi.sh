#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window on a scaled screen: at QT_SCALE_FACTOR 1.5 and 2, and with the
# screen's own factor from QT_SCREEN_SCALE_FACTORS, the picture is the screen
# stretched nearest-neighbour over the client area's device pixels, in its
# four grays and nothing between them; the window's icon is the rendering of
# each size, never one size scaled.
# With fit:FACTOR, "Fit window to scale" at 3x under openbox alone, which
# honours the window's resize increments: the picture 393 x 192 screen pixels.
# Usage: tst_hidpi.sh CORVANE CORVANE-SIM ICON-DIR FACTOR|screen:FACTOR|fit:FACTOR
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_lib.sh"
corvane=$1 sim=$2 icons=$3 mode=$4

# choose_scale N, then fit_window: the picture's menu, by its keys.
choose_scale() {
  focus_window "$WIN"
  keys Menu
  wait_until 10 "the picture's menu" popup_count 1
  keys s
  wait_until 10 "the scale submenu" popup_count 2
  keys "$1"
  wait_until 10 "the menus to close" popup_count 0
}
fit_window() {
  keys Menu
  wait_until 10 "the picture's menu" popup_count 1
  keys f
}

if [[ "$mode" == fit:* ]]; then
  XVFB_SCREEN=2048x1536x24 xvfb_start wm
  export QT_SCALE_FACTOR=${mode#fit:}
  "$sim" --pattern sample --write-file "$XVFB_WORK/sample.grb"
  start_app "$corvane" "$XVFB_WORK/sample.grb"
  choose_scale 3
  fit_window
  wait_until 10 "the window to fit 3×" bash -c "xwininfo -id $WIN | grep -qx '  Width: 393'"
  wait_until 10 "the fitted window's picture" shows_screen "$XVFB_WORK/fit.png" sample
  [[ "$(identify -format '%wx%h' "$XVFB_WORK/shown.png")" == 393x192 ]] \
    || fail "fitted at 3× at $QT_SCALE_FACTOR, the picture is $(identify -format '%wx%h' "$XVFB_WORK/shown.png") screen pixels"
  kill "$APP_PID"
  echo "PASS"
  exit 0
fi

XVFB_SCREEN=2048x1536x24 xvfb_start
case "$mode" in
  screen:*) export QT_SCREEN_SCALE_FACTORS=${mode#screen:} ;;
  *) export QT_SCALE_FACTOR=$mode ;;
esac
"$sim" --pattern sample --write-file "$XVFB_WORK/sample.grb"
start_app "$corvane" "$XVFB_WORK/sample.grb"
eval "$(xdotool getwindowgeometry --shell "$WIN")"
(( WIDTH > 427 )) || fail "the window is not scaled: $WIDTH pixels wide"
# Qt sizes a window in its own pixels: at 150 % a window of 641 screen pixels
# is 427.33 of Qt's, and Qt paints none of its widgets over the last third.
# Sized as a person would to 428 x 276 of Qt's pixels, whole at each factor here.
factor=${mode#screen:}
xdotool windowsize --sync "$WIN" "$(awk -v f="$factor" 'BEGIN {print 428 * f}')" "$(awk -v f="$factor" 'BEGIN {print 276 * f}')"
wait_until 10 "the screen stretched nearest-neighbour" shows_screen "$XVFB_WORK/screen.png" sample
eval "$(xdotool getwindowgeometry --shell "$WIN")"
note "at $mode the client area is $WIDTH x $HEIGHT screen pixels"
# (picture_matches leaves the picture it found in shown.png.)
colours=$(convert "$XVFB_WORK/shown.png" -format %c histogram:info:- | grep -oE '#[0-9A-F]{6}' | sort | tr '\n' ' ')
[[ "$colours" == "#000000 #505050 #787878 #FFFFFF " ]] || fail "the picture holds the colours $colours"

# "Fit window to scale" counts screen pixels: at 3× (150 %) or 4× (200 %), a
# picture of 131 x 64 times the scale, each of its pixels a square of the display's.
fit=
case "$mode" in 1.5) fit=3 ;; 2) fit=4 ;; esac
if [[ -n "$fit" ]]; then
  choose_scale "$fit"
  fit_window
  wait_until 10 "the window to fit $fit×" bash -c "xdotool getwindowgeometry --shell $WIN | grep -qx WIDTH=$((131 * fit))"
  wait_until 10 "the fitted window's picture" shows_screen "$XVFB_WORK/fit.png" sample
  [[ "$(identify -format '%wx%h' "$XVFB_WORK/shown.png")" == "$((131 * fit))x$((64 * fit))" ]] \
    || fail "fitted at $fit×, the picture is $(identify -format '%wx%h' "$XVFB_WORK/shown.png") screen pixels"
fi

# Each icon the window gives the window system is one of the renderings, as
# drawn: none resampled to a size of the factor's (33 x 33 for 22 x 22 at 150 %).
xprop -len 100000000 -notype -id "$WIN" 32c _NET_WM_ICON | sed 's/^[^=]*=//' | tr -d ' ' | tr ',' '\n' >"$XVFB_WORK/wm_icon"
sizes=$(awk '{v[NR] = $1} END {for (i = 1; i < NR; i += 2 + v[i] * v[i + 1]) print v[i] "x" v[i + 1]}' "$XVFB_WORK/wm_icon" | sort -un)
note "window icons: $(tr '\n' ' ' <<<"$sizes")"
[[ -n "$sizes" ]] || fail "the window has no icon"
for size in $sizes; do
  side=${size%x*}
  [[ -f "$icons/corvane-$side.png" ]] || fail "a $size window icon, which is no rendering's size"
  window_icon_matches "$XVFB_WORK/wm_icon" "$side" "$icons/corvane-$side.png" || fail "the $size window icon is not its rendering"
done
kill "$APP_PID"
echo "PASS"
