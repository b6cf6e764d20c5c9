# SPDX-License-Identifier: MIT
# Helpers for the capture tests: simulated devices, the caption, open ports,
# the picture in a screenshot, the picture's menu and the conversion of a
# screen file. Source after lib.sh; needs $sim and $WIN.

# start_sim NAME ARGS...: a simulated device; its pty path goes to $XVFB_WORK/NAME.path.
start_sim() {
  local name=$1
  shift
  # A path left by an earlier simulator of that name would be taken for this one's.
  rm -f "$XVFB_WORK/$name.path"
  "$sim" "$@" >"$XVFB_WORK/$name.path" 2>"$XVFB_WORK/$name.log" &
  XVFB_PIDS+=($!)
  eval "${name}_pid=$!"
  wait_until 20 "the simulator $name" test -s "$XVFB_WORK/$name.path"
}

caption() { LC_ALL=C.UTF-8 xprop -id "${1:-$WIN}" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME([A-Z0-9_]*) = "\(.*\)"$/\1/p'; }
caption_is() { [[ "$(caption "${2:-$WIN}")" == "$1" ]]; }

# lock_of PTY: the lock file that serial programs make for the device.
lock_of() { local name=${1#/dev/}; echo "/var/lock/LCK..${name//\//_}"; }

# holds_port PID PTY: whether that process has the pseudo-terminal open.
holds_port() {
  local fd
  for fd in /proc/"$1"/fd/*; do
    case "$(readlink "$fd" 2>/dev/null)" in "$2" | "$2 (deleted)") return 0 ;; esac
  done
  return 1
}

# picture_matches PNG PATTERN [SIM-ARGS...]: the main window's picture in the
# screenshot is the pattern's screen stretched over the image area, pixel for pixel.
picture_matches() {
  local png=$1 pattern=$2
  shift 2
  # (xwininfo, as xdotool adds a window manager's frame twice.)
  local X Y WIDTH HEIGHT
  read -r X Y WIDTH HEIGHT < <(xwininfo -id "$WIN" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
                                                        /^ *Width:/{w=$2} /^ *Height:/{h=$2} END{print x, y, w, h}')
  # The image fills the client area below the menu bar, whose height depends
  # on the width; both test screens have a black last column, the bar does not.
  local first_black top
  first_black=$(convert "$png" -crop "1x${HEIGHT}+$((X + WIDTH - 1))+${Y}" +repage -depth 8 rgb:- |
    od -An -v -tx1 -w3 | tr -d ' ' | grep -n '^000000$' | head -1 | cut -d: -f1)
  [[ -n "$first_black" ]] || { note "no picture in the window"; return 1; }
  top=$((Y + first_black - 1))
  local width=$WIDTH height=$((Y + HEIGHT - top))
  "$sim" --pattern "$pattern" "$@" --write-picture "$XVFB_WORK/expected.ppm" "${width}x${height}"
  convert "$png" -crop "${width}x${height}+${X}+${top}" +repage "$XVFB_WORK/shown.png"
  local differing
  differing=$(compare -metric AE "$XVFB_WORK/shown.png" "$XVFB_WORK/expected.ppm" null: 2>&1) || true
  [[ "$differing" == 0 ]] || { note "$differing of ${width}x${height} pixels differ from the $pattern screen"; return 1; }
  note "picture of ${width}x${height} matches the $pattern screen"
}

# shows_screen PNG PATTERN [SIM-ARGS...]: a screenshot into PNG shows the
# pattern's screen in the main window (see picture_matches).
shows_screen() {
  screenshot "$1"
  picture_matches "$@"
}

# expected PATTERN WIDTHxHEIGHT [SIM-ARGS...]: the pattern's screen stretched to that size, as PPM.
expected() {
  local pattern=$1 size=$2
  shift 2
  "$sim" --pattern "$pattern" "$@" --write-picture "$XVFB_WORK/expected-$pattern.ppm" "$size"
  echo "$XVFB_WORK/expected-$pattern.ppm"
}

# shows PATTERN [SIM-ARGS...]: the main window's picture on a new screenshot is that screen.
shows() {
  wait_until 10 "the $1 screen in the main window" shows_screen "$XVFB_WORK/shown.png" "$@"
}

# context KEY...: right-click in the picture, then the menu letters.
# (Each click a few pixels beside the last: two on one spot count as a double-click.)
clicks=0
context() {
  eval "$(xdotool getwindowgeometry --shell "$WIN")"
  clicks=$((clicks + 1))
  point_at $((X + WIDTH / 2 + clicks % 2 * 4)) $((Y + HEIGHT - 40))
  xdotool click 3
  wait_until 10 "the picture's menu" popup_count 1
  keys "$@"
}

# convert_file KEY PATH: "convert wb file" (alt+o) or "Convert gray file" (alt+v) with a typed path.
convert_file() {
  focus_window "$WIN"
  keys "$1"
  shift
  wait_until 20 "the file dialog" find_window "$APP_PID" '^Open$'
  focus_window "$(find_window "$APP_PID" '^Open$')"
  xdotool type --delay 40 "$1"
  keys Return
  wait_until 20 "the BMP file of $1" test -s "${1%.GRB}.BMP"
  wait_until 20 "the file dialog to close" not find_window "$APP_PID" '^Open$'
}
