# SPDX-License-Identifier: MIT
# Shared by the tests that use Corvane as a person would: a private X server
# (Xvfb) with a window manager, xdotool for the keyboard and mouse, xprop and
# ImageMagick to read what the screen shows. Source it, then call xvfb_start.
set -euo pipefail

XVFB_WORK=$(mktemp -d /tmp/corvane-xvfb.XXXXXX)
XVFB_PIDS=()
APP_PID=

fail() { echo "FAIL: $*" >&2; exit 1; }
note() { echo "# $*" >&2; }

xvfb_cleanup() {
  local pid
  [[ -n "$APP_PID" ]] && kill "$APP_PID" 2>/dev/null || true
  for pid in "${XVFB_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$XVFB_WORK"
}
trap xvfb_cleanup EXIT

# xvfb_start [wm]: a new X server on a free display, its screen $XVFB_SCREEN
# (1024x768x24 unless set); with "wm", openbox too, for frames, Alt+F4 and iconifying.
# The server never resets: by default it does when its last client leaves, and
# closes a client that connects meanwhile (the tests' probes come and go).
xvfb_start() {
  local fifo="$XVFB_WORK/displayfd"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-1024x768x24}" -nolisten tcp -noreset 3>"$fifo" >"$XVFB_WORK/xvfb.log" 2>&1 &
  XVFB_PIDS+=($!)
  local display
  read -r -t 10 display <"$fifo" || fail "Xvfb did not start"
  export DISPLAY=":$display"
  export XDG_RUNTIME_DIR="$XVFB_WORK/runtime"
  mkdir -m 700 -p "$XDG_RUNTIME_DIR"
  export HOME="$XVFB_WORK/home" XDG_CONFIG_HOME="$XVFB_WORK/home/.config"
  mkdir -p "$XDG_CONFIG_HOME"
  unset QT_QPA_PLATFORM
  if [[ "${1:-}" == wm ]]; then
    openbox --sm-disable >"$XVFB_WORK/openbox.log" 2>&1 &
    XVFB_PIDS+=($!)
    wait_until 20 "openbox to manage the screen" openbox_named
    # It names itself before it has finished starting, and a window mapped
    # meanwhile stays unmapped: a probe window is mapped until openbox frames it.
    xmessage -title corvane-wm-probe probe >/dev/null 2>&1 &
    local probe=$!
    wait_until 20 "openbox to frame a window" probe_framed
    kill "$probe"
    wait "$probe" 2>/dev/null || true
  fi
}

# (What openbox said, should it not come up.)
openbox_named() { wmctrl -m | grep -q Openbox || { cat "$XVFB_WORK/openbox.log"; return 1; }; }
probe_framed() {
  local id
  id=$(xdotool search --name '^corvane-wm-probe$' | head -1)
  [[ -n "$id" ]] || return 1
  xprop -id "$id" _NET_FRAME_EXTENTS | grep -q = && return 0
  xdotool windowmap "$id"
  return 1
}

# wait_until SECONDS WHAT COMMAND...: runs COMMAND until it succeeds; on time-out
# fails with WHAT and what the last try printed.
wait_until() {
  local seconds=$1 what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@" >"$XVFB_WORK/wait.log" 2>&1; do
    if ((SECONDS >= deadline)); then
      cat "$XVFB_WORK/wait.log" >&2
      fail "timed out waiting for $what"
    fi
    sleep 0.05  # between tries
  done
}

# start_app BINARY [ARGS...]: starts it and waits for its main window; sets APP_PID, WIN.
start_app() {
  "$@" >"$XVFB_WORK/app.log" 2>&1 &
  APP_PID=$!
  wait_until 30 "the window Form1" app_window_shown
  WIN=$(find_window "$APP_PID" '^Form1$')
  focus_window "$WIN"
}

# (And, should it not come, whether the program runs and what it said.)
app_window_shown() {
  find_window "$APP_PID" '^Form1$' && return 0
  if kill -0 "$APP_PID" 2>/dev/null; then echo "the program runs; it said:"; else echo "the program ended; it said:"; fi
  cat "$XVFB_WORK/app.log"
  return 1
}

# focus_window ID: makes the window the active one and waits until it has the
# keyboard, asking again now and then: a busy window manager may drop a request
# made while the window was still being mapped.
focus_window() {
  local deadline=$((SECONDS + 20)) tries=0
  while true; do
    if ((tries % 20 == 0)); then
      timeout 5 xdotool windowactivate --sync "$1" 2>/dev/null \
        || timeout 5 xdotool windowfocus --sync "$1" 2>/dev/null || true
    fi
    has_focus "$1" && return 0
    ((SECONDS < deadline)) || fail "timed out waiting for the keyboard in window $1"
    tries=$((tries + 1))
    sleep 0.05  # between tries
  done
}
# point_at X Y: moves the pointer there and waits until it is there. (xdotool's
# own --sync waits for ever when the pointer is there already.)
point_at() {
  xdotool mousemove "$1" "$2"
  wait_until 10 "the pointer at $1,$2" pointer_is "$1" "$2"
}
pointer_is() { [[ "$(xdotool getmouselocation --shell | sed -n 's/^[XY]=//p' | tr '\n' ' ')" == "$1 $2 " ]]; }
# not COMMAND...: succeeds when the command fails; for wait_until, which runs
# this shell's functions, as a child `bash -c` could not.
not() { ! "$@"; }
has_focus() { [[ "$(xdotool getwindowfocus 2>/dev/null)" == "$1" ]]; }

