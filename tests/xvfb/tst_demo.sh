#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The demo mode (docs/serial.md): Com2 is a simulated calculator that sends its sample
# screen each time a capture opens the port; the user's configuration is not touched.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_lib.sh"
demo=$1
corvane=$2
sim=$3

xvfb_start
export TMPDIR="$XVFB_WORK/tmp"
mkdir -p "$TMPDIR"
"$demo" "$corvane" "$sim" >"$XVFB_WORK/demo.log" 2>&1 &
APP_PID=$!
wait_until 15 "the demo's window" xdotool search --onlyvisible --name '^Form1$'
WIN=$(xdotool search --onlyvisible --name '^Form1$' | head -1)
focus_window "$WIN"
grep -q 'Com2 is a simulated calculator' "$XVFB_WORK/demo.log" || fail "the demo did not say what it is"

# Each capture gets the whole screen, paced as the device sends it.
for command in alt+g alt+w alt+g; do
  keys "$command"
  wait_until 20 "the caption to count" bash -c "xprop -id $WIN WM_NAME | grep -q '\"[0-9]*\"'"
  wait_until 20 "fini" caption_is fini
done
wait_until 10 "the demo's picture" shows_screen "$XVFB_WORK/demo.png" sample

[[ -d "$HOME/.config/corvane" ]] && fail "the demo wrote into the user's configuration"
keys alt+q
expect_exit 0 10
[[ -z "$(ls -A "$TMPDIR")" ]] || fail "the demo left $(ls "$TMPDIR") behind"
pgrep -f "corvane-sim.*$TMPDIR" >/dev/null && fail "the simulated device is still running"
echo "PASS"
