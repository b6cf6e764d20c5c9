#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The simulated calculator's lesson, as the demo plays it: on an open port the
# sample screen and then the lesson's screens one after the other, for as long
# as the port stays open; a new open starts again from the sample, so that a
# single capture still gets the one demo screen.
# Usage: tst_sim_lesson.sh CORVANE-CAPTURE CORVANE-CONVERT CORVANE-SIM
set -euo pipefail
capture=$(realpath "$1") convert_tool=$(realpath "$2") sim=$(realpath "$3")
work=$(mktemp -d /tmp/corvane-lesson-test.XXXXXX)
sim_pid=
cleanup() {
  [[ -n $sim_pid ]] && kill "$sim_pid" 2>/dev/null
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config"
cd "$work"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# pixels PICTURE: its pixels as RGB bytes.
pixels() { convert "$1" -depth 8 rgb:-; }
# reference PATTERN: the pattern's picture as corvane-convert writes it.
reference() {
  "$sim" --pattern "$1" --write-file "$work/$1.grb"
  "$convert_tool" "$work/$1.grb"
  echo "$work/$1.BMP"
}

"$sim" --pty --pattern sample --times 0 --lesson --pause 300 --flat-out >sim.path 2>sim.log &
sim_pid=$!
for _ in $(seq 100); do [[ -s sim.path ]] && break; sleep 0.05; done
pty=$(head -1 sim.path)
[[ -n $pty ]] || { echo "the simulator did not start: $(cat sim.log)" >&2; exit 1; }

# One open, four screens: the sample, then the lesson from its start.
"$capture" -p "$pty" --count 4 --timeout 20 -o run.bmp 2>capture.log || fail "capture: $(cat capture.log)"
expected=(sample lesson-1 lesson-2 lesson-3)
for i in 0 1 2 3; do
  name=$(printf 'run-%04d.bmp' $((i + 1)))
  [[ -f $name ]] || { fail "$name missing"; continue; }
  cmp -s <(pixels "$name") <(pixels "$(reference "${expected[$i]}")") || fail "$name is not ${expected[$i]}"
done

# The next open, a single capture: the sample again, not the lesson's next screen.
sleep 1
"$capture" -p "$pty" --timeout 20 -o again.bmp 2>capture.log || fail "capture: $(cat capture.log)"
cmp -s <(pixels again.bmp) <(pixels "$(reference sample)") || fail "a new open did not start from the sample"

# Each lesson screen unlike the one before it.
previous=$(reference sample)
for n in 1 2 3 4 5 6 7; do
  current=$(reference "lesson-$n")
  cmp -s <(pixels "$previous") <(pixels "$current") && fail "lesson-$n is the screen before it"
  previous=$current
done

[[ $failures -eq 0 ]] || { echo "$failures failure(s)" >&2; exit 1; }
echo "all lesson checks passed"
