#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The picture's context menu in the real program: right-click, "Save picture
# as…" and a typed path give the file, exact at 1× and at 4×; "Copy" at 4× read
# back with xclip; "Fit window to scale" measured on a screenshot; the series
# over a pseudo-terminal gives exact numbered files. Every picture is compared
# with the simulator's own nearest-neighbour picture of the screen.
source "$(dirname "$0")/lib.sh"
corvane=$(realpath "$1")
sim=$(realpath "$2")
source "$(dirname "$0")/capture_lib.sh"

xvfb_start wm
ports="$XDG_CONFIG_HOME/corvane/ports"
# What the program saves, apart from the test's own files: its file dialogs,
# hidden after use, still watch their folder, and Qt reads each new file there
# for its type. The screenshots that the test takes many times a second would
# keep a sanitizer build busy there for seconds.
out="$XVFB_WORK/out"
mkdir -p "$ports" "$XVFB_WORK/start" "$out"

# expected_rgb SCALE: the sample screen's pixels at that scale, as raw RGB.
expected_rgb() {
  "$sim" --pattern sample --write-picture "$XVFB_WORK/expected.ppm" "$((131 * $1))x$((64 * $1))"
  convert "$XVFB_WORK/expected.ppm" -depth 8 rgb:-
}

# same_picture FILE SCALE: the picture file shows the sample screen at that scale, pixel for pixel.
same_picture() {
  local size
  size=$(identify -format '%wx%h' "$1") || fail "$1 is no picture"
  [[ "$size" == "$((131 * $2))x$((64 * $2))" ]] || fail "$1 is $size, not ${2}×"
  cmp <(convert "$1" -depth 8 rgb:-) <(expected_rgb "$2") >/dev/null || fail "$1 differs from the screen at ${2}×"
}

