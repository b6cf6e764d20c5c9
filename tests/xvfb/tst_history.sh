#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The History window and full screen in the real program, on a 1280 x 1024
# screen: a capture and two conversions reach the History; keys choose one,
# Return shows it in the main window (checked on a screenshot, pixel for pixel),
# Delete removes one, "Save…" writes one exact at 3× and "Save as animation…"
# the two left as a GIF whose frames, read by ImageMagick, are exact at 3×;
# after each button the list has the keys again; Escape closes the window.
# Full screen (F11) shows the picture at 9×, centred on black, and nothing
# else; the context menu works there; F11 and Escape leave it, Escape leaving a
# waiting capture as it is; the pointer hides there at rest.
source "$(dirname "$0")/lib.sh"
corvane=$(realpath "$1")
sim=$(realpath "$2")
cursor_probe=${3:-}
source "$(dirname "$0")/capture_lib.sh"

XVFB_SCREEN=1280x1024x24 xvfb_start wm
ports="$XVFB_WORK/home/.config/corvane/ports"
files="$XVFB_WORK/files"
mkdir -p "$ports" "$files" "$XVFB_WORK/start"
"$sim" --pattern checker --write-file "$files/CHECKER.GRB"
"$sim" --pattern random --seed 4 --write-file "$files/RANDOM.GRB"

# history KEY...: keys typed into the History window, opened first if need be.
history() {
  if ! find_window "$APP_PID" '^History$' >/dev/null; then
    focus_window "$WIN"
    context h
    wait_until 20 "the History window" find_window "$APP_PID" '^History$'
  fi
  HISTORY=$(find_window "$APP_PID" '^History$')
  # Beside the main window, whose picture the checks read.
  xdotool windowmove "$HISTORY" 400 560
  focus_window "$HISTORY"
  keys "$@"
}

# history_list: a click in the History's list below its thumbnails gives the
# list the keyboard and clears its selection, whatever had them before.
history_list() {
  eval "$(xdotool getwindowgeometry --shell "$HISTORY")"
  xdotool mousemove --window "$HISTORY" $((WIDTH / 2)) $((HEIGHT / 2)) click 1
}

start_sim com2 --pty --link "$ports/com2" --pattern sample --times 1 --flat-out
cd "$XVFB_WORK/start"
start_app "$corvane"

# --- three screens reach the picture: a capture and two conversions
keys alt+g
wait_until 30 "the capture" caption_is fini
convert_file alt+o "$files/CHECKER.GRB"
convert_file alt+v "$files/RANDOM.GRB"
shows random --seed 4 || fail "the last conversion is not shown"

# --- History: the oldest shown again, then the second
history Home Return
shows sample || fail "Home and Return did not show the capture"
history Right Return
shows checker || fail "Right and Return did not show the first conversion"

# --- Delete removes the second: Home, Right now reach the third
history Delete Home Right Return
shows random --seed 4 || fail "after Delete, the second screen is not the last conversion"

# --- "Save…" saves the current screen at the menu's scale, 3×
keys Escape
wait_until 20 "the History window to close" not find_window "$APP_PID" '^History$'
focus_window "$WIN"
context s
wait_until 10 "the scale submenu" popup_count 2
keys 3
history
history_list
keys Home
# "Save…" clicked, whatever has the keyboard: the button left of the last.
eval "$(xdotool getwindowgeometry --shell "$HISTORY")"
xdotool mousemove --window "$HISTORY" $((WIDTH - 190)) $((HEIGHT - 24)) click 1
wait_until 20 "the save dialog" find_window "$APP_PID" '^Save picture as$'
focus_window "$(find_window "$APP_PID" '^Save picture as$')"
keys ctrl+a
xdotool type --delay 40 "$XVFB_WORK/saved.png"
keys Return
wait_until 20 "the saved file" test -s "$XVFB_WORK/saved.png"
[[ "$(identify -format '%wx%h' "$XVFB_WORK/saved.png")" == 393x192 ]] || fail "the saved picture is not 3×"
cmp <(convert "$XVFB_WORK/saved.png" -depth 8 rgb:-) <(convert "$(expected sample 393x192)" -depth 8 rgb:-) >/dev/null ||
  fail "the saved picture is not the capture at 3×"
# The main picture is still the one last shown.
shows random --seed 4 || fail "saving from the History changed the picture"
# The keyboard is the list's again, with no click: Return shows the first.
keys Home Return
shows sample || fail "after Save…, Home and Return did nothing"

# --- "Save as animation…": both screens left, selected, as a GIF at 3×, 1 s a frame
# (opened again, the History has its list in focus).
history Escape
wait_until 20 "the History window to close" not find_window "$APP_PID" '^History$'
history
history_list
keys Home shift+End
# Its button clicked, whatever has the keyboard: "Save as animation…" is the
# last at the bottom right.
eval "$(xdotool getwindowgeometry --shell "$HISTORY")"
xdotool mousemove --window "$HISTORY" $((WIDTH - 65)) $((HEIGHT - 24)) click 1
wait_until 20 "the animation's save dialog" find_window "$APP_PID" '^Save as animation$'
focus_window "$(find_window "$APP_PID" '^Save as animation$')"
keys ctrl+a
xdotool type --delay 40 "$XVFB_WORK/session"
keys Return
wait_until 20 "the animation" test -s "$XVFB_WORK/session.gif"
convert "$XVFB_WORK/session.gif" -coalesce "$XVFB_WORK/frame-%d.ppm"
[[ "$(ls "$XVFB_WORK"/frame-*.ppm | wc -l)" == 2 ]] || fail "the animation has not two frames"
[[ "$(identify -format '%T ' "$XVFB_WORK/session.gif")" == "100 100 " ]] || fail "the frames are not 1 s each"
cmp <(convert "$XVFB_WORK/frame-0.ppm" -depth 8 rgb:-) <(convert "$(expected sample 393x192)" -depth 8 rgb:-) \
  >/dev/null || fail "the first frame is not the capture at 3×"
