#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The live view's benchmarks, one after the other, on the loopback only:
# bench_live's fan-out, idle and slowloris parts, then screen.png under wrk
# with the server pinned to one core (wrk on two others), 10 s.
# Usage: tools/bench_live/bench_live.sh [BUILD-DIR]   (default build/default)
set -euo pipefail
build=${1:-build/default}
bench="$build/tools/bench_live/bench_live"
command -v wrk >/dev/null || { echo "wrk is missing: tools/deps.sh test" >&2; exit 1; }
"$bench" fanout
"$bench" idle
"$bench" slowloris

coproc server { exec taskset -c 0 "$bench" serve; }
read -r url <&"${server[0]}"
echo "screen.png: the server on core 0, wrk -t2 -c50 on cores 1-2 for 10 s"
taskset -c 1,2 wrk -t2 -c50 -d10s "$url" | sed -n 's/^/  /; /Requests\/sec\|Latency\|requests in\|Non-2xx/p'
exec {server[1]}>&-
wait "$server_PID"
