#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Screen-file conversion and the clipboard as a person uses them: Alt+V opens the
# file dialog, a full path typed and Enter writes the BMP file beside the source
# and shows the screen; a missing file gives the error box; Alt+C puts the picture
# on the clipboard, read back by another program while Corvane runs.
source "$(dirname "$0")/lib.sh"
corvane=$(realpath "$1")
fixture=$(realpath "$2")

xvfb_start wm

# shot NAME: a screenshot in the work folder, and a copy in $CORVANE_SCREENSHOTS if set.
shot() {
  screenshot "$XVFB_WORK/$1.png"
  if [[ -n "${CORVANE_SCREENSHOTS:-}" ]]; then cp "$XVFB_WORK/$1.png" "$CORVANE_SCREENSHOTS/"; fi
}

# corners: "BOTTOM-LEFT BOTTOM-RIGHT" colours of the main window's client area.
corners() {
  import -window "$WIN" "$XVFB_WORK/client.png"
  local size width height
  size=$(identify -format '%w %h' "$XVFB_WORK/client.png")
  read -r width height <<<"$size"
  echo "$(pixel "$XVFB_WORK/client.png" 2 $((height - 3))) $(pixel "$XVFB_WORK/client.png" $((width - 3)) $((height - 3)))"
}
corners_are() {
  local shown
  shown=$(corners)
  [[ "$shown" == "$1" ]] || { note "the window shows $shown"; return 1; }
}

# Spaces here; names beyond ASCII are typed in the offscreen tests, as xdotool
# can't type them reliably under load.
folder="$XVFB_WORK/my screens"
mkdir -p "$folder" "$XVFB_WORK/start"
"$fixture" gray "$folder/SCREEN 1.GRB" "$XVFB_WORK/expected.bmp" "$XVFB_WORK/expected.rgb"
# Another program's text on the clipboard, which the copy must replace.
echo "text from another program" | xclip -selection clipboard -i -quiet >/dev/null 2>&1 &
XVFB_PIDS+=($!)
wait_until 15 "xclip to own the clipboard" bash -c 'xclip -selection clipboard -o | grep -q "another program"'
cd "$XVFB_WORK/start"  # the dialog starts in the current folder
start_app "$corvane"

# --- Alt+V, the dialog, a typed full path and Enter
keys alt+v
wait_until 20 "the file dialog" find_window "$APP_PID" '^Open$'
wait_until 20 "the file dialog to take the keyboard" has_focus "$(find_window "$APP_PID" '^Open$')"
shot dialog
xdotool type --delay 120 "$folder/SCREEN 1.GRB"
shot typed
keys Return
wait_until 20 "the BMP file" test -s "$folder/SCREEN 1.BMP"
cmp "$folder/SCREEN 1.BMP" "$XVFB_WORK/expected.bmp" || fail "the BMP file's bytes are wrong"
[[ "$(ls -A "$folder" | sort | tr '\n' '|')" == "SCREEN 1.BMP|SCREEN 1.GRB|" ]] || fail "unexpected files: $(ls -A "$folder")"
find_window "$APP_PID" '^Open$' >/dev/null && fail "the dialog is still open"

# The window shows the file's screen: level 2 at the bottom left, level 1 at the bottom right.
wait_until 10 "the window to show the file's screen" corners_are "80,80,80 120,120,120"
shot converted

# --- Alt+C: the picture on the clipboard, and only it
keys alt+c
offers_png() {
  local offered
  offered=$(xclip -selection clipboard -t TARGETS -o)
  grep -qx 'image/png' <<<"$offered" || { echo "offered: $offered"; return 1; }
}
wait_until 10 "image/png on the clipboard" offers_png
targets=$(xclip -selection clipboard -t TARGETS -o)
grep -qiE '^(UTF8_STRING|STRING|TEXT|text/plain.*)$' <<<"$targets" && fail "text is still offered: $targets"
timeout 10 xclip -selection clipboard -t image/png -o >"$XVFB_WORK/clip.png" || fail "xclip could not read the picture"
[[ "$(identify -format '%wx%h' "$XVFB_WORK/clip.png")" == "131x64" ]] || fail "the clipboard picture is not 131 x 64"
convert "$XVFB_WORK/clip.png" -depth 8 rgb:- | cmp - "$XVFB_WORK/expected.rgb" || fail "the clipboard picture's pixels are wrong"

# --- Alt+O, a missing file: the error box, then the program goes on
keys alt+o
wait_until 20 "the file dialog" find_window "$APP_PID" '^Open$'
wait_until 20 "the file dialog to take the keyboard" has_focus "$(find_window "$APP_PID" '^Open$')"
xdotool type --delay 20 "$XVFB_WORK/none.GRB"
keys Return
wait_until 20 "the error box" find_window "$APP_PID" '^corvane$'
wait_until 20 "the error box to take the keyboard" has_focus "$(find_window "$APP_PID" '^corvane$')"
shot error
keys Return
wait_until 20 "the error box to close" bash -c "! xdotool search --onlyvisible --name '^corvane\$' >/dev/null"
[[ ! -e "$XVFB_WORK/none.BMP" ]] || fail "a BMP file was written for a missing source"
shot after-error
shown=$(corners)
[[ "$shown" == "80,80,80 120,120,120" ]] || fail "the picture changed after the failed conversion: $shown"

# On a loaded machine openbox may not yet have given the focus back to the
# main window when the box is gone; Alt+Q would then go nowhere.
focus_window "$WIN"
keys alt+q
expect_exit 0
echo "PASS"