# context KEY...: right-click in the picture, then the menu letters. Two
# right-clicks on one spot within the double-click time make a double-click,
# which opens no menu: each is a few pixels beside the one before.
context_clicks=0
context() {
  eval "$(xdotool getwindowgeometry --shell "$WIN")"
  context_clicks=$((context_clicks + 1))
  xdotool mousemove $((X + WIDTH / 2 + 12 * (context_clicks % 2))) $((Y + HEIGHT - 40)) click 3
  wait_until 10 "the context menu" has_popup "$APP_PID" "$WIN"
  local shown
  shown=$(popups "$APP_PID" "$WIN" | wc -l)
  keys "$1"
  # A first key of two opens a submenu, which the second is for.
  if (($# > 1)); then
    wait_until 10 "the submenu of $1" popup_count $((shown + 1))
    keys "${@:2}"
  fi
}

# focus_on NAME: waits until the program's window of that name has the keyboard.
focus_on() {
  wait_until 20 "the window $1" find_window "$APP_PID" "^$1\$"
  wait_until 20 "the window $1 to take the keyboard" has_focus "$(find_window "$APP_PID" "^$1\$")"
}

# screen_is PNG: a screenshot is the same as PNG.
screen_is() {
  screenshot "$XVFB_WORK/now.png"
  [[ "$(compare -metric AE "$1" "$XVFB_WORK/now.png" null: 2>&1)" == 0 ]]
}
screen_differs() { ! screen_is "$1"; }

# save_as PATH: "Save picture as…" with a typed path and Enter.
save_as() {
  context a
  focus_on 'Save picture as'
  keys ctrl+a
  xdotool type --delay 40 "$1"
  keys Return
  wait_until 20 "the file $1" test -s "$1"
}

# One capture of the sample screen, so that there is a picture to take out.
start_sim com2 --pty --link "$ports/com2" --pattern sample --times 0 --flat-out
cd "$XVFB_WORK/start"
start_app "$corvane"
keys alt+g
wait_until 30 "the capture" caption_is fini

# --- the Menu key and Shift+F10 open the menu once: one Escape leaves the screen as it was
wait_until 10 "the captured picture" shows_screen "$XVFB_WORK/before-menu.png" sample
for key in Menu shift+F10; do
  keys "$key"
  wait_until 10 "$key to open a menu" screen_differs "$XVFB_WORK/before-menu.png"
  keys Escape
  wait_until 10 "the screen as it was after $key and Escape" screen_is "$XVFB_WORK/before-menu.png"
done

# --- right-click → "Save picture as…" → typed path, at 1× and at 4×
save_as "$out/one.png"
same_picture "$out/one.png" 1
context s 4
save_as "$out/four.bmp"
[[ "$(head -c 2 "$out/four.bmp")" == BM ]] || fail "four.bmp is not a BMP file"
same_picture "$out/four.bmp" 4
save_as "$out/four.gif"
[[ "$(head -c 6 "$out/four.gif")" == GIF89a ]] || fail "four.gif is not a GIF file"
same_picture "$out/four.gif" 4

# --- "Copy" at 4×, read back by another program
context c
wait_until 10 "the picture on the clipboard" bash -c "xclip -selection clipboard -t TARGETS -o | grep -qx image/png"
timeout 10 xclip -selection clipboard -t image/png -o >"$XVFB_WORK/clip.png" || fail "xclip could not read the picture"
same_picture "$XVFB_WORK/clip.png" 4

# --- "Fit window to scale": the picture area is exactly 4×, each pixel a 4 x 4 square
# fitted_shown: the window is 524 wide and shows the picture at 4× at its bottom.
fitted_shown() {
  import -window "$WIN" "$XVFB_WORK/fitted.png"
  read -r width height <<<"$(identify -format '%w %h' "$XVFB_WORK/fitted.png")"
  ((width == 524)) || return 1
  convert "$XVFB_WORK/fitted.png" -crop "524x256+0+$((height - 256))" +repage "$XVFB_WORK/fitted-picture.png"
  cmp -s <(convert "$XVFB_WORK/fitted-picture.png" -depth 8 rgb:-) <(expected_rgb 4)
}
context f
wait_until 10 "the window fitted to 4×" fitted_shown
read -r width height <<<"$(identify -format '%w %h' "$XVFB_WORK/fitted.png")"
[[ "$width" == 524 ]] || fail "the fitted window is $width wide, not 524"
convert "$XVFB_WORK/fitted.png" -crop "524x256+0+$((height - 256))" +repage "$XVFB_WORK/fitted-picture.png"
same_picture "$XVFB_WORK/fitted-picture.png" 4
# Right above the picture is the menu bar's colour, not more of the picture.
above=$(pixel "$XVFB_WORK/fitted.png" 0 $((height - 257)))
[[ "$above" != "$(pixel "$XVFB_WORK/fitted.png" 0 $((height - 256)))" ]] || fail "the picture is taller than 256 rows"

# --- the series: three screens in a row give three numbered files, after the one there
series="$out/series"
mkdir -p "$series"
printf 'kept' >"$series/screen-0002.png"
context v
focus_on 'Save every capture to'
keys ctrl+a
xdotool type --delay 40 "$series"
keys Return
wait_until 20 "the folder dialog to close" not find_window "$APP_PID" '^Save every capture to$'
kill "$com2_pid"
wait "$com2_pid" 2>/dev/null || true
# Sent back to back at 9600 bit/s, on one open of the port.
start_sim com2 --pty --link "$ports/com2" --pattern sample --screens 3 --pause 0
focus_window "$WIN"
keys alt+g
wait_until 60 "three files" test -s "$series/screen-0005.png"
# The capture still holds the port it opened once, waiting for a fourth
# screen. Escape ends it and the series.
holds_port "$APP_PID" "$(cat "$XVFB_WORK/com2.path")" || fail "the port was closed between the screens"
keys Escape
wait_until 20 "the capture to end" not holds_port "$APP_PID" "$(cat "$XVFB_WORK/com2.path")"
[[ "$(ls "$series" | tr '\n' ' ')" == "screen-0002.png screen-0003.png screen-0004.png screen-0005.png " ]] ||
  fail "the series folder holds: $(ls "$series")"
[[ "$(cat "$series/screen-0002.png")" == kept ]] || fail "an existing file was replaced"
for n in 3 4 5; do same_picture "$series/screen-000$n.png" 4; done
note "series of three at 4× exact"

# --- the recording: three screens, each another, back to back at 9600 bit/s,
# give three frames at 4×, each shown 2 s, read back by Pillow
kill "$com2_pid"
wait "$com2_pid" 2>/dev/null || true
for n in 1 2 3; do
  "$sim" --pattern random --seed "$n" --write-picture "$XVFB_WORK/frame$n.ppm" 524x256
done
start_sim com2 --pty --link "$ports/com2" --pattern random --seed 1 --vary --screens 3 --pause 0
context t 2
context r
focus_on 'Record animation to'
keys ctrl+a
xdotool type --delay 40 "$out/session"
keys Return
wait_until 20 "the recording dialog to close" not find_window "$APP_PID" '^Record animation to$'
focus_window "$WIN"
keys alt+g
# frames GIF: how many frames, each the next seed's screen, each shown 2 s.
frames() {
  /usr/bin/python3 - "$1" "$XVFB_WORK/frame" <<'PY'
import sys
from PIL import Image, ImageSequence
image = Image.open(sys.argv[1])
count = 0
for n, frame in enumerate(ImageSequence.Iterator(image)):
    expected = Image.open("%s%d.ppm" % (sys.argv[2], n + 1)).convert("RGB").tobytes()
    if frame.convert("RGB").tobytes() != expected or frame.info.get("duration") != 2000:
        print("frame %d differs" % n)
        sys.exit(1)
    count += 1
print(count)
PY
}
# Valid after every frame: each look finds one more whole frame, never a broken file.
looks=()
last=0
deadline=$((SECONDS + 60))
until ((last == 3)); do
  ((SECONDS < deadline)) || { fail "no three frames: ${looks[*]}"; break; }
  if [[ -s "$out/session.gif" ]]; then
    got=$(frames "$out/session.gif") || { fail "session.gif: $got"; break; }
    ((got == last)) || { looks+=("$got"); last=$got; }
  fi
  sleep 0.1
done
note "frames seen as they were written: ${looks[*]}"
screenshot "$XVFB_WORK/recorded.png"
holds_port "$APP_PID" "$(cat "$XVFB_WORK/com2.path")" || fail "the port was closed between the screens"
# Unchecking the entry ends the recording and the capture waiting for a fourth.
context r
wait_until 20 "the capture to end" not holds_port "$APP_PID" "$(cat "$XVFB_WORK/com2.path")"
[[ "$(frames "$out/session.gif")" == 3 ]] || fail "session.gif after the end: $(frames "$out/session.gif")"

# --- Keep receiving: three screens back to back, each drawn as it arrives;
# the picture on screen checked after each, nothing written
kill "$com2_pid"
wait "$com2_pid" 2>/dev/null || true
context f
start_sim com2 --pty --link "$ports/com2" --pattern random --seed 7 --vary --screens 3 --pause 0
context k
before=$(ls -A "$XVFB_WORK/start" | tr '\n' ' ')
focus_window "$WIN"
keys alt+g
# shown_seed SEED: the window's picture at 4× is that seed's screen, below
# the top quarter, where the session's indicator is drawn over it.
shown_seed() {
  import -window "$WIN" "$XVFB_WORK/live.png"
  read -r width height <<<"$(identify -format '%w %h' "$XVFB_WORK/live.png")"
  convert "$XVFB_WORK/live.png" -crop "524x192+0+$((height - 192))" +repage -depth 8 rgb:"$XVFB_WORK/live.rgb"
  "$sim" --pattern random --seed "$1" --write-picture "$XVFB_WORK/live-expected.ppm" 524x256
  cmp -s "$XVFB_WORK/live.rgb" <(convert "$XVFB_WORK/live-expected.ppm" -crop 524x192+0+64 +repage -depth 8 rgb:-)
}
for seed in 7 8 9; do
  wait_until 30 "the screen of seed $seed on show" shown_seed "$seed"
done
holds_port "$APP_PID" "$(cat "$XVFB_WORK/com2.path")" || fail "Keep receiving closed the port"
keys Escape
wait_until 20 "Keep receiving to end on Escape" not holds_port "$APP_PID" "$(cat "$XVFB_WORK/com2.path")"
caption_is "annulé" || fail "caption after Escape: $(caption)"
[[ "$(ls -A "$XVFB_WORK/start" | tr '\n' ' ')" == "$before" ]] || fail "Keep receiving wrote: $(ls -A "$XVFB_WORK/start")"
note "Keep receiving: three screens shown in turn"