cmp <(convert "$XVFB_WORK/frame-1.ppm" -depth 8 rgb:-) <(convert "$(expected random 393x192 --seed 4)" -depth 8 rgb:-) \
  >/dev/null || fail "the second frame is not the last conversion at 3×"
# The keyboard is the list's again, with no click.
keys End Return
shows random --seed 4 || fail "after Save as animation…, End and Return did nothing"
note "History: shown, deleted, saved and saved as an animation"

# --- Escape closes the History window
history Escape
wait_until 20 "the History window to close" not find_window "$APP_PID" '^History$'

# --- Full screen: the picture at 9×, 1179 x 576, centred on black, nothing else
focus_window "$WIN"
shows random --seed 4
screenshot "$XVFB_WORK/windowed.png"
import -window "$WIN" "$XVFB_WORK/windowed-client.png"
keys F11
# full_screen_exact: the whole screen is the last conversion at 9× on black.
full_screen_exact() {
  screenshot "$XVFB_WORK/full.png"
  convert -size 1280x1024 xc:black "$(expected random 1179x576 --seed 4)" -geometry +50+224 -composite \
    "$XVFB_WORK/expected-full.png"
  local differing
  differing=$(compare -metric AE "$XVFB_WORK/full.png" "$XVFB_WORK/expected-full.png" null: 2>&1) || true
  [[ "$differing" == 0 ]] || { note "$differing pixels differ from the picture at 9× on black"; return 1; }
}
wait_until 20 "the full screen" full_screen_exact
note "full screen: 9×, centred on black"

# --- the context menu still works there; Escape closes it and full screen stays
eval "$(xdotool getwindowgeometry --shell "$WIN")"
point_at 640 512
xdotool click 3
wait_until 10 "the context menu in full screen" popup_count 1
keys Escape
wait_until 10 "the context menu to close" popup_count 0
wait_until 10 "full screen after Escape in its menu" full_screen_exact

# --- F11 leaves it: the window as it was
keys F11
# back_as_before [client]: the screen as it was before full screen; with
# "client", only the main window's client area (its caption has changed).
back_as_before() {
  if [[ "${1:-}" == client ]]; then
    import -window "$WIN" "$XVFB_WORK/after.png"
    [[ "$(compare -metric AE "$XVFB_WORK/after.png" "$XVFB_WORK/windowed-client.png" null: 2>&1)" == 0 ]]
  else
    screenshot "$XVFB_WORK/after.png"
    [[ "$(compare -metric AE "$XVFB_WORK/after.png" "$XVFB_WORK/windowed.png" null: 2>&1)" == 0 ]]
  fi
}
wait_until 20 "the window as before full screen" back_as_before

# --- Full screen, Escape leaves it and nothing else: the capture that waits
# goes on, and Escape in the window then ends it. The pointer hides after two
# seconds at rest there, busy or not, and shows again when it moves.
# The simulator has sent its one screen: the capture waits.
keys alt+g
wait_until 20 "the capture to open the port" holds_port "$APP_PID" "$(cat "$XVFB_WORK/com2.path")"
keys F11
wait_until 20 "the full screen" full_screen_exact
if [[ -n "$cursor_probe" ]]; then
  point_at 640 500
  # hidden: the cursor's every pixel is transparent, so its hash is 0.
  pointer_hidden() { [[ "$("$cursor_probe")" == *" 0" ]]; }
  # shown: any other cursor (the busy one is animated, its frames differ).
  pointer_shown() { [[ "$("$cursor_probe")" =~ [0-9]+x[0-9]+\ [0-9a-f]+$ ]] && ! pointer_hidden; }
  pointer_shown || fail "no pointer before it rested: $("$cursor_probe")"
  wait_until 10 "the pointer to hide at rest" pointer_hidden
  point_at 660 520
  wait_until 5 "the pointer to show again" pointer_shown
  note "full screen: the pointer hid at rest and came back when moved"
else
  note "skipped the pointer: no cursor_probe (it needs libxfixes-dev)"
fi
keys Escape
wait_until 20 "the window as before full screen" back_as_before client
sleep 1
holds_port "$APP_PID" "$(cat "$XVFB_WORK/com2.path")" || fail "Escape in full screen ended the capture"
focus_window "$WIN"
keys Escape
wait_until 20 "the capture to end" not holds_port "$APP_PID" "$(cat "$XVFB_WORK/com2.path")"
note "Escape left full screen and nothing else; Escape in the window ended the capture"

keys alt+q
expect_exit 0