# find_window PID NAME-REGEX: the visible window of that process with that name.
# (xdotool's --pid and --onlyvisible together miss reparented windows.)
find_window() {
  local id
  for id in $(xdotool search --onlyvisible --name "$2" 2>/dev/null); do
    if [[ "$(xdotool getwindowpid "$id" 2>/dev/null)" == "$1" ]]; then
      echo "$id"
      return 0
    fi
  done
  return 1
}

# popups PID MAIN-WINDOW: that process's visible windows besides its main
# window (a drop-down, a context menu, a tooltip); its hidden helpers, a few
# pixels small, aside.
popups() {
  local id width
  for id in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null | sort); do
    [[ "$id" == "$2" ]] && continue
    width=$(xdotool getwindowgeometry --shell "$id" | sed -n 's/^WIDTH=//p')
    ((width > 3)) && echo "$id"
  done
  return 0
}
has_popup() { [[ -n "$(popups "$@")" ]]; }
# popup_count N: the program (APP_PID) shows N pop-ups beside its window WIN.
popup_count() { [[ "$(popups "$APP_PID" "$WIN" | wc -l)" == "$1" ]]; }

# expect_exit CODE [SECONDS]: waits for the program to end with that exit code.
# (Not in a $(...) subshell: only this shell can wait for its child.)
expect_exit() {
  local expected=$1 seconds=${2:-20} deadline code=0
  deadline=$((SECONDS + seconds))
  while kill -0 "$APP_PID" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "the program did not end within $seconds s"
    sleep 0.05
  done
  wait "$APP_PID" || code=$?
  APP_PID=
  [[ "$code" == "$expected" ]] || fail "exit code $code, not $expected"
}

# keys KEY...: types keys into the focused window, a little apart as a person
# would. The pace is a person's, not a wait: what a key makes happen, the caller
# waits for.
keys() {
  local key
  for key in "$@"; do
    xdotool key --clearmodifiers "$key"
    sleep 0.15
  done
}

screenshot() { import -window root "$1"; }

# pixel PNG X Y: prints "R,G,B" of one pixel.
pixel() {
  convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}

# client_origin: "X Y" of the main window's top-left corner on the screen.
window_origin() {
  xdotool getwindowgeometry --shell "$WIN" | awk -F= '/^X=/{x=$2} /^Y=/{y=$2} END{print x, y}'
}

# window_icon_matches WM-ICON SIZE PNG: each icon of that size in a dump of
# _NET_WM_ICON (one number a line) is the PNG, pixel for pixel, compared
# premultiplied as the window system holds it, one step of rounding allowed.
window_icon_matches() {
  local dump=$1 size=$2 png=$3
  awk -v size="$size" '{v[NR] = $1} END {for (i = 1; i < NR; i += 2 + v[i] * v[i + 1]) if (v[i] == size) for (j = 0; j < size * size; j++) {
       p = v[i + 2 + j]; a = int(p / 16777216); print a, int(int(p / 65536) % 256 * a / 255 + 0.5),
       int(int(p / 256) % 256 * a / 255 + 0.5), int(p % 256 * a / 255 + 0.5)}}' "$dump" >"$XVFB_WORK/shown_icon"
  convert "$png" -depth 8 rgba:- | od -An -tu1 -v | tr -s ' ' '\n' | sed '/^$/d' \
    | awk '{c[(NR - 1) % 4] = $1} NR % 4 == 0 {a = c[3]; print a, int(c[0] * a / 255 + 0.5), int(c[1] * a / 255 + 0.5), int(c[2] * a / 255 + 0.5)}' \
    >"$XVFB_WORK/drawn_icon"
  local shown
  shown=$(wc -l <"$XVFB_WORK/shown_icon")
  (( shown > 0 && shown % (size * size) == 0 )) || { note "no $size x $size window icon"; return 1; }
  # The same rendering for each icon of that size.
  local copies=$((shown / (size * size))) k
  for ((k = 1; k < copies; k++)); do cat "$XVFB_WORK/drawn_icon"; done >>"$XVFB_WORK/drawn_icon.more"
  [[ -f "$XVFB_WORK/drawn_icon.more" ]] && cat "$XVFB_WORK/drawn_icon.more" >>"$XVFB_WORK/drawn_icon" && rm "$XVFB_WORK/drawn_icon.more"
  local differ
  differ=$(paste -d ' ' "$XVFB_WORK/shown_icon" "$XVFB_WORK/drawn_icon" | awk '{
    for (k = 1; k <= 4; k++) { d = $k - $(k + 4); if (d > 1 || d < -1) { n++; break } } } END {print n + 0}')
  [[ "$differ" == 0 ]] || { note "the $size x $size window icon differs in $differ pixels"; return 1; }
}
