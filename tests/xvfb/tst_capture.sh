#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Serial capture as a person does it: simulated calculators on pseudo-terminals
# linked as Com1 to Com4, the real program driven from the keyboard, the
# caption read from the window and the picture from a screenshot.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_lib.sh"
corvane=$1
sim=$2
cursor_probe=${3:-}

xvfb_start
ports="$XDG_CONFIG_HOME/corvane/ports"
mkdir -p "$ports"

# --- IOGray on Com2 (checked at start): a sample screen at 9600 bit/s
start_sim com2 --pty --link "$ports/com2" --pattern sample --times 0 --chunks 1-16
start_app "$corvane"
keys alt+g
# Alt+G is the window's shortcut only once Qt has taken the focus the X server
# gave the window; a loaded machine (the sanitizer build) can lose the first
# press in between, seen as a caption that stays "Form1" with the port closed.
for _ in $(seq 200); do
  caption_is Form1 || break
  sleep 0.05
done
if caption_is Form1 && ! holds_port "$APP_PID" "$(cat "$XVFB_WORK/com2.path")"; then
  note "Alt+G came before the window was active: pressed again"
  focus_window "$WIN"
  keys alt+g
fi
# The caption counts the rows as the records arrive.
seen=()
last=
deadline=$((SECONDS + 30))
while ! caption_is fini; do
  ((SECONDS < deadline)) || fail "no fini: caption $(caption)"
  shown=$(caption)
  if [[ "$shown" =~ ^[0-9]+$ && "$last" != "$shown" ]]; then
    seen+=("$shown")
    last=$shown
  fi
  sleep 0.05
