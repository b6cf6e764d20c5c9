#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The About box as a person meets it: Alt+A opens it in the middle of the
# screen, modal, showing the picture and the OK glyph as drawn; Escape leaves
# it open, Enter closes it, and the main window is active again afterwards.
# Usage: tst_about_box.sh CORVANE plain|wm|scale2
#   wm: with openbox, for the frame, Alt+F4, Close on the window menu, the
#       close box and dragging by the title bar;
#   scale2: at Qt's scale factor 2, as on a high-density screen.
source "$(dirname "$0")/lib.sh"
corvane=$1
mode=${2:-plain}
art="$(cd "$(dirname "$0")/../../src/shell/art" && pwd)"

scale=1
case "$mode" in
  plain) xvfb_start ;;
  wm) xvfb_start wm ;;
  scale2) xvfb_start; scale=2; export QT_SCALE_FACTOR=2 ;;
  *) fail "unknown mode $mode" ;;
esac

# client_geometry ID: "X Y WIDTH HEIGHT" of a window's client area on the screen.
client_geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
                           /^ *Width:/{w=$2} /^ *Height:/{h=$2} END{print x, y, w, h}'
}

# frame_extents ID: "LEFT RIGHT TOP BOTTOM" of the window manager's frame, 0s without one.
frame_extents() {
  local extents
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ,)
  echo "${extents:-0 0 0 0}"
}

# focused_on ID: the window has the keyboard (with a window manager: is the active one).
focused_on() {
  if [[ "$mode" == wm ]]; then
    [[ "$(xdotool getactivewindow 2>/dev/null)" == "$1" ]]
  else
    [[ "$(xdotool getwindowfocus 2>/dev/null)" == "$1" ]]
  fi
}

box_at() { [[ "$(client_geometry "$BOX" | cut -d' ' -f1,2)" == "$1 $2" ]]; }
# box_follows X Y PX PY: while dragging with the pointer at PX,PY, the box is at
# X,Y. Under load, openbox sometimes leaves a step of a move it has begun
# unfollowed, the box where it was: the pointer then goes a pixel off and back,
# a fresh motion, which it follows.
box_follows() {
  box_at "$1" "$2" && return 0
  echo "the box is at $(client_geometry "$BOX" | cut -d' ' -f1,2)"
  xdotool mousemove $(($3 + 1)) "$4" mousemove "$3" "$4"
  return 1
}
about_closed() { ! find_window "$APP_PID" '^AboutCorvane$'; }

# The picture as drawn, at the scale it is shown.
convert "$art/about_picture.xpm" -crop 200x197+0+0 +repage -scale "$((100 * scale))%" "$XVFB_WORK/drawn_picture.png"
crop() { convert "$XVFB_WORK/about.png" -crop "$1x$2+$3+$4" +repage "$5"; }

# about_shown: the box is placed (framed, with a window manager) and its
# picture is on the screen where its client area is; sets BX BY BW BH.
about_shown() {
  [[ "$mode" != wm ]] || xprop -id "$BOX" _NET_FRAME_EXTENTS | grep -q = || return 1
  read -r BX BY BW BH < <(client_geometry "$BOX")
  screenshot "$XVFB_WORK/about.png"
  crop $((200 * scale)) $((197 * scale)) $((BX + 10 * scale)) $((BY + 10 * scale)) "$XVFB_WORK/shown_picture.png"
  local differ
  differ=$(compare -metric AE "$XVFB_WORK/shown_picture.png" "$XVFB_WORK/drawn_picture.png" null: 2>&1 || true)
  [[ "$differ" == 0 ]] || { note "$differ pixels of the picture differ at $BX,$BY"; return 1; }
}

# open_about: Alt+A in the main window; sets BOX and its client geometry BX BY BW BH.
open_about() {
  keys alt+a
  wait_until 20 "the About box" find_window "$APP_PID" '^AboutCorvane$'
  BOX=$(find_window "$APP_PID" '^AboutCorvane$')
  wait_until 15 "the About box to take the keyboard" focused_on "$BOX"
  wait_until 15 "the About box to be placed and painted" about_shown
}

# close_and_check HOW KEY...: closes the box that way; it goes, the program stays,
# and the main window is active again.
close_and_check() {
  local how=$1
  shift
  "$@"
  wait_until 15 "the About box to close ($how)" about_closed
  kill -0 "$APP_PID" 2>/dev/null || fail "the program ended when the About box was closed ($how)"
  wait_until 15 "the main window to be active after $how" focused_on "$WIN"
}

start_app "$corvane"

# --- first showing: modal, of its designed size, in the middle of the screen
open_about
[[ "$BW x $BH" == "$((298 * scale)) x $((243 * scale))" ]] || fail "About box is $BW x $BH"
read -r fl fr ft fb < <(frame_extents "$BOX")
outer_w=$((BW + fl + fr)) outer_h=$((BH + ft + fb))
# Halved as integers in Qt's own (scaled) pixels.
want_x=$(((1024 / scale - outer_w / scale) / 2 * scale + fl)) want_y=$(((768 / scale - outer_h / scale) / 2 * scale + ft))
[[ "$BX,$BY" == "$want_x,$want_y" ]] || fail "About box at $BX,$BY, not centred at $want_x,$want_y"
first_x=$BX first_y=$BY
xprop -id "$BOX" WM_TRANSIENT_FOR | grep -q "$(printf '0x%x' "$WIN")" || fail "About box does not belong to the main window"
xprop -id "$BOX" _NET_WM_STATE | grep -q _NET_WM_STATE_MODAL || fail "About box not modal"
hints=$(xprop -id "$BOX" WM_NORMAL_HINTS)
grep -q "minimum size: $BW by $BH" <<<"$hints" && grep -q "maximum size: $BW by $BH" <<<"$hints" \
  || fail "About box can be resized: $hints"
