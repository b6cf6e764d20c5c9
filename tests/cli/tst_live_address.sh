#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The address that corvane-capture --serve=0.0.0.0:PORT gives (and the
# window's QR code shows first): of the interfaces up and running, the one
# that this computer reaches other networks from, whatever the order of the
# interfaces; the first one when no route leads elsewhere; 127.0.0.1 when there
# is none. Runs in a network namespace of its own, with tun interfaces, which
# needs root (CI and the developers' shells run as root).
# Usage: tst_live_address.sh CORVANE-CAPTURE
set -euo pipefail
capture=$(realpath "$1")
if [[ -z ${CORVANE_IN_NETNS:-} ]]; then
  if ! unshare --net true 2>/dev/null || [[ ! -c /dev/net/tun ]]; then
    echo "SKIP: no network namespace or tun device here (needs root)"
    exit 0
  fi
  exec unshare --net env CORVANE_IN_NETNS=1 bash "$0" "$@"
fi

work=$(mktemp -d /tmp/corvane-live-address.XXXXXX)
holder=
cleanup() {
  [[ -z $holder ]] || kill "$holder" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# shown: the host of the address that corvane-capture prints first.
shown() {
  "$capture" --serve=0.0.0.0:0 -p /dev/null/none 2>"$work/capture.err" || true
  sed -n '1s|^live view: http://\([0-9.]*\):.*|\1|p' "$work/capture.err"
}
expect() {
  local host
  host=$(shown)
  [[ $host == "$1" ]] || fail "$2: the address shown is '$host', not $1 ($(head -1 "$work/capture.err"))"
}

ip link set lo up
expect 127.0.0.1 "only the loopback interface"

# Two tun interfaces, kept running (carrier on) by a process that holds them:
# t0 made first, so listed first.
/usr/bin/python3 - t0 t1 >"$work/holder.out" <<'PY' &
import fcntl, os, struct, sys, time
TUNSETIFF, IFF_TUN, IFF_NO_PI = 0x400454CA, 0x0001, 0x1000
held = []
for name in sys.argv[1:]:
    tun = os.open("/dev/net/tun", os.O_RDWR)
    fcntl.ioctl(tun, TUNSETIFF, struct.pack("16sH", name.encode(), IFF_TUN | IFF_NO_PI))
    held.append(tun)
print("ready", flush=True)
time.sleep(120)
PY
holder=$!
deadline=$((SECONDS + 10))
until grep -q ready "$work/holder.out"; do
  ((SECONDS < deadline)) || { echo "FAIL: the tun interfaces were not made" >&2; exit 1; }
  sleep 0.05
done
ip addr add 10.1.0.5/24 dev t0
ip addr add 10.2.0.5/24 dev t1
ip link set t0 up
ip link set t1 up

expect 10.1.0.5 "no route elsewhere: the first interface"
ip route add default via 10.2.0.1 dev t1
expect 10.2.0.5 "the default route through the second interface"
ip route replace default via 10.1.0.1 dev t0
expect 10.1.0.5 "the default route through the first interface"
ip link set t0 down
expect 10.2.0.5 "the first interface down"

((failures == 0)) || exit 1
echo "PASS"
