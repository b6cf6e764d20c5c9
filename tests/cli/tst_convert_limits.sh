#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# corvane-convert under the limits and signals of a shared machine: links that
# another user planted, tight limits on address space and descriptors, memory
# that runs out, a disk nearly full, signals that the caller ignores, a stop
# while nobody reads standard error, a batch killed outright. Each case in a
# scratch folder.
# Usage: tst_convert_limits.sh CORVANE-CONVERT SCREEN-FIXTURE
set -euo pipefail
convert_tool=$(realpath "$1") fixture=$(realpath "$2")
work=$(mktemp -d /tmp/corvane-limits-test.XXXXXX)
mounts=()
protected_before=
cleanup() {
  for mounted in "${mounts[@]}"; do umount -l "$mounted" 2>/dev/null || true; done
  [[ -z $protected_before ]] || echo "$protected_before" >/proc/sys/fs/protected_symlinks
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "${BASH_SOURCE[0]}")/convert_cases.sh"

is_root=false; [[ $(id -u) == 0 ]] && is_root=true
sanitized=false
ldd "$convert_tool" | grep libasan >/dev/null && sanitized=true

# many_sources N: src/s1.grb to src/sN.grb, hard links of one gray screen.
many_sources() {
  mkdir -p src
  sources=()
  cp "$work/gray.grb" src/s1.grb
  for i in $(seq 1 "$1"); do
    [[ $i == 1 ]] || ln src/s1.grb "src/s$i.grb"
    sources+=("src/s$i.grb")
  done
}
pictures() { find "$1" -name '*.BMP' | wc -l; }
# all_whole FOLDER: no temporary file, and every picture complete.
all_whole() {
  no_leftovers "$1"
  for made in "$1"/*.BMP; do
    [[ -e "$made" ]] || continue
    cmp -s "$made" "$work/gray.bmp" || { fail "$made is not whole"; break; }
  done
}
# mount_tmpfs FOLDER SIZE: a tmpfs of its own, removed at the end.
mount_tmpfs() {
  mkdir -p "$1"
  mount -t tmpfs -o "size=$2" tmpfs "$1" 2>/dev/null || return 1
  mounts+=("$(realpath "$1")")
}

# --- links ------------------------------------------------------------------
new_case link-planted-in-shared-folder
# In a sticky folder that anyone may write, like /tmp, another user's link
# never leads the picture elsewhere, whatever fs.protected_symlinks says.
if $is_root; then
  mkdir shared home; chmod 1777 shared
  cp "$work/gray.grb" shared/shot.GRB
  printf 'precious\n' > home/precious.txt
  ln -s "$dir/home/precious.txt" shared/shot.BMP
  chown -h 1234 shared/shot.BMP
  run 1 shared/shot.GRB
  expect_err "shared/shot.GRB: Ne peut créer le fichier shared/shot.BMP. (Permission denied: a symbolic link that\
 another user made in a folder anyone may write is not followed)"
  [[ "$(cat home/precious.txt)" == precious ]] || fail "precious.txt was written"
  [[ -L shared/shot.BMP ]] || fail "the planted link went"
  # The folder owner's link, or the user's own, is followed as the kernel would.
  chown -h 0 shared/shot.BMP
  run 0 shared/shot.GRB
  same home/precious.txt "$work/gray.bmp"
  no_leftovers
else
  note "skipped link-planted-in-shared-folder: giving a link to another user needs root"
fi

new_case link-planted-for-reading
# Nor does such a link lead a read to a file that only the user may read, in a
# batch or an animation, even with fs.protected_symlinks off (set so here, as on
# machines where it is, and put back).
if $is_root; then
  if [[ $(cat /proc/sys/fs/protected_symlinks) != 0 ]]; then
    protected_before=$(cat /proc/sys/fs/protected_symlinks)
    echo 0 >/proc/sys/fs/protected_symlinks
  fi
  mkdir shared home; chmod 1777 shared
  cp "$work/gray.grb" home/secret.grb; chmod 600 home/secret.grb
  ln -s "$dir/home/secret.grb" shared/pic.grb
  chown -h 1234 shared/pic.grb
  refused="shared/pic.grb: Accès au fichier refusé. (Permission denied: a symbolic link that another user made\
 in a folder anyone may write is not followed)"
  run 1 shared/pic.grb
  expect_err "$refused"
  absent shared/pic.BMP
  run 1 --animate=pic.gif shared/pic.grb
  expect_err "$refused" "corvane-convert: pic.gif not written: no screen was read into it"
  absent pic.gif
  # The folder owner's link is followed, as the kernel would.
  chown -h 0 shared/pic.grb
  run 0 shared/pic.grb
  same shared/pic.BMP "$work/gray.bmp"
  [[ -z $protected_before ]] || echo "$protected_before" >/proc/sys/fs/protected_symlinks
  protected_before=
else
  note "skipped link-planted-for-reading: giving a link to another user needs root"
fi

new_case dangling-link-to-another-output
# a.BMP leads to b.BMP, which the batch makes: a second name of b's picture,
# refused as such. On tmpfs each picture takes its name at once.
if $is_root && mount_tmpfs mem 4m; then
  # Two screens with pictures of their own, each converted alone for reference.
  mkdir refs
  cp "$work/gray.grb" refs/b.grb; cp "$work/gray.grb" refs/a.grb
  printf '\xff\x0f\xf0' | dd of=refs/a.grb bs=1 seek=200 conv=notrunc status=none
  "$convert_tool" refs/a.grb refs/b.grb
  cp refs/a.grb refs/b.grb mem/
  ln -s b.BMP mem/a.BMP
  for order in "mem/b.grb mem/a.grb|mem/a.grb|mem/b.grb" "mem/a.grb mem/b.grb|mem/b.grb|mem/a.grb"; do
    IFS='|' read -r names refused claimer <<<"$order"
    rm -f mem/b.BMP
    # shellcheck disable=SC2086
    run 1 -j 1 $names
    expect_err "$refused: Le fichier BMP ${refused%.grb}.BMP serait aussi écrit pour $claimer."
    same mem/b.BMP "refs/$(basename "${claimer%.grb}").BMP"
  done
  [[ -L mem/a.BMP ]] || fail "the link a.BMP was replaced"
else
  note "skipped dangling-link-to-another-output: mounting a tmpfs needs root"
fi

# --- limits -----------------------------------------------------------------
new_case address-space-limit
# Under a limit on address space the job count fits what is left, and a
# failure to get memory is one file's error, never the end of the tool.
if ! $sanitized; then
  many_sources 200
  mkdir out
  status=0
  (ulimit -v 200000; exec "$convert_tool" -j 15 --scale 16 -d out "${sources[@]}") >"$out" 2>"$err" || status=$?
  [[ $status == 0 ]] || fail "exit status $status under ulimit -v 200000: $(head -3 "$err")"
  [[ $(pictures out) == 200 ]] || fail "$(pictures out) of 200 pictures under ulimit -v 200000"
  no_leftovers out
else
  note "skipped address-space-limit: the sanitizers reserve terabytes of address space"
fi

new_case out-of-memory
# Memory that runs out is the file's error in the tool's own words, the cause
# after them as for a failed write, and leaves nothing behind.
if ! $sanitized; then
  cp "$work/gray.grb" a.GRB
  mkdir o
  status=0
  (ulimit -v 15000; exec "$convert_tool" -j 1 --scale 16 -d o a.GRB) >"$out" 2>"$err" || status=$?
  [[ $status == 1 ]] || fail "exit status $status out of memory"
  expect_err "a.GRB: Mémoire insuffisante. (Cannot allocate memory)"
  absent o/a.BMP; no_leftovers o
else
  note "skipped out-of-memory: the sanitizers reserve terabytes of address space"
fi

new_case descriptor-limit
# The files waiting for the batch's flush hold no descriptor each, and the
# jobs fit the limit: every file converts, with one syncfs for the lot.
many_sources 3000
for limits in "16 -j 2" "24"; do
  rm -rf out; mkdir out
  read -r limit jobs <<<"$limits"
  status=0
  # shellcheck disable=SC2086
  (ulimit -n "$limit"; exec "$convert_tool" $jobs -d out "${sources[@]}") >"$out" 2>"$err" || status=$?
  [[ $status == 0 ]] || fail "exit status $status under ulimit -n $limits: $(head -3 "$err")"
  [[ $(pictures out) == 3000 ]] || fail "$(pictures out) of 3000 pictures under ulimit -n $limits"
done
if command -v strace >/dev/null; then
  for limit in 32 1024; do
    rm -rf out; mkdir out
    # LeakSanitizer can't run under a tracer.
    (ulimit -n "$limit"; ASAN_OPTIONS=detect_leaks=0 exec strace -f -qq -e trace=syncfs -o syncfs.log "$convert_tool" -d out "${sources[@]:0:2000}") \
      >"$out" 2>"$err" || fail "failed under strace: $(head -3 "$err")"
    [[ $(grep -c 'syncfs(' syncfs.log) == 1 ]] || fail "$(grep -c 'syncfs(' syncfs.log) syncfs calls at ulimit -n $limit"
  done
else
  note "syncfs count skipped: no strace"
fi

new_case nearly-full-disk
# Six large pictures over six old ones with room for little more than one:
# each fits once its old picture's room is free, as file by file.
if $is_root && command -v mkfs.ext4 >/dev/null; then
  truncate -s 128M disk.img
  mkfs.ext4 -q -F -m 0 disk.img
  mkdir disk
  if mount -o loop disk.img disk 2>/dev/null; then
    mounts+=("$dir/disk")
    for i in 1 2 3 4 5 6; do cp "$work/gray.grb" "disk/s$i.grb"; done
    "$convert_tool" --scale 16 disk/s*.grb 2>"$err" || fail "the old pictures: $(cat "$err")"
    for i in 1 2 3 4 5 6; do mv "disk/s$i.BMP" "disk/s$i.old"; done
    "$convert_tool" --mono --scale 16 disk/s*.grb
    for i in 1 2 3 4 5 6; do cp "disk/s$i.BMP" "s$i.mono"; mv "disk/s$i.old" "disk/s$i.BMP"; done
    free=$(( $(stat -f -c '%f * %S' disk) ))
    head -c $(( free - 7500 * 1024 )) /dev/zero > disk/filler
    sync disk/filler
    # The file system's own blocks for the filler: leave exactly 7.5 MB.
    avail=$(df --output=avail -k disk | tail -1)
    if (( avail < 7500 )); then truncate -s -$(( (7500 - avail) * 1024 )) disk/filler
    else fallocate -l $(( $(stat -c %s disk/filler) + (avail - 7500) * 1024 )) disk/filler; fi
    sync disk/filler
    run 0 --mono --scale 16 disk/s*.grb
    for i in 1 2 3 4 5 6; do same "disk/s$i.BMP" "s$i.mono"; done
    no_leftovers disk
  else
    note "skipped nearly-full-disk: no loop device"
  fi
else
  note "skipped nearly-full-disk: a loop mount needs root and mkfs.ext4"
fi

# --- signals ----------------------------------------------------------------
new_case ignored-signals
# A signal that the caller ignores (nohup, a script's background job) stays
# ignored: the batch goes on to its end.
many_sources 3000
mkdir out
(trap '' HUP INT QUIT; exec "$convert_tool" -d out "${sources[@]}") 2>"$err" &
pid=$!
until compgen -G 'out/*.BMP' >/dev/null || ! kill -0 "$pid" 2>/dev/null; do sleep 0.01; done
kill -HUP "$pid" 2>/dev/null; kill -INT "$pid" 2>/dev/null; kill -QUIT "$pid" 2>/dev/null || true
status=0
wait "$pid" || status=$?
[[ $status == 0 ]] || fail "exit status $status with HUP, INT and QUIT ignored: $(head -3 "$err")"
[[ $(pictures out) == 3000 ]] || fail "$(pictures out) of 3000 pictures"

new_case stop-with-standard-error-full
# A stop ends the tool within a second even while standard error is a pipe that
# nobody reads (a pager waiting, as in 2>&1 | less): the messages that find no
# room are dropped, and the pictures written stay whole. Every third source is
# empty, about 80 kB of messages, more than a pipe holds.
mkdir src
cp "$work/gray.grb" src/model.grb
sources=()
for i in $(seq 1 3000); do
  name="src/a-screen-file-with-a-long-name-$i.grb"
  if (( i % 3 == 0 )); then : >"$name"; else ln src/model.grb "$name"; fi
  sources+=("$name")
done
mkfifo unread
for signal in HUP INT TERM; do
  rm -rf out; mkdir out
  sleep 60 <unread &
  reader=$!
  env --default-signal "$convert_tool" -d out "${sources[@]}" >/dev/null 2>unread &
  pid=$!
  sleep 0.3 # into the batch, or past it, with the pipe full
  kill -"$signal" "$pid"
  for _ in $(seq 1 20); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  if kill -0 "$pid" 2>/dev/null; then
    fail "still running 1 s after SIG$signal, in $(cat "/proc/$pid/wchan" 2>/dev/null)"
    kill -KILL "$pid"
  fi
  status=0
  wait "$pid" || status=$?
  kill "$reader"; wait "$reader" 2>/dev/null || true
  [[ $status == $((128 + $(kill -l "$signal"))) ]] || fail "exit status $status after SIG$signal"
  all_whole out
done

new_case leftovers-of-a-killed-batch
# SIGKILL leaves the hidden temporaries of the pictures under way; the next run
# into the folder removes them, once their run is over for sure, and nothing
# it can't prove a dead run's: a live run's temporary, a name without a stamp.
many_sources 3000
mkdir out
"$convert_tool" --scale 4 -d out "${sources[@]}" 2>"$err" &
pid=$!
until compgen -G 'out/.corvane-*' >/dev/null || ! kill -0 "$pid" 2>/dev/null; do sleep 0.005; done
kill -KILL "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
left=$(find out -name '.corvane-*' | wc -l)
# A live run's stamp: this boot, this namespace, the process and its start time.
sleep 60 &
live=$!
boot=$(tr -d - </proc/sys/kernel/random/boot_id | cut -c1-16)
space=$(readlink /proc/self/ns/pid | tr -dc 0-9)
start=$(sed 's/.*) //' "/proc/$live/stat" | cut -d' ' -f20)
kept=("out/.corvane-$boot-$space-$live-$start-Ab3dE6gH" out/.corvane-Ab3dE6gH)
for name in "${kept[@]}"; do printf 'kept\n' >"$name"; done
if (( left > 0 )); then
  run 0 -d out src/s1.grb
  for name in "${kept[@]}"; do [[ -e $name ]] || fail "$name was removed"; done
  rm -f "${kept[@]}"
  no_leftovers out
else
  note "skipped leftovers-of-a-killed-batch: the batch left no temporary before SIGKILL"
fi
kill "$live"; wait "$live" 2>/dev/null || true

new_case progress-after-stop
# The progress line counts the files done, not those a stop left out.
many_sources 3000
mkdir out
script -qec "$(printf '%q ' "$convert_tool" -j 1 -d out "${sources[@]}")" err.tty >/dev/null </dev/null &
pid=$!
until compgen -G 'out/*.BMP' >/dev/null || ! kill -0 "$pid" 2>/dev/null; do sleep 0.01; done
pkill -TERM -P "$pid" -x corvane-convert || true
wait "$pid" || true
if grep -q "stopped; [0-9]* file(s) not converted" err.tty; then
  skipped=$(grep -ao "stopped; [0-9]*" err.tty | grep -o '[0-9]*$')
  last=$(grep -ao "[0-9]* of 3000 files" err.tty | tail -1)
  [[ $last == "$((3000 - skipped)) of 3000 files" ]] || fail "last progress '$last' with $skipped not converted"
else
  note "the batch ended before SIGTERM came: $(tail -c 200 err.tty | cat -v)"
fi

if (( failures )); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo PASS
