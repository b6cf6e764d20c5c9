#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# corvane-capture --serve as a user runs it: the device simulator sends two
# screens over a pseudo-terminal, eight seconds apart; headless Chromium
# loads the live view's page and the screenshots show each screen, pixel for
# pixel, at the largest whole scale that fits, the second without a reload
# after the page's connection was cut.
# Then a stop: the exit status, the screens kept with -o, nothing listening.
# Usage: tst_live_view.sh CORVANE-CAPTURE CORVANE-SIM LIVE-PAGE.PY [SCREENSHOT]
set -euo pipefail
capture=$(realpath "$1") sim=$(realpath "$2") live_page=$(realpath "$3") keep_shot=${4:-}
chromium=$(command -v chromium || true)
if [[ -z "$chromium" ]]; then
  echo "SKIP: chromium is not installed (tools/deps.sh test)"
  exit 0
fi
work=$(mktemp -d /tmp/corvane-live-test.XXXXXX)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config" HOME="$work"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
cd "$work"

seed=7
"$sim" --pty --pattern random --seed "$seed" --vary --screens 2 --pause 8000 --flat-out >sim.path 2>sim.log &
pids+=($!)
deadline=$((SECONDS + 10))
until [[ -s sim.path ]]; do
  ((SECONDS < deadline)) || { echo "FAIL: the simulator did not start: $(cat sim.log)" >&2; exit 1; }
  sleep 0.05
done
pty=$(head -1 sim.path)
# The screens the simulator sends: seed and seed + 1, as pictures at 1x.
"$sim" --pattern random --seed "$seed" --write-picture first.ppm 131x64
"$sim" --pattern random --seed $((seed + 1)) --write-picture second.ppm 131x64

"$capture" --serve=0 -p "$pty" -o kept.png 2>capture.err &
capture_pid=$!
pids+=("$capture_pid")
deadline=$((SECONDS + 10))
until [[ -s capture.err ]]; do
  ((SECONDS < deadline)) || { echo "FAIL: no first line from corvane-capture" >&2; exit 1; }
  sleep 0.05
done
first_line=$(head -1 capture.err)
[[ "$first_line" =~ ^live\ view:\ http://127\.0\.0\.1:([0-9]+)/[0-9a-f]{32}/$ ]] \
  || fail "the first line on standard error is '$first_line'"
url=${first_line#live view: }
port=${BASH_REMATCH[1]:-0}

# 1000 px wide: 7 x 131 = 917 fits, 8 x 131 = 1048 does not; the height leaves room for more.
/usr/bin/python3 "$live_page" "$chromium" "$url" first.ppm second.ppm 7 shot.png || fail "the page in Chromium"
[[ -z "$keep_shot" ]] || cp shot.png "$keep_shot"

# A second server on the same port: refused before any wait, the port not opened.
status=0
"$capture" --serve="127.0.0.1:$port" -p /dev/null/none 2>taken.err || status=$?
[[ $status == 1 && "$(cat taken.err)" == "corvane-capture: can't serve the live view on 127.0.0.1:$port (Address already in use)" ]] \
  || fail "a port in use: status $status, '$(cat taken.err)'"
status=0
"$capture" --serve=localhost:8080 2>usage.err || status=$?
[[ $status == 2 && "$(head -1 usage.err)" == "corvane-capture: invalid address 'localhost:8080': give a port from 0 to 65535, or an IPv4 address and a port as 0.0.0.0:8080" ]] \
  || fail "a host name: status $status, '$(head -1 usage.err)'"

kill -TERM "$capture_pid"
status=0
wait "$capture_pid" || status=$?
[[ $status == 0 ]] || fail "exit status $status after SIGTERM with two screens in: $(cat capture.err)"
[[ -f kept-0001.png && -f kept-0002.png && ! -e kept-0003.png ]] || fail "kept: $(ls)"
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  fail "something still listens on port $port"
fi

((failures == 0)) || exit 1
echo "ok"
