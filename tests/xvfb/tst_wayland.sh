#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window native under Wayland: Debian's Weston, headless, no X server at
# all. `corvane FILE` opens its window with the desktop file's name as its app
# id and shows the screen file's picture exactly; Weston's own screenshots
# show it, as no X tool can.
# Usage: tst_wayland.sh CORVANE CORVANE-SIM FIND-PICTURE
set -euo pipefail
corvane=$1 sim=$2 find_picture=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
note() { echo "# $*" >&2; }
command -v weston >/dev/null && command -v weston-screenshooter >/dev/null \
  || { echo "SKIP: weston and weston-screenshooter are not installed"; exit 0; }

work=$(mktemp -d /tmp/corvane-wayland.XXXXXX)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -m 700 -p "$XDG_RUNTIME_DIR" "$HOME"
unset DISPLAY QT_QPA_PLATFORM
export XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=corvane-test

# --debug lets weston-screenshooter take screenshots.
weston --backend=headless-backend.so --use-pixman --debug --socket="$WAYLAND_DISPLAY" \
  --width=1024 --height=768 --idle-time=0 >"$work/weston.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do [[ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ]] && break; sleep 0.05; done
[[ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ]] || { cat "$work/weston.log" >&2; fail "Weston did not start"; }

"$sim" --pattern levels --write-file "$work/levels.grb"
"$sim" --pattern levels --write-picture "$work/expected.ppm" 427x235
mkdir "$work/files" && cp "$work/levels.grb" "$work/files/"
# The protocol log names the app id the window gives the compositor.
WAYLAND_DEBUG=client "$corvane" "$work/files/levels.grb" >"$work/app.log" 2>&1 &
app=$!
pids+=($app)

shots="$work/shots"
mkdir "$shots"
found=
for _ in $(seq 60); do
  kill -0 "$app" 2>/dev/null || { tail -20 "$work/app.log" >&2; fail "corvane ended under Wayland"; }
  rm -f "$shots"/*.png
  (cd "$shots" && weston-screenshooter >/dev/null 2>&1) || true
  shot=$(ls "$shots"/*.png 2>/dev/null | head -1 || true)
  if [[ -n "$shot" ]] && found=$(/usr/bin/python3 "$find_picture" "$shot" "$work/expected.ppm" 2>"$work/find.log"); then
    break
  fi
  found=
  sleep 0.5
done
[[ -n "$found" ]] || fail "the picture is not on Weston's screen: $(cat "$work/find.log")"
note "the 427 x 235 picture stands exact at $found"
grep -q 'set_app_id("io.github.corvane.Corvane")' "$work/app.log" || fail "the window's app id is not the desktop file's name"
grep -q 'wl_display' "$work/app.log" || fail "no Wayland protocol in the log"
[[ "$(ls -A "$work/files")" == levels.grb ]] || fail "showing the file wrote $(ls "$work/files")"
echo "PASS"
