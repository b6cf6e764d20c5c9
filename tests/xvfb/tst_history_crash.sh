#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The History on disk survives kill -9 at any moment. In each round the real
# program starts on the History the rounds before left, Keep receiving is
# turned on and the simulator sends a session of screens back to back over a
# pseudo-terminal; at a random moment a screenshot is taken and the program
# killed with SIGKILL. The History is then read as the window reads it at
# start (tests/helpers/history_probe, the window's own store): it holds no
# entry it had to leave out, and the killed run's screens are the first ones
# sent, in order, each exact, at least up to the one the screenshot showed.
#   tst_history_crash.sh CORVANE SIM HISTORY-PROBE [ROUNDS]
source "$(dirname "$0")/lib.sh"
corvane=$(realpath "$1")
sim=$(realpath "$2")
probe=$(realpath "$3")
rounds=${4:-50}
source "$(dirname "$0")/capture_lib.sh"

screens=3
xvfb_start
export XDG_DATA_HOME="$XVFB_WORK/data"
ports="$XVFB_WORK/home/.config/corvane/ports"
mkdir -p "$ports"

# The planes of screen N of a round started from SEED, in hexadecimal, as the probe prints them.
planes_of() {
  "$sim" --pattern random --seed "$1" --write-file "$XVFB_WORK/screen.grb"
  od -An -v -tx1 -j 18 "$XVFB_WORK/screen.grb" | tr -d ' \n'
}

# picture_top: the screen row where the window's picture starts, read from
# its blank picture, (248,252,248), in the window's last column.
picture_top() {
  screenshot "$XVFB_WORK/blank.png"
  local row
  row=$(convert "$XVFB_WORK/blank.png" -crop "1x${HEIGHT}+$((X + WIDTH - 1))+${Y}" +repage -depth 8 rgb:- |
    od -An -v -tx1 -w3 | tr -d ' ' | grep -n '^f8fcf8$' | head -1 | cut -d: -f1)
  [[ -n "$row" ]] || return 1
  echo $((Y + row - 1))
}

# shown_screen PNG SEED: which screen of the round (0 to screens-1) the window's
# picture shows in the screenshot, pixel for pixel, or -1 for none of them.
shown_screen() {
  local n height=$((Y + HEIGHT - TOP))
  convert "$1" -crop "${WIDTH}x${height}+${X}+${TOP}" +repage "$XVFB_WORK/shown.png"
  for ((n = 0; n < screens; n++)); do
    "$sim" --pattern random --seed $(($2 + n)) --write-picture "$XVFB_WORK/expected.ppm" "${WIDTH}x${height}"
    if [[ "$(compare -metric AE "$XVFB_WORK/shown.png" "$XVFB_WORK/expected.ppm" null: 2>&1)" == 0 ]]; then
      echo "$n"
      return
    fi
  done
  echo -1
}

total_kept=0
for ((round = 1; round <= rounds; round++)); do
  seed=$((round * 10))
  # 115200 bit/s: a screen in about 0.19 s, so that the kills fall before,
  # between and during the screens.
  start_sim com2 --pty --link "$ports/com2" --pattern random --seed "$seed" --vary --screens "$screens" \
    --pause 0 --bits-per-second 115200
  start_app "$corvane"
  eval "$(xdotool getwindowgeometry --shell "$WIN")"
  point_at $((X + WIDTH / 2 + round % 2 * 4)) $((Y + HEIGHT - 40))
  xdotool click 3
  wait_until 10 "the picture's menu" popup_count 1
  keys k
  wait_until 10 "the menu to close" popup_count 0
  # (xwininfo, as xdotool adds a window manager's frame twice.)
  read -r X Y WIDTH HEIGHT < <(xwininfo -id "$WIN" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
                                                        /^ *Width:/{w=$2} /^ *Height:/{h=$2} END{print x, y, w, h}')
  TOP=$(picture_top) || { cat "$XVFB_WORK/app.log" >&2; fail "round $round: no blank picture in the window"; }
  keys alt+g
  wait_until 10 "the port to open" holds_port "$APP_PID" "$(cat "$XVFB_WORK/com2.path")"
  # The moment of the kill: anywhere from the first byte to past the last screen.
  sleep "0.$(printf '%03d' $((RANDOM % 800)))"  # a random moment, on purpose
  screenshot "$XVFB_WORK/before-kill.png"
  kill -9 "$APP_PID"
  status=0
  wait "$APP_PID" 2>/dev/null || status=$?
  # Killed, not ended of itself before.
  ((status == 128 + 9)) || { cat "$XVFB_WORK/app.log" >&2; fail "round $round: the program ended with $status"; }
  killed=$APP_PID
  APP_PID=
  # The killed program's lock files of the terminal stay, its own and Qt's
  # (named after the path Qt opens, //dev/...). Process numbers come round again
  # soon, so they could name a live process when a later test gets the
  # terminal's number.
  pty=$(cat "$XVFB_WORK/com2.path")
  rm -f "$(lock_of "$pty")" "/var/lock/LCK.._${pty//\//_}"
  kill "$com2_pid" 2>/dev/null || true
  wait "$com2_pid" 2>/dev/null || true

  shown=$(shown_screen "$XVFB_WORK/before-kill.png" "$seed")
  "$probe" "$XDG_DATA_HOME" >"$XVFB_WORK/probe.txt"
  [[ "$(head -1 "$XVFB_WORK/probe.txt")" == "skipped 0" ]] \
    || fail "round $round: the History left out entries: $(head -1 "$XVFB_WORK/probe.txt")"
  kept=0
  # This round's screens come after those of the rounds before, oldest first.
  # (Not found by process number: numbers come round again, and an earlier
  # round's window may have had the killed one's.)
  while read -r process place source planes; do
    [[ "$process" == "$killed" ]] || fail "round $round: a screen of process $process, not of the killed $killed"
    [[ "$place" == "$kept" && "$source" == Com2 ]] || fail "round $round: screen $kept is at place $place from $source"
    ((kept < screens)) || fail "round $round: more screens kept than sent"
    [[ "$planes" == "$(planes_of $((seed + kept)))" ]] || fail "round $round: screen $kept is not the one sent"
    kept=$((kept + 1))
  done < <(tail -n +$((2 + total_kept)) "$XVFB_WORK/probe.txt")
  ((kept >= shown + 1)) || fail "round $round: screen $shown was shown before the kill, but only $kept kept"
  note "round $round: screen $shown shown at the kill, $kept kept"
  total_kept=$((total_kept + kept))
done

# Every round's screens are still there, and the program starts on them.
listed=$(($(wc -l <"$XVFB_WORK/probe.txt") - 1))
((listed == total_kept)) || fail "$listed screens in the History, $total_kept kept by the rounds"
start_app "$corvane"
kill "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
APP_PID=
note "$rounds rounds, $total_kept screens kept"
