#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Where the History window opens, under openbox on a 1920 x 1080 screen: to
# the right of the main window, frame beside frame, tops in line; to its left
# when the main window sits near the right edge; below it when the main window
# is too wide for either side; never over it. Once the person moves it, that
# place is kept and comes back at the next start.
source "$(dirname "$0")/lib.sh"
corvane=$(realpath "$1")

XVFB_SCREEN=1920x1080x24 xvfb_start wm
export XDG_DATA_HOME="$XVFB_WORK/data"

# frame ID: "LEFT TOP RIGHT BOTTOM" of the window's frame on the screen, last pixels included.
frame() {
  local x y w h extents l r t b
  read -r x y w h < <(xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
                                              /^ *Width:/{w=$2} /^ *Height:/{h=$2} END{print x, y, w, h}')
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ' ')
  IFS=, read -r l r t b <<<"${extents:-0,0,0,0}"
  echo $((x - l)) $((y - t)) $((x + w + r - 1)) $((y + h + b - 1))
}
framed() { xprop -id "$1" _NET_FRAME_EXTENTS | grep -q =; }

# open_history: the History window from the picture's menu; sets HISTORY.
open_history() {
  eval "$(xdotool getwindowgeometry --shell "$WIN")"
  point_at $((X + WIDTH / 2)) $((Y + HEIGHT - 40))
  xdotool click 3
  wait_until 10 "the picture's menu" popup_count 1
  keys h
  wait_until 20 "the History window" find_window "$APP_PID" '^History$'
  HISTORY=$(find_window "$APP_PID" '^History$')
  wait_until 10 "openbox to frame the History" framed "$HISTORY"
}

quit_app() {
  focus_window "$WIN"
  keys ctrl+q
  expect_exit 0
}

# placed WHERE [MOVE-X MOVE-Y [WIDTH]]: starts the program, puts its main window
# there (resized to WIDTH) and checks that the History opens WHERE of it.
placed() {
  local where=$1
  start_app "$corvane"
  wait_until 10 "openbox to frame the main window" framed "$WIN"
  if [[ -n "${2:-}" ]]; then
    [[ -n "${4:-}" ]] && xdotool windowsize "$WIN" "$4" 235
    xdotool windowmove "$WIN" "$2" "$3"
    wait_until 10 "the main window at $2,$3" main_at "$2" "$3"
  fi
  local ml mt mr mb hl ht hr hb
  read -r ml mt mr mb < <(frame "$WIN")
  open_history
  read -r hl ht hr hb < <(frame "$HISTORY")
  note "main window $ml,$mt-$mr,$mb; History $hl,$ht-$hr,$hb"
  ((hl > mr || hr < ml || ht > mb || hb < mt)) || fail "the History is over the main window"
  case $where in
    right) ((hl == mr + 1 && ht == mt)) || fail "the History is not right of the main window, tops in line" ;;
    left) ((hr == ml - 1 && ht == mt)) || fail "the History is not left of the main window, tops in line" ;;
    below) ((ht == mb + 1 && hl == ml)) || fail "the History is not below the main window, left edges in line" ;;
  esac
  quit_app
}
main_at() { [[ "$(frame "$WIN" | cut -d' ' -f1-2)" == "$1 $2" ]]; }

placed right
placed left 1300 100
placed below 100 50 1500

# --- moved by the person: kept, and back at the next start
start_app "$corvane"
open_history
xdotool windowmove "$HISTORY" 60 640
wait_until 10 "the History at 60,640" eval '[[ "$(frame "$HISTORY" | cut -d" " -f1-2)" == "60 640" ]]'
wait_until 10 "its place in the settings" grep -q '^historyGeometry=' "$XDG_CONFIG_HOME/corvane/corvane.conf"
quit_app
start_app "$corvane"
open_history
read -r hl ht _ < <(frame "$HISTORY")
[[ "$hl $ht" == "60 640" ]] || fail "the History came back at $hl,$ht, not where it was put (60,640)"
note "the History came back where it was put, at 60,640"
quit_app
