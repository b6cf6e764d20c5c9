#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `corvane --demo` (docs/serial.md): Com2 is a simulated calculator that sends its
# sample screen each time a capture opens the port, for that run only; the
# user's ports are not touched, and no link is left behind, even after a crash.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_lib.sh"
corvane=$1
sim=$2

xvfb_start
export TMPDIR="$XVFB_WORK/tmp"
mkdir -p "$TMPDIR"
# The user's own Com2, which the demo must leave alone.
mkdir -p "$XDG_CONFIG_HOME/corvane/ports"
ln -s /dev/ttyS1 "$XDG_CONFIG_HOME/corvane/ports/com2"

start_app "$corvane" --demo
grep -q 'Com2 is a simulated calculator' "$XVFB_WORK/app.log" || fail "the demo did not say what it is"

# Each capture gets the whole screen, paced as the device sends it.
for command in alt+g alt+w alt+g; do
  keys "$command"
  wait_until 20 "the caption to count" bash -c "xprop -id $WIN WM_NAME | grep -q '\"[0-9]*\"'"
  wait_until 20 "fini" caption_is fini
done
wait_until 10 "the demo's picture" shows_screen "$XVFB_WORK/demo.png" sample

[[ "$(readlink "$XDG_CONFIG_HOME/corvane/ports/com2")" == /dev/ttyS1 ]] || fail "the demo changed the user's Com2"
[[ -z "$(ls -A "$XDG_CONFIG_HOME/corvane" | grep -v '^ports$')" ]] || fail "the demo wrote into the user's configuration"
keys ctrl+q
expect_exit 0 10
[[ -z "$(ls -A "$TMPDIR")" ]] || fail "the demo left $(ls -R "$TMPDIR") behind"
pgrep -f "corvane-sim.*$TMPDIR" >/dev/null && fail "the simulated device is still running"

# A crash: the simulator removes its link and ends by itself.
start_app "$corvane" --demo
links=$(find "$TMPDIR" -type l)
[[ -n "$links" ]] || fail "no demo link while the demo runs"
kill -SEGV "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
APP_PID=
sim_gone() { ! pgrep -f "corvane-sim.*$TMPDIR" >/dev/null; }
wait_until 10 "the simulated device to end after the crash" sim_gone
[[ -z "$(find "$TMPDIR" -type l)" ]] || fail "a crash left the link $(find "$TMPDIR" -type l)"

# The folder that the crash, or SIGKILL, leaves goes at the next start of the
# demo, once that run is over for sure; a folder of a live run stays.
crashed=$(find "$TMPDIR" -mindepth 1 -maxdepth 1 -name 'corvane-demo-*')
[[ -n $crashed ]] || note "the crash left no folder"
sleep 60 &
live=$!
XVFB_PIDS+=("$live") # ended by the cleanup should a check fail before its kill
boot=$(tr -d - </proc/sys/kernel/random/boot_id | cut -c1-16)
space=$(readlink /proc/self/ns/pid | tr -dc 0-9)
start=$(sed 's/.*) //' "/proc/$live/stat" | cut -d' ' -f20)
mkdir "$TMPDIR/corvane-demo-$boot-$space-$live-$start-Ab3dE6"
start_app "$corvane" --demo
[[ -z $crashed || ! -e $crashed ]] || fail "the crashed demo's folder $crashed is still there"
killed=$(find "$TMPDIR" -mindepth 1 -maxdepth 1 -name 'corvane-demo-*' -newer "$TMPDIR/corvane-demo-$boot-$space-$live-$start-Ab3dE6")
kill -KILL "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
APP_PID=
wait_until 10 "the simulated device to end after SIGKILL" sim_gone
[[ -n $killed && -d $killed ]] || fail "no folder of the killed demo: $(ls -A "$TMPDIR")"
start_app "$corvane" --demo
[[ ! -e $killed ]] || fail "the killed demo's folder $killed is still there"
keys ctrl+q
expect_exit 0 10
[[ "$(ls -A "$TMPDIR")" == "corvane-demo-$boot-$space-$live-$start-Ab3dE6" ]] \
  || fail "after the demos: $(ls -A "$TMPDIR")"
kill "$live"

# tools/run --demo starts the same.
grep -q 'corvane --demo' "$(dirname "$0")/../../tools/run" || fail "tools/run --demo does not call corvane --demo"
echo "PASS"
