#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window on a desktop of today: its command line before any display,
# screen files named on it (as the file manager opens them), the shortcuts
# Ctrl+C and Ctrl+Q, settings that outlast a run, and the save dialog that
# refuses a picture type it can't write.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_lib.sh"  # caption_is
corvane=$1
sim=$2
find_picture=$3

# --- the command line, with no display at all
for args in --help -h --version; do
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$corvane" $args) || fail "corvane $args failed"
  [[ -n "$out" ]] || fail "corvane $args printed nothing"
done
env -u DISPLAY "$corvane" --help | grep -q '^Usage: corvane \[OPTION\]... \[FILE\]...' || fail "--help's usage line"
env -u DISPLAY "$corvane" --help | grep -q -- '--demo' || fail "--help does not list --demo"
[[ "$(env -u DISPLAY "$corvane" --version)" =~ ^corvane\ \(Corvane\)\ [0-9]+\.[0-9]+ ]] || fail "--version"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY "$corvane" --full-screen >/dev/null 2>"$XVFB_WORK/usage.err" || status=$?
[[ $status == 2 ]] || fail "an unknown option: exit status $status"
[[ "$(cat "$XVFB_WORK/usage.err")" == "corvane: unrecognized option '--full-screen'
Try 'corvane --help' for more information." ]] || fail "an unknown option says: $(cat "$XVFB_WORK/usage.err")"

# --- no display to open: one line naming it and exit status 1, never Qt's abort
# (134) and its page about plugins. Each row: the environment, then the line.
nodisplay_rows=(
  "-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM|corvane: no display: neither DISPLAY nor WAYLAND_DISPLAY is set."
  "-u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb|corvane: no display: DISPLAY is not set."
  "-u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:999|corvane: can't open the display :999."
  "-u DISPLAY WAYLAND_DISPLAY=corvane-none QT_QPA_PLATFORM=wayland|corvane: can't open the Wayland display corvane-none."
  "-u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=corvane-none|corvane: can't start Qt's platform \"corvane-none\"."
)
nodisplay_dir="$XVFB_WORK/nodisplay"
# (A runtime folder, so that Wayland's own library has nothing to say.)
mkdir -p -m 700 "$nodisplay_dir/runtime"
for row in "${nodisplay_rows[@]}"; do
  environment=${row%%|*} expected=${row#*|}
  status=0
  # shellcheck disable=SC2086  # the row's words are env's arguments
  XDG_RUNTIME_DIR="$nodisplay_dir/runtime" env -u XDG_SESSION_TYPE $environment "$corvane" "$nodisplay_dir/screen.grb" \
    >/dev/null 2>"$nodisplay_dir/err" || status=$?
  [[ $status == 1 ]] || fail "with $environment: exit status $status, not 1: $(cat "$nodisplay_dir/err")"
  [[ "$(cat "$nodisplay_dir/err")" == "$expected" ]] || fail "with $environment it says: $(cat "$nodisplay_dir/err")"
done
# With -display, the display named there.
status=0
env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE DISPLAY=:0 "$corvane" -display :998 2>"$nodisplay_dir/err" || status=$?
[[ $status == 1 && "$(cat "$nodisplay_dir/err")" == "corvane: can't open the display :998." ]] \
  || fail "with -display :998: exit status $status, saying $(cat "$nodisplay_dir/err")"

xvfb_start wm
files="$XVFB_WORK/files"
mkdir -p "$files"
"$sim" --pattern levels --write-file "$files/levels.grb"
"$sim" --pattern checker --write-file "$files/checker.grb"
head -c 1000 "$files/levels.grb" >"$files/short.grb"
listing() { (cd "$files" && ls -lA --time-style=+%s.%N); }
before=$(listing)

# --- corvane FILE: the file's screen, exact, and nothing written anywhere
# shows_picture SHOT PICTURE: a screenshot in which the picture is found, pixel for pixel.
shows_picture() {
  screenshot "$1"
  /usr/bin/python3 "$find_picture" "$1" "$2" >/dev/null
}
# The window at its designed size shows the screen stretched over 427 x 235 pixels.
"$sim" --pattern levels --write-picture "$XVFB_WORK/levels.ppm" 427x235
start_app "$corvane" "$files/levels.grb"
wait_until 10 "the file's screen shown" shows_picture "$XVFB_WORK/file.png" "$XVFB_WORK/levels.ppm"
caption_is Form1 || fail "the caption is $(caption), not a conversion's"
keys ctrl+q
expect_exit 0
[[ "$(listing)" == "$before" ]] || fail "showing the file changed its folder: $(listing)"
[[ -z "$(ls -A "$XDG_CONFIG_HOME")" ]] || fail "showing a file wrote $(ls -R "$XDG_CONFIG_HOME")"

# --- several files: a short one's error box, Return presses OK, then each in turn; the last stays
# (The error box is up before the window can take the keyboard, so not start_app.)
"$corvane" "$files/short.grb" "$files/checker.grb" "$files/levels.grb" >"$XVFB_WORK/app.log" 2>&1 &
APP_PID=$!
wait_until 20 "the error box" find_window "$APP_PID" '^corvane$'
box=$(find_window "$APP_PID" '^corvane$')
focus_window "$box"
keys Return
wait_until 20 "the error box to close" bash -c "! xdotool search --onlyvisible --name '^corvane\$' >/dev/null"
WIN=$(find_window "$APP_PID" '^Form1$')
wait_until 10 "the last file's screen shown" shows_picture "$XVFB_WORK/files.png" "$XVFB_WORK/levels.ppm"
keys ctrl+q
expect_exit 0

# --- a stop signal while the start's error box is up ends the program as it
# would during any dialog: 128 + its number. With --demo and two missing
# files, the second box never shows and the simulator goes too.
for args in "/nonexistent.grb" "--demo $files/gone.grb $files/gone-too.grb"; do
  # shellcheck disable=SC2086  # the row's words are the arguments
  "$corvane" $args >"$XVFB_WORK/app.log" 2>&1 &
  APP_PID=$!
  wait_until 20 "the error box ($args)" find_window "$APP_PID" '^corvane$'
  children=$(pgrep -P "$APP_PID" || true)
  kill -TERM "$APP_PID"
  expect_exit 143 10
  for child in $children; do
    kill -0 "$child" 2>/dev/null && fail "the simulator $child outlived the window ($args)"
  done
done

start_app "$corvane" "$files/levels.grb"
wait_until 10 "the file's screen shown" shows_picture "$XVFB_WORK/files.png" "$XVFB_WORK/levels.ppm"

# --- Ctrl+C at 3× (chosen in the picture's menu), Ctrl+Q, and 3× again after a restart
focus_window "$WIN"
keys Menu
wait_until 10 "the picture's menu" popup_count 1
keys s
wait_until 10 "the scale submenu" popup_count 2
keys 3
wait_until 10 "the menus to close" popup_count 0
clipboard_size() {
  xclip -selection clipboard -t image/png -o >"$XVFB_WORK/clip.png" 2>/dev/null && identify -format '%wx%h' "$XVFB_WORK/clip.png"
}
keys ctrl+c
wait_until 10 "a 393 x 192 picture on the clipboard" bash -c "[[ \$(xclip -selection clipboard -t image/png -o 2>/dev/null | identify -format '%wx%h' -) == 393x192 ]]"
clipboard_size >/dev/null
"$sim" --pattern levels --write-picture "$XVFB_WORK/levels3.ppm" 393x192
differ=$(compare -metric AE "$XVFB_WORK/clip.png" "$XVFB_WORK/levels3.ppm" null: 2>&1 || true)
[[ "$differ" == 0 ]] || fail "Ctrl+C put a picture on the clipboard that differs in $differ pixels from the screen at 3×"
keys ctrl+q
expect_exit 0
conf="$XDG_CONFIG_HOME/corvane/corvane.conf"
grep -qx 'scale=3' "$conf" || fail "the settings file does not keep 3×: $(cat "$conf")"
grep -qi 'port\|com[1-4]' "$conf" && fail "the settings file keeps the port: $(cat "$conf")"
start_app "$corvane"
keys ctrl+c
wait_until 10 "Ctrl+C at 3× after the restart" bash -c "[[ \$(xclip -selection clipboard -t image/png -o 2>/dev/null | identify -format '%wx%h' -) == 393x192 ]]"

# --- "Save picture as…" refuses shot.jpg with a message and stays open; nothing is written
mkdir -p "$XVFB_WORK/out"
keys ctrl+s
wait_until 20 "the save dialog" find_window "$APP_PID" '^Save picture as$'
dialog=$(find_window "$APP_PID" '^Save picture as$')
focus_window "$dialog"
xdotool type --delay 60 "$XVFB_WORK/out/shot.jpg"
keys Return
save_windows() { xdotool search --onlyvisible --name '^Save picture as$' 2>/dev/null | wc -l; }
wait_until 10 "the refusal" bash -c "[[ \$(xdotool search --onlyvisible --name '^Save picture as\$' | wc -l) == 2 ]]"
keys Return
wait_until 10 "the refusal to close" bash -c "[[ \$(xdotool search --onlyvisible --name '^Save picture as\$' | wc -l) == 1 ]]"
# The dialog stays open: the keyboard goes back to it, not to the main window.
wait_until 10 "the save dialog to stay open with the keyboard" has_focus "$dialog"
[[ "$(save_windows)" == 1 ]] || fail "the save dialog did not stay open"
keys Escape
wait_until 10 "the save dialog to close" bash -c "! xdotool search --onlyvisible --name '^Save picture as\$' >/dev/null"
[[ -z "$(ls -A "$XVFB_WORK/out")" ]] || fail "the refused name wrote $(ls "$XVFB_WORK/out")"
focus_window "$WIN"
keys ctrl+q
expect_exit 0

# --- a broken settings file: the defaults, no crash, and the file left as it was
printf '\x00\xff[General\nscale=\x01\n' >"$conf"
cp "$conf" "$XVFB_WORK/broken.conf"
start_app "$corvane"
keys ctrl+c
wait_until 10 "Ctrl+C at 1× with a broken settings file" bash -c "[[ \$(xclip -selection clipboard -t image/png -o 2>/dev/null | identify -format '%wx%h' -) == 131x64 ]]"
keys ctrl+q
expect_exit 0
cmp -s "$conf" "$XVFB_WORK/broken.conf" || fail "the broken settings file was changed"

# --- a named pipe in place of the settings file: nothing waits on it, the
# defaults, and the pipe is left as it is
rm "$conf"
mkfifo "$conf"
start_app "$corvane"
keys ctrl+c
wait_until 10 "Ctrl+C at 1× with a named pipe for settings" bash -c "[[ \$(xclip -selection clipboard -t image/png -o 2>/dev/null | identify -format '%wx%h' -) == 131x64 ]]"
keys ctrl+q
expect_exit 0
[[ -p "$conf" ]] || fail "the named pipe in place of the settings file was replaced"
echo "PASS"
