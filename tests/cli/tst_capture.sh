#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# corvane-capture as a user runs it, against the device simulator on
# pseudo-terminals: the picture written, the exit status and what standard
# error explains, for complete screens and for every way a capture can fail.
# Usage: tst_capture.sh CORVANE-CAPTURE CORVANE-CONVERT CORVANE-SIM
set -euo pipefail
capture=$(realpath "$1") convert_tool=$(realpath "$2") sim=$(realpath "$3")
work=$(mktemp -d /tmp/corvane-capture-test.XXXXXX)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME/corvane/ports"
failures=0
fail() { echo "FAIL [$case]: $*" >&2; failures=$((failures + 1)); }
note() { echo "# $*" >&2; }
cd "$work"

# start_sim ARGS...: a simulated calculator on a new pseudo-terminal, whose
# path lands in $pty; it sends when the port is opened.
sims=0
start_sim() {
  sims=$((sims + 1))
  local path_file="$work/sim$sims.path"
  "$sim" --pty "$@" >"$path_file" 2>"$work/sim$sims.log" &
  sim_pid=$!
  pids+=("$sim_pid")
  local deadline=$((SECONDS + 10))
  until [[ -s "$path_file" ]]; do
    ((SECONDS < deadline)) || { fail "the simulator did not start: $(cat "$work/sim$sims.log")"; return 1; }
    sleep 0.05
  done
  pty=$(head -1 "$path_file")
}
stop_sim() { kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; }
# lock_of PTY: the lock file that serial programs make for the device.
lock_of() { local name=${1#/dev/}; echo "/var/lock/LCK..${name//\//_}"; }
# holds_lock PTY PID: the device's lock file names that process. A lock file
# alone may be a stale one that a killed program of another case left.
holds_lock() { [[ "$(tr -d ' \n' 2>/dev/null <"$(lock_of "$1")")" == "$2" ]]; }
# run EXPECTED-STATUS ARGS...: the tool's stderr lands in $err.
run() {
  local expected=$1 status=0
  shift
  err="$work/$case.stderr"
  "$capture" "$@" >"$work/$case.stdout" 2>"$err" || status=$?
  [[ $status == "$expected" ]] || fail "exit status $status, not $expected, for: $* (stderr: $(cat "$err"))"
  [[ ! -s "$work/$case.stdout" ]] || fail "something on standard output"
}
expect_err() {
  local wanted
  wanted=$(printf '%s\n' "$@")
  [[ "$(cat "$err")" == "$wanted" ]] || fail "stderr is '$(cat "$err")', not '$wanted'"
}
absent() { [[ ! -e "$1" ]] || fail "$1 exists"; }
# picture_of SIM-OPTIONS... -- [CONVERT-OPTIONS...]: the screen file that the
# simulator writes with those options, converted by corvane-convert in a folder
# of its own; prints the picture's name.
picture_of() {
  local options=()
  while [[ $1 != -- ]]; do options+=("$1"); shift; done
  shift
  local name
  name="$(mktemp -d "$work/ref.XXXXXX")/screen"
  "$sim" "${options[@]}" --write-file "$name.grb"
  "$convert_tool" "$@" "$name.grb"
  ls "$name".{BMP,PNG} 2>/dev/null
}
# reference PATTERN [CONVERT-OPTIONS...]: the picture of the pattern's screen.
reference() {
  local pattern=$1
  shift
  picture_of --pattern "$pattern" -- "$@"
}
pixels() { convert "$1" -depth 8 rgb:-; }
# released PTY: no process of ours still has it open.
released() {
  local fd
  for fd in /proc/[0-9]*/fd/*; do
    [[ "$(readlink "$fd" 2>/dev/null)" == "$1" ]] || continue
    local owner=${fd#/proc/}
    owner=${owner%%/*}
    [[ "$owner" == "$sim_pid" ]] && continue
    return 1
  done
  return 0
}

# --- complete screens ------------------------------------------------------
case=gray-by-path
start_sim --pattern sample --chunks 1-40
run 0 --port "$pty" -o screen.bmp
cmp -s screen.bmp "$(reference sample)" || fail "screen.bmp is not what the window writes for the screen"
stop_sim

case=mono-on-com3
# com3 is the link in the user's configuration folder, as the window maps it.
start_sim --pattern checker --flat-out
ln -sfn "$pty" "$XDG_CONFIG_HOME/corvane/ports/com3"
run 0 --mono --port com3 --output "wb one.BMP"
cmp -s "wb one.BMP" "$(reference checker --mono)" || fail "the two-level picture differs"
stop_sim

case=png-scaled
start_sim --pattern levels --flat-out
run 0 -p "$pty" --scale 3 -o big.Png
[[ "$(file -b big.Png)" == "PNG image data, 393 x 192"* ]] || fail "big.Png: $(file -b big.Png)"
cmp -s <(pixels big.Png) <(pixels "$(reference levels --png --scale 3)") || fail "PNG pixels differ"
stop_sim

case=scaled-bmp-replaces
start_sim --pattern sample --flat-out
head -c 99 /dev/zero > old.bmp
run 0 -p "$pty" --scale=2 -o old.bmp
cmp -s <(pixels old.bmp) <(pixels "$(reference sample --scale 2)") || fail "scaled BMP differs"
stop_sim

case=progress-on-terminal
start_sim --pattern sample --flat-out
status=0
script -qec "$(printf '%q ' "$capture" -p "$pty" -o tty.bmp)" "$work/tty.log" >/dev/null </dev/null || status=$?
[[ $status == 0 ]] || fail "exit status $status on a terminal"
log=$(cat "$work/tty.log")
[[ "$log" == *"waiting for the screen on $pty"* ]] || fail "no waiting line: $(cat -v "$work/tty.log")"
[[ "$log" == *"received 1 of 16 records"*"received 16 of 16 records"$'\e[K\r\e[K'* ]] \
  || fail "no record count: $(cat -v "$work/tty.log")"
[[ -f tty.bmp ]] || fail "nothing written on a terminal"
stop_sim

case=progress-after-a-resync
# 1000 bytes into the screen: eight records and 80 bytes of its tail, then silence.
start_sim --pattern sample --start-at 1000 --screens 2 --pause 1500 --flat-out
status=0
script -qec "$(printf '%q ' "$capture" -p "$pty" --timeout 30 -o tty2.bmp)" "$work/tty2.log" >/dev/null </dev/null || status=$?
[[ $status == 0 ]] || fail "exit status $status on a terminal"
log=$(cat "$work/tty2.log")
[[ "$log" == *"received 8 of 16 records"*"the screen broke off after 8 of 16 records; waiting for the next on $pty (Ctrl+C to stop)"*"received 1 of 16 records"*"received 16 of 16 records"* ]] \
  || fail "no resync line: $(cat -v "$work/tty2.log")"
cmp -s tty2.bmp "$(reference sample)" || fail "tty2.bmp is not the sample screen"
stop_sim

# --- failures --------------------------------------------------------------
case=time-out
# Records keep coming, too slowly for the time-out: no silence, no resync.
start_sim --pattern sample --bits-per-second 2400
run 1 -p "$pty" --timeout 1.5 -o never.bmp
# (A machine so loaded that the simulator stalls for a silence makes a resync.)
[[ "$(cat "$err")" =~ ^corvane-capture:\ no\ complete\ screen\ within\ 1\.5\ seconds,\ [0-3]\ of\ 16\ records\ received(\ \(a\ screen\ broke\ off\ after\ [0-3]\ of\ 16\ records\))?\;\ nothing\ written$ ]] \
  || fail "after the time-out: $(cat "$err")"
absent never.bmp
released "$pty" || fail "the port is still open"
stop_sim

case=time-out-after-a-resync
# Four records, then silence: the screen is dropped, and the time-out still
# counts from the start.
start_sim --pattern sample --records 4 --flat-out
run 1 -p "$pty" --timeout 2.5 -o never.bmp
expect_err "corvane-capture: no complete screen within 2.5 seconds, 0 of 16 records received (a screen broke off after 4 of 16 records); nothing written"
absent never.bmp
stop_sim

case=late-start-then-a-screen
# The port opened in the middle of a screen: its tail is dropped after the
# silence, and the next screen is taken whole.
start_sim --pattern sample --start-at 1000 --screens 2 --pause 1500 --flat-out
run 0 -p "$pty" --timeout 30 -o late.bmp
cmp -s late.bmp "$(reference sample)" || fail "late.bmp is not the sample screen"
stop_sim

case=dropped-byte-then-a-screen
start_sim --pattern levels --drop-byte 700 --screens 2 --pause 1500 --flat-out --chunks 1-40
run 0 -p "$pty" --timeout 30 -o dropped.bmp
cmp -s dropped.bmp "$(reference levels)" || fail "dropped.bmp is not the levels screen"
stop_sim

case=bytes-after-the-screen
# Three bytes more after the screen, and then the line stays open and quiet:
# the picture is written as soon as the last record is in, nothing after it read.
start_sim --pattern sample --more-bytes 3 --flat-out
run 0 -p "$pty" --timeout 20 -o more.bmp
cmp -s more.bmp "$(reference sample)" || fail "more.bmp is not the sample screen"
released "$pty" || fail "the port is still open"
stop_sim

case=byte-gained-mid-screen
# A byte gained before byte 700: the screen is whole a byte early and written
# as it came, garbled from there on; nothing tells it from a good screen.
start_sim --pattern levels --extra-byte 700 --screens 2 --pause 1500 --flat-out --chunks 1-40
run 0 -p "$pty" --timeout 30 -o extra.bmp
"$sim" --pattern levels --extra-byte 700 --write-file "$work/garbled.grb"
"$convert_tool" "$work/garbled.grb"
cmp -s extra.bmp "$work/garbled.BMP" || fail "extra.bmp is not the garbled levels screen"
cmp -s extra.bmp "$(reference levels)" && fail "extra.bmp is the levels screen, not garbled"
stop_sim

case=busy
start_sim --pattern sample --records 0 --flat-out
# Signals that the test's caller ignores stay ignored in the tool: set them back first.
env --default-signal "$capture" -p "$pty" -o first.bmp 2>"$work/first.stderr" &
first=$!
pids+=("$first")
deadline=$((SECONDS + 60))
until ! released "$pty"; do
  ((SECONDS < deadline)) || { fail "the first capture never opened the port: $(cat "$work/first.stderr")"; break; }
  kill -0 "$first" 2>/dev/null || { fail "the first capture ended: $(cat "$work/first.stderr")"; break; }
  sleep 0.05
done
run 1 -p "$pty" -o second.bmp
expect_err "corvane-capture: $pty: in use by another program (corvane-capture, process $first)"
# The lock other serial programs read: the holder's number in ten characters and a newline.
[[ "$(od -An -c "$(lock_of "$pty")")" == "$(printf '%10d\n' "$first" | od -An -c)" ]] \
  || fail "lock file while held: $(od -An -c "$(lock_of "$pty")" 2>&1)"
# The first is not disturbed; Ctrl+C ends it: port closed, nothing written.
sleep 0.3
kill -0 "$first" 2>/dev/null || fail "the first capture ended"
kill -INT "$first"
status=0
wait "$first" || status=$?
[[ $status == 1 ]] || fail "exit status $status after Ctrl+C"
[[ "$(cat "$work/first.stderr")" == "corvane-capture: stopped with 0 of 16 records received; nothing written" ]] \
  || fail "after Ctrl+C: $(cat "$work/first.stderr")"
absent first.bmp; absent second.bmp
released "$pty" || fail "the port is still open after Ctrl+C"
stop_sim

case=sigterm-keeps-old-picture
start_sim --pattern sample --records 1 --flat-out
echo old > kept.bmp
env --default-signal "$capture" -p "$pty" -o kept.bmp 2>"$work/term.stderr" &
term=$!
pids+=("$term")
sleep 0.5
kill -TERM "$term"
status=0
wait "$term" || status=$?
[[ $status == 1 ]] || fail "exit status $status after SIGTERM"
[[ "$(cat kept.bmp)" == old ]] || fail "the existing picture was touched"
[[ -z "$(find . -name '.corvane-*')" ]] || fail "temporary files left"
stop_sim

# Every signal that would end the tool stops the wait as Ctrl+C does: the port
# closed, its lock file gone, nothing written.
case=stop-signals
for signal in QUIT USR1 ALRM PIPE HUP USR2; do
  start_sim --pattern sample --records 0 --flat-out
  env --default-signal "$capture" -p "$pty" -o "$signal.bmp" 2>"$work/$signal.stderr" &
  held=$!
  pids+=("$held")
  deadline=$((SECONDS + 30))
  until holds_lock "$pty" "$held"; do
    ((SECONDS < deadline)) || { fail "SIG$signal: the capture never opened the port"; break; }
    sleep 0.05
  done
  kill -"$signal" "$held"
  status=0
  wait "$held" || status=$?
  [[ $status == 1 ]] || fail "exit status $status after SIG$signal"
  [[ "$(cat "$work/$signal.stderr")" == "corvane-capture: stopped with 0 of 16 records received; nothing written" ]] \
    || fail "after SIG$signal: $(cat "$work/$signal.stderr")"
  [[ ! -e $(lock_of "$pty") ]] || fail "SIG$signal left the lock file $(lock_of "$pty")"
  released "$pty" || fail "the port is still open after SIG$signal"
  absent "$signal.bmp"
  stop_sim
done

case=stop-with-standard-error-full
# Standard error a pipe that is full and that nobody reads: a stop still ends
# the wait at once, the port let go; the message that finds no room is dropped.
start_sim --pattern sample --records 0 --flat-out
mkfifo "$work/unread"
sleep 60 <"$work/unread" &
reader=$!
pids+=("$reader")
# Filled through a descriptor of its own, non-blocking, so that the tool's stays blocking.
/usr/bin/python3 -c 'import os, sys
pipe = os.open(sys.argv[1], os.O_WRONLY | os.O_NONBLOCK)
try:
    while True:
        os.write(pipe, b"x" * 4096)
except BlockingIOError:
    pass' "$work/unread"
env --default-signal "$capture" -p "$pty" -o full.bmp 2>"$work/unread" &
held=$!
pids+=("$held")
deadline=$((SECONDS + 30))
until holds_lock "$pty" "$held"; do
  ((SECONDS < deadline)) || { fail "the capture never opened the port"; break; }
  sleep 0.05
done
kill -TERM "$held"
for _ in $(seq 1 20); do kill -0 "$held" 2>/dev/null || break; sleep 0.05; done
if kill -0 "$held" 2>/dev/null; then
  fail "still running 1 s after SIGTERM, in $(cat "/proc/$held/wchan" 2>/dev/null)"
  kill -KILL "$held"
fi
status=0
wait "$held" || status=$?
[[ $status == 1 ]] || fail "exit status $status after SIGTERM"
[[ ! -e $(lock_of "$pty") ]] || fail "the lock file $(lock_of "$pty") is left"
absent full.bmp
kill "$reader" 2>/dev/null || true
stop_sim

case=ignored-signals
# Ignored by the caller (nohup, a script's background job), they stay ignored:
# the wait goes on to its time-out.
start_sim --pattern sample --records 0 --flat-out
(trap '' HUP INT QUIT; exec "$capture" -p "$pty" --timeout 10 -o ignored.bmp) 2>"$work/ignored.stderr" &
held=$!
pids+=("$held")
# Its lock file shows that it has the port (a look through every process's files would take seconds).
until holds_lock "$pty" "$held" || ! kill -0 "$held" 2>/dev/null; do sleep 0.05; done
{ kill -HUP "$held" && kill -INT "$held" && kill -QUIT "$held"; } 2>/dev/null \
  || fail "the capture ended before the signals came: $(cat "$work/ignored.stderr")"
status=0
wait "$held" || status=$?
[[ $status == 1 ]] || fail "exit status $status with HUP, INT and QUIT ignored"
[[ "$(cat "$work/ignored.stderr")" == "corvane-capture: no complete screen within 10 seconds, 0 of 16 records received; nothing written" ]] \
  || fail "with HUP, INT and QUIT ignored: $(cat "$work/ignored.stderr")"
stop_sim

case=hang-up
start_sim --pattern sample --records 5 --bits-per-second 40000 --hang-up
run 1 -p "$pty" -o gone.bmp
[[ "$(cat "$err")" =~ ^corvane-capture:\ $pty:\ the\ port\ went\ away\ \(cable\ unplugged\ or\ line\ hung\ up\)\ with\ [0-5]\ of\ 16\ records\ received\;\ nothing\ written$ ]] \
  || fail "after the hang-up: $(cat "$err")"
absent gone.bmp
stop_sim

case=missing
run 1 -p "$work/no-such-tty" -o x.bmp
expect_err "corvane-capture: $work/no-such-tty: no such device (is the cable or USB adapter plugged in?)"
ln -sfn "$work/unplugged" "$XDG_CONFIG_HOME/corvane/ports/com4"
run 1 -p com4 -o x.bmp
expect_err "corvane-capture: com4 ($XDG_CONFIG_HOME/corvane/ports/com4): no such device (is the cable or USB adapter plugged in?)"
absent x.bmp

case=not-a-serial-port
# A device that is no terminal (/dev/null, of the kernel's class mem) is no
# serial port either, in the same words as a file or a pipe.
mkfifo "$work/fifo"; : > "$work/plain"
for port in /dev/null "$work/fifo" "$work/plain"; do
  run 1 -p "$port" -o x.bmp
  expect_err "corvane-capture: $port: not a serial device"
done

case=no-permission
# As the user nobody, for whom file rights bind. The hint names a group only
# where its members may read the device.
if [[ $(id -u) == 0 ]] && runuser -u nobody -- test -x "$capture"; then
  while IFS='|' read -r group mode hint; do
    start_sim --pattern sample --flat-out
    chgrp "$group" "$pty"
    chmod "$mode" "$pty"
    status=0
    runuser -u nobody -- "$capture" -p "$pty" -o /tmp/never-written.bmp 2>"$work/perm.stderr" || status=$?
    [[ $status == 1 ]] || fail "exit status $status as nobody"
    [[ "$(cat "$work/perm.stderr")" == "corvane-capture: $pty: you may not open it$hint" ]] \
      || fail "as nobody, $group $mode: $(cat "$work/perm.stderr")"
    stop_sim
  done <<'CASES'
dialout|640|; members of the group 'dialout' may: run 'sudo adduser $USER dialout', then log out and in again
tty|620|
root|600|
CASES
else
  note "skipped no-permission: needs root and a tool the user nobody may run"
fi

# --- lock files of other serial programs -----------------------------------
sleep 600 &
live=$!
pids+=("$live")
case=foreign-live-lock
[[ -w /var/lock/ ]] || note "skipped the lock files: /var/lock is not writable"
[[ -w /var/lock/ ]] && while IFS='|' read -r format; do
  start_sim --pattern sample --flat-out
  lock=$(lock_of "$pty")
  if [[ $format == ascii ]]; then printf '%10d\n' "$live" >"$lock"; else perl -e 'print pack("l", $ARGV[0])' "$live" >"$lock"; fi
  cp "$lock" "$work/lock.before"
  run 1 -p "$pty" -o x.bmp
  expect_err "corvane-capture: $pty: in use by another program (sleep, process $live)"
  cmp -s "$lock" "$work/lock.before" || fail "$format lock changed or removed"
  released "$pty" || fail "$format lock: the port was opened"
  absent x.bmp
  rm -f "$lock"
  stop_sim
done <<'CASES'
ascii
binary
CASES

case=lock-without-process
# A lock file that names no process may be another program's, just made, or
# one left over: it is honoured, and the message says which file and what to do.
[[ -w /var/lock/ ]] && for kind in empty hello folder fifo link; do
  start_sim --pattern sample --flat-out
  lock=$(lock_of "$pty")
  # The terminal is this case's own: a lock of its number is one that a killed
  # program of a test run beside this one left.
  rm -rf "$lock"
  case $kind in
    empty) : >"$lock" ;;
    hello) echo hello >"$lock" ;;
    folder) mkdir "$lock" ;;
    fifo) mkfifo "$lock" ;;
    link) ln -s "$work/nowhere" "$lock" ;;
  esac
  run 1 -p "$pty" -o x.bmp
  expect_err "corvane-capture: $pty: $lock holds no process number; if no program uses the port, remove it"
  [[ -e $lock || -L $lock ]] || fail "the $kind lock was removed"
  released "$pty" || fail "$kind lock: the port was opened"
  rm -rf "$lock"
  stop_sim
done

case=stale-lock-replaced
if [[ -w /var/lock/ ]]; then
  start_sim --pattern sample --flat-out
  lock=$(lock_of "$pty")
  # No process ever has a number this high.
  printf '%10d\n' 99999999 >"$lock"
  run 0 -p "$pty" -o stale.bmp
  [[ -s stale.bmp ]] || fail "nothing written"
  [[ ! -e "$lock" ]] || fail "lock left behind: $(od -c "$lock")"
  stop_sim
fi

# --- the output checked before the wait ------------------------------------
# The device never sends: a tool that waited before looking would hang here.
case=output-checked-first
start_sim --pattern sample --records 0
mkdir -p a-folder
while IFS='|' read -r output cause; do
  status=0
  timeout 30 "$capture" -p "$pty" -o "$output" 2>"$work/out.stderr" || status=$?
  [[ $status == 1 ]] || fail "exit status $status for $output"
  [[ "$(cat "$work/out.stderr")" == "corvane-capture: Ne peut créer le fichier $output. ($cause)" ]] \
    || fail "for $output: $(cat "$work/out.stderr")"
done <<'CASES'
no-such-folder/x.bmp|No such file or directory
a-folder|Is a directory
CASES
if [[ $(id -u) == 0 ]] && runuser -u nobody -- test -x "$capture"; then
  # A folder nobody may write in; the device open to all.
  mkdir -p "$work/closed" && chmod 755 "$work/closed" && chmod 666 "$pty"
  status=0
  timeout 30 runuser -u nobody -- "$capture" -p "$pty" -o "$work/closed/x.bmp" 2>"$work/out.stderr" || status=$?
  [[ $status == 1 ]] || fail "exit status $status as nobody"
  [[ "$(cat "$work/out.stderr")" == "corvane-capture: Ne peut créer le fichier $work/closed/x.bmp. (Permission denied)" ]] \
    || fail "as nobody: $(cat "$work/out.stderr")"
  ls -A "$work/closed" | grep -q . && fail "left in the folder: $(ls -A "$work/closed")"
fi
released "$pty" || fail "the port was opened"
stop_sim

case=unwritable-picture
start_sim --pattern sample --flat-out
run 1 -p "$pty" -o nowhere/x.bmp
expect_err "corvane-capture: Ne peut créer le fichier nowhere/x.bmp. (No such file or directory)"
stop_sim

# --- several screens on one open port (--count) -----------------------------
# seeded SEED [CONVERT-OPTIONS...]: the picture of the random screen of that
# seed, as corvane-convert writes it.
seeded() {
  local seed=$1
  shift
  picture_of --pattern "${pattern:-random}" --seed "$seed" -- "$@"
}
# same_files FIRST-SEED NAME... : each file is the next seed's screen (convert options in $ref_opts).
same_files() {
  local seed=$1 name
  shift
  for name in "$@"; do
    if [[ ! -f "$name" ]]; then fail "$name missing"; seed=$((seed + 1)); continue; fi
    # shellcheck disable=SC2086
    cmp -s <(pixels "$name") <(pixels "$(seeded "$seed" $ref_opts)") || fail "$name is not the screen of seed $seed"
    seed=$((seed + 1))
  done
}
# Each row: the simulator's sending, the tool's options, the exit status, the
# files made (and no other), and standard error (a pattern; empty: nothing).
while IFS='|' read -r case pattern sim_args args status files ref_opts message; do
  mkdir -p "$work/$case" && pushd "$work/$case" >/dev/null
  # shellcheck disable=SC2086
  start_sim --pattern "$pattern" --vary --seed 1 $sim_args
  # shellcheck disable=SC2086
  run "$status" -p "$pty" $args
  [[ "$(ls | tr '\n' ' ')" == "$files " || -z "$files" && -z "$(ls)" ]] || fail "files made: $(ls | tr '\n' ' ')"
  # shellcheck disable=SC2086
  same_files 1 $files
  [[ "$(cat "$err")" =~ ^$message$ ]] || fail "stderr: $(cat "$err")"
  released "$pty" || fail "the port is still open"
  stop_sim
  popd >/dev/null
done <<'CASES'
four-back-to-back-at-9600|random|--screens 4 --pause 0|--count 4 -o s.bmp|0|s-0001.bmp s-0002.bmp s-0003.bmp s-0004.bmp||
apart-as-png|random|--screens 3 --pause 1500 --flat-out|-n 3 --scale 2 -o apart.png|0|apart-0001.png apart-0002.png apart-0003.png|--png --scale 2|
two-level-back-to-back-no-extension|random-mono|--screens 3 --pause 0 --flat-out|--mono --count=3 -o wb|0|wb-0001 wb-0002 wb-0003|--mono|
more-sent-than-counted|random|--screens 3 --pause 0 --flat-out|--count 2 -o m.bmp|0|m-0001.bmp m-0002.bmp||
time-out-after-two|random|--screens 2 --pause 0 --flat-out|--count 5 --timeout 3 -o t.bmp|1|t-0001.bmp t-0002.bmp||corvane-capture: time-out after 3 seconds with 2 screens received; kept in t-0001.bmp to t-0002.bmp
time-out-mid-screen|random|--flat-out --records 20|--count 5 --timeout 3 -o p.bmp|1|p-0001.bmp||corvane-capture: time-out after 3 seconds with 1 screen received \(the next broke off after 4 of 16 records\); kept in p-0001.bmp
until-the-time-out|random|--screens 3 --pause 200 --flat-out|--count 0 --timeout 3 -o z.bmp|0|z-0001.bmp z-0002.bmp z-0003.bmp||
nothing-until-the-time-out|random|--records 0|--count 0 --timeout 1 -o none.bmp|1|||corvane-capture: no complete screen within 1 second, 0 of 16 records received; nothing written
CASES

case=count-stopped-by-a-signal
# Two screens, then quiet: Ctrl+C or SIGTERM keeps both and removes the lock;
# until stopped, that is the end asked for. The device's end going away keeps them too.
while IFS='|' read -r whom signal count status message; do
  mkdir -p "$work/$case-$signal-$count" && pushd "$work/$case-$signal-$count" >/dev/null
  start_sim --pattern random --vary --seed 1 --screens 2 --pause 0 --flat-out
  env --default-signal "$capture" -p "$pty" --count "$count" -o g.png 2>"$work/signal.stderr" &
  counted=$!
  pids+=("$counted")
  deadline=$((SECONDS + 30))
  until [[ -f g-0002.png ]]; do
    ((SECONDS < deadline)) || { fail "no two screens: $(cat "$work/signal.stderr")"; break; }
    sleep 0.05
  done
  sleep 0.3
  if [[ $whom == tool ]]; then kill "-$signal" "$counted"; else kill "-$signal" "$sim_pid"; fi
  got=0
  wait "$counted" || got=$?
  [[ $got == "$status" ]] || fail "exit status $got after SIG$signal with --count $count"
  [[ "$(cat "$work/signal.stderr")" == "${message//PTY/$pty}" ]] || fail "after SIG$signal: $(cat "$work/signal.stderr")"
  ref_opts=--png same_files 1 g-0001.png g-0002.png
  [[ "$(ls -A | tr '\n' ' ')" == "g-0001.png g-0002.png " ]] || fail "files left: $(ls -A)"
  # (Not its absence: once the device's end is gone, another test may lock its number.)
  ! holds_lock "$pty" "$counted" || fail "lock file left"
  # Once the device's end is gone, its terminal's number may already be another program's.
  [[ $whom == device ]] || released "$pty" || fail "the port is still open"
  stop_sim
  popd >/dev/null
done <<'CASES'
tool|INT|0|0|
tool|TERM|0|0|
tool|INT|4|1|corvane-capture: stopped with 2 screens received; kept in g-0001.png to g-0002.png
device|TERM|0|1|corvane-capture: PTY: the port went away (cable unplugged or line hung up) with 2 screens received; kept in g-0001.png to g-0002.png
CASES

case=count-animation
# gif_frames GIF SCALE PATTERN FIRST-SEED COUNT DURATION-MS: the animation holds
# COUNT frames, each the next seed's screen at that scale, each shown that
# long, looping for ever; decoded by Pillow, not by Corvane.
gif_frames() {
  local gif=$1 scale=$2 pattern=$3 seed=$4 count=$5 duration=$6 n
  for ((n = 0; n < count; n++)); do
    "$sim" --pattern "$pattern" --seed $((seed + n)) --write-picture "$work/frame$n.ppm" "$((131 * scale))x$((64 * scale))"
  done
  /usr/bin/python3 - "$gif" "$work/frame" "$count" "$duration" <<'PY'
import sys
from PIL import Image, ImageSequence
gif, prefix, count, duration = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
image = Image.open(gif)
frames = [(frame.convert("RGB").tobytes(), frame.info.get("duration")) for frame in ImageSequence.Iterator(image)]
assert image.info.get("loop") == 0, "does not loop for ever: %r" % image.info.get("loop")
assert len(frames) == count, "%d frames, not %d" % (len(frames), count)
for n, (pixels, shown) in enumerate(frames):
    assert pixels == Image.open("%s%d.ppm" % (prefix, n)).convert("RGB").tobytes(), "frame %d differs" % n
    assert shown == duration, "frame %d shown %r ms, not %d" % (n, shown, duration)
PY
}
while IFS='|' read -r pattern sim_args args scale count duration status; do
  mkdir -p "$work/$case-$count" && pushd "$work/$case-$count" >/dev/null
  # shellcheck disable=SC2086
  start_sim --pattern "$pattern" --vary --seed 1 $sim_args
  # shellcheck disable=SC2086
  run "$status" -p "$pty" $args -o a.gif
  [[ "$(ls -A | tr '\n' ' ')" == "a.gif " ]] || fail "files made: $(ls -A)"
  gif_frames a.gif "$scale" "$pattern" 1 "$count" "$duration" 2>"$work/gif.log" || fail "a.gif: $(tail -1 "$work/gif.log")"
  released "$pty" || fail "the port is still open"
  stop_sim
  popd >/dev/null
done <<'CASES'
random|--screens 4 --pause 0|--count 4|1|4|1000|0
random|--screens 3 --pause 0 --flat-out|--count 3 --delay 0.5 --scale 3|3|3|500|0
random-mono|--screens 3 --pause 300 --flat-out|--mono --count=3 --delay=2|1|3|2000|0
random|--screens 2 --pause 0 --flat-out|--count 5 --timeout 3 --delay 0.02|1|2|20|1
CASES
# Nothing came: no animation of no frame is left behind.
start_sim --pattern random --records 0
run 1 -p "$pty" --count 3 --timeout 1 -o "$work/never.gif"
expect_err "corvane-capture: no complete screen within 1 second, 0 of 16 records received; nothing written"
absent "$work/never.gif"
stop_sim

case=count-disk-fills-up
# A small disk of our own: three pictures fit, the fourth does not. The three
# stay whole, and nothing half-written is left.
if [[ $(id -u) == 0 ]] && mkdir -p "$work/small" && mount -t tmpfs -o size=96k tmpfs "$work/small" 2>/dev/null; then
  start_sim --pattern random --vary --seed 1 --screens 6 --pause 0 --flat-out
  run 1 -p "$pty" --count 6 -o "$work/small/f.bmp"
  [[ "$(cat "$err")" == "corvane-capture: Erreur d'écriture dans le flux. ("*")" || "$(cat "$err")" == "corvane-capture: Ne peut créer le fichier $work/small/f-0004.bmp. ("*")" ]] \
    || fail "disk full: $(cat "$err")"
  ref_opts= same_files 1 "$work/small/f-0001.bmp" "$work/small/f-0002.bmp" "$work/small/f-0003.bmp"
  [[ "$(ls -A "$work/small" | tr '\n' ' ')" == "f-0001.bmp f-0002.bmp f-0003.bmp " ]] || fail "on the small disk: $(ls -A "$work/small")"
  released "$pty" || fail "the port is still open"
  stop_sim
  umount "$work/small"
else
  note "skipped count-disk-fills-up: needs root to mount a small tmpfs"
fi

# --- the command line ------------------------------------------------------
case=usage
while IFS='|' read -r args message; do
  # shellcheck disable=SC2086
  run 2 $args
  expect_err "corvane-capture: $message" "Try 'corvane-capture --help' for more information."
done <<'CASES'
|missing output file: give -o FILE
--mono|missing output file: give -o FILE
-o x.bmp extra|extra operand 'extra'
-o x.bmp --port com5|invalid port 'com5': give com1 to com4 or a device such as /dev/ttyUSB0
-o x.bmp --port ttyUSB0|invalid port 'ttyUSB0': give com1 to com4 or a device such as /dev/ttyUSB0
-o x.bmp --timeout 0|invalid time-out '0': give a number of seconds above 0, at most 1000000
-o x.bmp --timeout -1|invalid time-out '-1': give a number of seconds above 0, at most 1000000
-o x.bmp --timeout 1.2.3|invalid time-out '1.2.3': give a number of seconds above 0, at most 1000000
-o x.bmp --timeout 1000000.5|invalid time-out '1000000.5': give a number of seconds above 0, at most 1000000
-o x.bmp --scale 20|invalid scale '20': give a whole number from 1 to 16
-o x.bmp --count -1|invalid count '-1': give a number of screens from 1 to 1000000, or 0 for until stopped
-o x.bmp --count two|invalid count 'two': give a number of screens from 1 to 1000000, or 0 for until stopped
-o x.bmp -n 1000001|invalid count '1000001': give a number of screens from 1 to 1000000, or 0 for until stopped
-n 2 -o x.gif --delay 0.01|invalid delay '0.01': give seconds from 0.02 to 655.35
-n 2 -o x.gif --delay 655.36|invalid delay '655.36': give seconds from 0.02 to 655.35
-n 2 -o x.gif --delay=|invalid delay '': give seconds from 0.02 to 655.35
-n 2 -o x.png --delay 1|--delay is for an animation: give --count and -o NAME.gif
-o x.gif --delay 1|--delay is for an animation: give --count and -o NAME.gif
-o|option requires an argument -- 'o'
--output= |the output file's name is empty
-o shot.jpg|unknown picture type 'shot.jpg': give a name ending in .bmp, .png or .gif, or no extension for BMP
-o shot.PNG.gz -p com3|unknown picture type 'shot.PNG.gz': give a name ending in .bmp, .png or .gif, or no extension for BMP
CASES
[[ "$("$capture" --help | head -1)" == "Usage: corvane-capture [OPTION]... -o FILE" ]] || fail "help"
"$capture" --help | grep -q -- "--timeout=SECONDS  give up after SECONDS, at most 1000000" || fail "help: no time-out limit"
[[ "$("$capture" -o x.bmp --vers)" =~ ^corvane-capture\ \(Corvane\)\ [0-9]+\.[0-9]+ ]] || fail "version"

if (( failures )); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo PASS