done
((${#seen[@]} >= 3)) || fail "the caption did not count the rows: ${seen[*]}"
for ((i = 1; i < ${#seen[@]}; i++)); do
  ((seen[i] > seen[i - 1] && seen[i] <= 127)) || fail "rows counted out of order: ${seen[*]}"
done
wait_until 10 "the IOGray picture" shows_screen "$XVFB_WORK/gray.png" sample
holds_port "$APP_PID" "$(cat "$XVFB_WORK/com2.path")" && fail "Com2 still open after the capture"

# --- IOWandB on Com3: a two-level screen flat out
start_sim com3 --pty --link "$ports/com3" --pattern checker --times 0 --flat-out
keys alt+i 3 alt+w
wait_until 20 "fini after IOWandB" caption_is fini
wait_until 10 "the IOWandB picture" shows_screen "$XVFB_WORK/mono.png" checker
# Stretched just as exactly at another size.
xdotool windowsize --sync "$WIN" 700 455
wait_until 10 "the IOWandB picture, 700 wide" shows_screen "$XVFB_WORK/mono-large.png" checker

# --- Escape while the capture waits for a screen that never comes, the busy
# cursor over the window meanwhile
start_sim com4 --pty --link "$ports/com4" --records 0
if [[ -n "$cursor_probe" ]]; then
  eval "$(xdotool getwindowgeometry --shell "$WIN")"
  point_at $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
  idle_cursor=$("$cursor_probe")
fi
keys alt+i 4 alt+g
com4=$(cat "$XVFB_WORK/com4.path")
wait_until 20 "Com4 open for the capture" holds_port "$APP_PID" "$com4"
if [[ -n "$cursor_probe" ]]; then
  wait_until 10 "the busy cursor" bash -c "[[ \"\$('$cursor_probe')\" != '$idle_cursor' ]]"
  note "cursor idle: $idle_cursor; waiting: $("$cursor_probe")"
else
  note "skipped the cursor: no cursor_probe (it needs libxfixes-dev)"
fi
keys Escape
# Neither "fini" nor a row number: the capture ended without a picture.
wait_until 20 "the capture to end on Escape" caption_is "annulé"
holds_port "$APP_PID" "$com4" && fail "Com4 still open after Escape"
if [[ -n "$cursor_probe" ]]; then
  wait_until 10 "the normal cursor after Escape" bash -c "[[ \"\$('$cursor_probe')\" == '$idle_cursor' ]]"
fi
screenshot "$XVFB_WORK/escaped.png"
picture_matches "$XVFB_WORK/escaped.png" checker || fail "Escape changed the picture"
kill "$com4_pid"
# Its link goes when it ends: wait, or it may remove the next simulator's link.
wait "$com4_pid" 2>/dev/null || true

# --- a capture opened in the middle of a screen: the tail is dropped after
# the silence, the caption shows again what it showed before, and the next
# screen comes in whole
start_sim com4 --pty --link "$ports/com4" --pattern sample --start-at 1000 --screens 2 --pause 2500 --flat-out
keys alt+g
seen=()
last=
deadline=$((SECONDS + 40))
while shown=$(caption) && [[ "$shown" != fini ]]; do
  ((SECONDS < deadline)) || fail "no fini after the late start: caption $shown, seen ${seen[*]}"
  if [[ "$last" != "$shown" ]]; then
    seen+=("$shown")
    last=$shown
  fi
  sleep 0.05
done
# The last row of the tail's eight records, then the caption from before;
# the next screen's rows then pass too quickly to be sure of seeing them.
[[ "${seen[*]}" =~ ^(annulé\ )?([0-9]+\ )*63\ annulé(\ [0-9]+)*$ ]] || fail "captions after a late start: ${seen[*]}"
wait_until 10 "the picture after the late start" shows_screen "$XVFB_WORK/late.png" sample
kill "$com4_pid"
wait "$com4_pid" 2>/dev/null || true

# --- a byte gained inside a screen: whole a byte early, drawn as it came,
# garbled from there on, since nothing tells it from a good screen; the screen
# after it is never read. Paced, so that the rows can be seen passing.
start_sim com4 --pty --link "$ports/com4" --pattern sample --extra-byte 700 --screens 2 --pause 2500 \
  --bits-per-second 40000
keys alt+g
seen=()
last=
deadline=$((SECONDS + 40))
until grep -q '^corvane-sim: sent' "$XVFB_WORK/com4.log" && caption_is fini; do
  ((SECONDS < deadline)) || fail "no fini after a byte gained: caption $(caption), seen ${seen[*]}"
  shown=$(caption)
  if [[ "$last" != "$shown" ]]; then
    seen+=("$shown")
    last=$shown
  fi
  sleep 0.05
done
# The first screen's rows, rising, then fini once: no resync.
[[ "${seen[*]}" =~ ^(fini\ )?([0-9]+\ )+fini$ ]] || fail "captions after a byte gained: ${seen[*]}"
rows=("${seen[@]/fini/}")
rows=(${rows[*]})
for ((i = 1; i < ${#rows[@]}; i++)); do
  ((rows[i] > rows[i - 1])) || fail "rows counted anew after a byte gained: ${seen[*]}"
done
wait_until 10 "the picture after a byte gained" shows_screen "$XVFB_WORK/extra.png" sample --extra-byte 700
kill "$com4_pid"
wait "$com4_pid" 2>/dev/null || true

# --- Escape right after the last record of IOWandB, with three bytes more on
# the line: the screen stands at its last record, so the new picture stays
start_sim com4 --pty --link "$ports/com4" --pattern checker --more-bytes 3
com4=$(cat "$XVFB_WORK/com4.path")
keys alt+w
wait_until 20 "the screen sent" grep -q '^corvane-sim: sent' "$XVFB_WORK/com4.log"
keys Escape
wait_until 20 "Com4 closed after the screen" bash -c "! { ls -l /proc/$APP_PID/fd | grep -q '$com4'; }"
capture_ended() { caption_is fini || caption_is "annulé"; }
wait_until 20 "the caption at the end" capture_ended
caption_is fini || fail "Escape right after the last record: caption $(caption)"
wait_until 10 "the new picture after Escape right after the last record" shows_screen "$XVFB_WORK/escape-after.png" checker
kill "$com4_pid"
wait "$com4_pid" 2>/dev/null || true

# --- the device hangs up in the middle of a screen
start_sim com4 --pty --link "$ports/com4" --pattern sample --records 2 --hang-up
keys alt+g
wait_until 20 "the hang-up" bash -c "! kill -0 $com4_pid 2>/dev/null"
com4=$(cat "$XVFB_WORK/com4.path")
wait_until 20 "Com4 to be closed after the hang-up" bash -c "! { ls -l /proc/$APP_PID/fd | grep -q '$com4'; }"
wait_until 20 "the caption after the hang-up" caption_is "ligne coupée"
# The window still works: another capture runs to its end.
keys alt+i 2 alt+g
wait_until 20 "a capture after the hang-up" bash -c "xprop -id $WIN WM_NAME | grep -q '\"[0-9]*\"'"
wait_until 20 "fini after the hang-up" caption_is fini
wait_until 10 "the picture after the hang-up" shows_screen "$XVFB_WORK/after-hang-up.png" sample
kill -0 "$APP_PID" || fail "the program ended after the hang-up"

# --- the port busy in another program: that capture ends at once
start_sim com1 --pty --link "$ports/com1" --records 0 --times 0
com1=$(cat "$XVFB_WORK/com1.path")
keys alt+i 1 alt+g
wait_until 20 "the first program to open Com1" holds_port "$APP_PID" "$com1"
"$corvane" >"$XVFB_WORK/second.log" 2>&1 &
second=$!
XVFB_PIDS+=($second)
wait_until 30 "the second window" find_window "$second" '^Form1$'
second_win=$(find_window "$second" '^Form1$')
focus_window "$second_win"
# The failed capture shows nothing; the drop-down opened after it shows that
# the program has handled it.
keys alt+i 1 alt+g alt+i
wait_until 10 "the second program's IOCOM drop-down" has_popup "$second" "$second_win"
holds_port "$second" "$com1" && fail "the second program opened the busy port"
caption_is Form1 "$second_win" || fail "the failed capture changed the caption"
# Still usable, and the first capture undisturbed.
holds_port "$APP_PID" "$com1" || fail "the first program lost Com1"
keys Escape alt+q
wait_until 20 "the second program to end" bash -c "! kill -0 $second 2>/dev/null"

# --- Quit while the capture waits: the program ends at once, with 0
focus_window "$WIN"
keys alt+q
expect_exit 0 10
echo "PASS"