# Motif hints: functions and decorations without minimise (8, 32) or maximise (16, 64).
read -r _ functions decorations _ < <(xprop -id "$BOX" _MOTIF_WM_HINTS | sed -n 's/.*= //p' | tr -d ,)
(( (functions & 24) == 0 && (decorations & 96) == 0 )) || fail "About box offers minimise or maximise"
if [[ "$mode" == wm ]]; then
  actions=$(xprop -id "$BOX" _NET_WM_ALLOWED_ACTIONS)
  grep -q _NET_WM_ACTION_CLOSE <<<"$actions" || fail "the window manager offers no Close: $actions"
  grep -Eq 'MINIMIZE|MAXIMIZE|ACTION_RESIZE' <<<"$actions" && fail "the window manager offers minimise, maximise or resize: $actions"
fi

# What it shows: the picture at its own size from the view's top-left corner
# (its lowest 3 rows cut off), and the check mark 2 pixels from OK's left edge.
screenshot "$XVFB_WORK/about.png"
crop $((200 * scale)) $((197 * scale)) $((BX + 10 * scale)) $((BY + 10 * scale)) "$XVFB_WORK/shown_picture.png"
differ=$(compare -metric AE "$XVFB_WORK/shown_picture.png" "$XVFB_WORK/drawn_picture.png" null: 2>&1 || true)
[[ "$differ" == 0 ]] || fail "$differ pixels of the picture are not shown as drawn"
# Right of the picture, before the labels: the panel's own colour.
face=$(pixel "$XVFB_WORK/about.png" $((BX + 10 * scale + 200 * scale + 4)) $((BY + 150 * scale)))
[[ "$face" == "$(pixel "$XVFB_WORK/about.png" $((BX + 270 * scale)) $((BY + 190 * scale)))" ]] \
  || fail "the view right of the picture is not empty"
glyph_y=$((BY + (210 + 4) * scale))
crop $((18 * scale)) $((18 * scale)) $((BX + (111 + 2) * scale)) "$glyph_y" "$XVFB_WORK/shown_glyph.png"
convert "$XVFB_WORK/shown_glyph.png" \( "$art/ok_glyph.xpm" -scale "$((100 * scale))%" \) -composite "$XVFB_WORK/drawn_glyph.png"
differ=$(compare -metric AE "$XVFB_WORK/shown_glyph.png" "$XVFB_WORK/drawn_glyph.png" null: 2>&1 || true)
[[ "$differ" == 0 ]] || fail "$differ pixels of the OK glyph are not shown as drawn"

# --- Escape does nothing; the main window's menu cannot be used meanwhile
keys Escape
# Nothing to wait for: the time that a wrong close would take to show.
sleep 0.3
find_window "$APP_PID" '^AboutCorvane$' >/dev/null || fail "Escape closed the About box"
read -r mx my _ < <(client_geometry "$WIN")
xdotool mousemove $((mx + 20 * scale)) $((my + 8 * scale)) click 1  # "&Quit" on the main window's menu bar
keys alt+q
# Nothing to wait for: the time that a wrong quit would take to show.
sleep 0.3
kill -0 "$APP_PID" 2>/dev/null || fail "the main window's menu was used while the About box was open"
find_window "$APP_PID" '^AboutCorvane$' >/dev/null || fail "the About box went away"

# --- Enter closes it; shown again, it is where it was
close_and_check Enter keys Return
screenshot "$XVFB_WORK/after.png"
open_about
[[ "$BX,$BY" == "$first_x,$first_y" ]] || fail "second showing at $BX,$BY, not $first_x,$first_y"

if [[ "$mode" == wm ]]; then
  close_and_check Alt+F4 keys alt+F4
  # Dragged by its title bar, then closed by Close on its window menu: shown
  # again where it was dropped.
  open_about
  xdotool mousemove $((BX + 150)) $((BY - ft / 2)) mousedown 1
  # openbox starts the move at the first step past its threshold, and moves
  # nothing then. The frame then follows the pointer.
  xdotool mousemove $((BX + 150 - 30)) $((BY - ft / 2 - 25))
  for step in 2 3 4; do
    px=$((BX + 150 - 30 * step)) py=$((BY - ft / 2 - 25 * step))
    xdotool mousemove "$px" "$py"
    wait_until 10 "the About box to follow the pointer" box_follows $((BX - 30 * step)) $((BY - 25 * step)) "$px" "$py"
  done
  xdotool mouseup 1
  read -r dragged_x dragged_y _ < <(client_geometry "$BOX")
  [[ "$dragged_x,$dragged_y" == "$((BX - 120)),$((BY - 100))" ]] || fail "drag left the box at $dragged_x,$dragged_y"
  close_and_check "Close on the window menu" keys alt+space c
  open_about
  [[ "$BX,$BY" == "$dragged_x,$dragged_y" ]] || fail "after the drag shown at $BX,$BY, not $dragged_x,$dragged_y"
  # The close box, top right of the frame.
  close_and_check "the close box" xdotool mousemove $((BX + BW - 7)) $((BY - ft / 2)) click 1
  open_about
fi
close_and_check OK xdotool mousemove $((BX + (111 + 38) * scale)) $((BY + (210 + 13) * scale)) click 1

keys alt+q
expect_exit 0  # Alt+Q
echo "PASS"
