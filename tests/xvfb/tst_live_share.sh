#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Share live view in the real program: the picture's menu opens the dialog,
# Copy address puts the address on the clipboard, the QR code on the screen
# (in the dialog and shown large) reads back as that address with zbarimg,
# the server listens on 127.0.0.1 only and serves the screen shown, pixel for
# pixel, and a viewer changes the indicator; SIGTERM ends the program with
# every connection and the listening socket gone.
source "$(dirname "$0")/lib.sh"
corvane=$(realpath "$1")
sim=$(realpath "$2")
source "$(dirname "$0")/capture_lib.sh"

xvfb_start wm
trap 'status=$?; ((status == 0)) || cat "$XVFB_WORK/app.log" >&2; xvfb_cleanup' EXIT
ports="$XDG_CONFIG_HOME/corvane/ports"
mkdir -p "$ports"

# listening PORT: the addresses a socket listens on at that port.
listening() { ss -Hltn "sport = :$1" | awk '{print $4}'; }
# decoded PNG: the text of the QR code zbarimg finds there.
decoded() { zbarimg --raw -q "$1" 2>/dev/null || true; }
window_of() { find_window "$APP_PID" "^$1\$"; }

start_sim com2 --pty --link "$ports/com2" --pattern sample --times 0 --flat-out
# Signals that the test's caller ignores would stay ignored: set them back first.
start_app env --default-signal "$corvane"
keys alt+g
wait_until 30 "the capture" caption_is fini

# "&Scale" has the menu's S first: up from the end, past Quit, Full screen and History.
eval "$(xdotool getwindowgeometry --shell "$WIN")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 40)) click 3
wait_until 10 "the context menu" has_popup "$APP_PID" "$WIN"
keys Up Up Up Up Return
wait_until 20 "the dialog" window_of 'Share live view'
dialog=$(window_of 'Share live view')
focus_window "$dialog"
keys alt+c
wait_until 10 "the address on the clipboard" bash -c "xclip -o -selection clipboard | grep -q '^http://'"
address=$(xclip -o -selection clipboard)
[[ "$address" =~ ^http://127\.0\.0\.1:([0-9]+)/([0-9a-f]{32})/$ ]] || fail "not a local address: $address"
port=${BASH_REMATCH[1]}
note "sharing at $address"
[[ "$(listening "$port")" == "127.0.0.1:$port" ]] || fail "listening on $(listening "$port"), not 127.0.0.1 only"

# The code on the screen, as a phone's camera would see it.
import -window "$dialog" "$XVFB_WORK/dialog.png"
[[ "$(decoded "$XVFB_WORK/dialog.png")" == "$address" ]] || fail "the dialog's code reads '$(decoded "$XVFB_WORK/dialog.png")'"
keys alt+l
wait_until 20 "the code shown large" window_of 'Live view address'
large=$(window_of 'Live view address')
wait_until 10 "the code on the whole screen" bash -c \
  "xwininfo -id $large | grep -q 'Width: ${XVFB_SCREEN_WIDTH:-1024}'"
screenshot "$XVFB_WORK/large.png"
[[ "$(decoded "$XVFB_WORK/large.png")" == "$address" ]] || fail "the large code reads '$(decoded "$XVFB_WORK/large.png")'"
focus_window "$large"
keys Escape
wait_until 10 "the large code closed" not window_of 'Live view address'
# Closing the dialog leaves the sharing on, and the picture in sight.
focus_window "$dialog"
keys Escape
wait_until 10 "the dialog closed" not window_of 'Share live view'

# The screen shown, served at 1x, pixel for pixel.
curl -sf -o "$XVFB_WORK/served.png" "${address}screen.png" || fail "no screen.png"
"$sim" --pattern sample --write-picture "$XVFB_WORK/expected.ppm" 131x64
differing=$(compare -metric AE "$XVFB_WORK/served.png" "$XVFB_WORK/expected.ppm" null: 2>&1) || true
[[ "$differing" == 0 ]] || fail "screen.png: $differing pixels differ from the screen shown"

# A viewer on the push channel, counted over the picture ("● SHARED · 0
# viewers" becomes "1 viewer"), when the stop comes.
import -window "$WIN" "$XVFB_WORK/no-viewer.png"
window_differs() {
  import -window "$WIN" "$XVFB_WORK/now.png"
  [[ "$(compare -metric AE "$XVFB_WORK/no-viewer.png" "$XVFB_WORK/now.png" null: 2>&1)" != 0 ]]
}
curl -sN "${address}events" >"$XVFB_WORK/events.log" 2>&1 &
viewer=$!
wait_until 10 "the viewer's first screen" grep -q '^event: screen' "$XVFB_WORK/events.log"
wait_until 10 "the indicator to count the viewer" window_differs
kill -TERM "$APP_PID"
expect_exit 143
[[ -z "$(listening "$port")" ]] || fail "still listening after SIGTERM: $(listening "$port")"
viewer_gone() { ! kill -0 "$viewer" 2>/dev/null; }
wait_until 5 "the viewer's connection closed" viewer_gone
echo PASS
