#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# corvane-convert as a user runs it: real files in a scratch folder, the exit
# status, standard error and the files left behind, case by case.
# Usage: tst_convert.sh CORVANE-CONVERT SCREEN-FIXTURE
set -euo pipefail
convert_tool=$(realpath "$1") fixture=$(realpath "$2")
work=$(mktemp -d /tmp/corvane-convert-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/convert_cases.sh"
# Debian's python3-pil reads the pictures apart from Corvane, where it is installed.
have_pil=false
/usr/bin/python3 -c 'import PIL' 2>/dev/null && have_pil=true

# pixels PICTURE: its pixels as raw RGB (ImageMagick reads BMP and PNG).
pixels() { convert "$1" -depth 8 rgb:-; }
# reference_pixels gray|mono SCALE: the fixture's picture enlarged by whole pixels.
reference_pixels() {
  convert -size 131x64 -depth 8 "rgb:$work/$1.rgb" -sample "$((131 * $2))x$((64 * $2))!" -depth 8 rgb:-
}
same_pixels() { cmp -s <(pixels "$1") <(reference_pixels "$2" "$3") || fail "$1 is not the $2 screen at scale $3"; }

# --- conversions that work -------------------------------------------------
new_case gray-beside
cp "$work/gray.grb" SCREEN.GRB
run 0 SCREEN.GRB
same SCREEN.BMP "$work/gray.bmp"; same SCREEN.GRB "$work/gray.grb"; expect_err; no_leftovers
[[ ! -s "$out" ]] || fail "something on standard output"

new_case mono
cp "$work/mono.grb" screen.grb
run 0 --mono screen.grb
same screen.BMP "$work/mono.bmp"

new_case mono-reads-gray-file
cp "$work/gray.grb" screen.grb
run 0 -m screen.grb
same screen.BMP "$work/mono.bmp"

new_case longer-file-and-other-header
{ printf 'another header....'; tail -c +19 "$work/gray.grb"; printf 'trailing bytes'; } > screen.grb
run 0 screen.grb
same screen.BMP "$work/gray.bmp"

new_case names
mkdir -p 'v1.2' 'with space'
cp "$work/gray.grb" 'v1.2/SCREEN'
cp "$work/gray.grb" 'A.B.GRB'
cp "$work/gray.grb" 'SCREEN.'
cp "$work/gray.grb" 'with space/my screen.grb'
cp "$work/gray.grb" 'écran ünïcode.grb'
cp "$work/gray.grb" $'bad\xffbyte.grb'
cp "$work/gray.grb" -- '-dash.grb'
run 0 v1.2/SCREEN A.B.GRB SCREEN. 'with space/my screen.grb' 'écran ünïcode.grb' $'bad\xffbyte.grb' -- -dash.grb
for made in v1.2/SCREEN.BMP A.B.BMP SCREEN.BMP 'with space/my screen.BMP' 'écran ünïcode.BMP' \
            $'bad\xffbyte.BMP' -dash.BMP; do
  same "$made" "$work/gray.bmp"
done

new_case replaces-existing
cp "$work/gray.grb" s.grb
head -c 100000 /dev/zero > s.BMP
chmod 640 s.BMP
run 0 s.grb
same s.BMP "$work/gray.bmp"
[[ $(stat -c %a s.BMP) == 640 ]] || fail "the replaced picture lost its permissions"

new_case output-dir
mkdir in out
cp "$work/gray.grb" in/one.grb
cp "$work/mono.grb" in/two.grb
run 0 --mono --output-dir out in/two.grb
run 0 --output-dir out in/one.grb
same out/one.BMP "$work/gray.bmp"; absent in/one.BMP
[[ -f out/two.BMP ]] || fail "out/two.BMP missing"
run 0 -d out/ --png in/one.grb
[[ -f out/one.PNG ]] || fail "out/one.PNG missing"
run 0 --output-dir=out --scale=2 in/one.grb
same_pixels out/one.BMP gray 2

# PNG and enlargement: the same pixels, none blended.
for scale in 1 2 5 16; do
  new_case png-scale-$scale
  cp "$work/gray.grb" s.grb
  run 0 --png --scale "$scale" s.grb
  same_pixels s.PNG gray "$scale"
  [[ "$(head -c 8 s.PNG | od -An -tx1 | tr -d ' ')" == 89504e470d0a1a0a ]] || fail "s.PNG is no PNG"
  absent s.BMP
done
# PNG as a palette of the picture's grays, read by ImageMagick (the header)
# and Pillow (the palette): the four grays at 2 bits, white and black at 1.
# palette_of PNG: its mode, then its palette entries as r,g,b.
palette_of() {
  /usr/bin/python3 -c 'import sys
from PIL import Image
image = Image.open(sys.argv[1])
entries = image.getpalette() or []
print(image.mode, " ".join("%d,%d,%d" % tuple(entries[i:i + 3]) for i in range(0, len(entries), 3)))' "$1"
}
if $have_pil; then
  while read -r kind scale depth palette; do
    new_case png-palette-$kind-$scale
    cp "$work/$kind.grb" s.grb
    if [[ $kind == mono ]]; then run 0 --png --mono --scale "$scale" s.grb; else run 0 --png --scale "$scale" s.grb; fi
    same_pixels s.PNG "$kind" "$scale"
    header=$(identify -format '%[png:IHDR.bit-depth-orig] %[png:IHDR.color-type-orig]' s.PNG)
    [[ "$header" == "$depth 3" ]] || fail "s.PNG has bit depth and colour type $header, not $depth 3"
    [[ "$(palette_of s.PNG)" == "P $palette" ]] || fail "s.PNG's palette is $(palette_of s.PNG), not $palette"
  done <<'EOF_TABLE'
gray 1 2 255,255,255 120,120,120 80,80,80 0,0,0
gray 3 2 255,255,255 120,120,120 80,80,80 0,0,0
mono 1 1 255,255,255 0,0,0
mono 16 1 255,255,255 0,0,0
EOF_TABLE
else
  note "skipped png-palette: /usr/bin/python3 has no PIL (python3-pil)"
fi

# --- one animation of the sources (--animate) -------------------------------
# gif_frames GIF REFERENCE...: the loop count, the size and the frames' count,
# then each frame's time in milliseconds and whether, as Pillow draws it, it is
# the next reference picture pixel for pixel.
gif_frames() {
  /usr/bin/python3 -c 'import sys
from PIL import Image
gif = Image.open(sys.argv[1])
print("loop", gif.info.get("loop"), "size %dx%d" % gif.size, "frames", gif.n_frames)
for i in range(gif.n_frames):
    gif.seek(i)
    frame = gif.convert("RGB")
    shown = "%d" % gif.info.get("duration", -1)
    if i + 2 < len(sys.argv):
        reference = Image.open(sys.argv[i + 2]).convert("RGB")
        same = reference.size == frame.size and reference.tobytes() == frame.tobytes()
        shown += " same" if same else " differs"
    print(shown)' "$@"
}
# expect_frames GIF REFERENCES EXPECTED-LINES...: REFERENCES is a list of
# pictures separated by spaces.
expect_frames() {
  local gif=$1 wanted got
  local -a references
  read -r -a references <<<"$2"
  shift 2
  wanted=$(printf '%s\n' "$@")
  got=$(gif_frames "$gif" "${references[@]}" 2>&1) || true
  [[ "$got" == "$wanted" ]] || fail "$gif: '$got', not '$wanted'"
}
# Screens that differ by a little and by everything, beside the fixture's:
# small.grb has one pixel byte changed, inverted.grb every one.
animation_sources() {
  cp "$work/gray.grb" gray.grb; cp "$work/mono.grb" mono.grb
  cp gray.grb small.grb
  printf '\x5a' | dd of=small.grb bs=1 seek=$((18 + 17 * 30 + 7)) conv=notrunc status=none
  /usr/bin/python3 -c 'import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[18:] = bytes(b ^ 0xFF for b in data[18:])
open(sys.argv[2], "wb").write(data)' gray.grb inverted.grb
}
if $have_pil; then
  # Each row: the options, the sources, the size, then each frame as its time
  # in milliseconds and the source whose picture it must be, compared with
  # that source's picture as the tool writes it in BMP. A screen that changed
  # nothing lengthens the frame before it.
  while IFS='|' read -r name options sources size frames; do
    new_case "animate-$name"
    animation_sources
    read -r -a source_list <<<"$sources"
    mono=(); [[ $options == *--mono* ]] && mono=(--mono)
    scale=${options#*--scale=}; [[ $scale == "$options" ]] && scale=1; scale=${scale%% *}
    # shellcheck disable=SC2086
    run 0 $options --animate=s.gif "${source_list[@]}"
    expect_err; no_leftovers
    mkdir reference
    run 0 "${mono[@]}" --scale="$scale" -d reference gray.grb small.grb inverted.grb
    references=() wanted=()
    IFS=';' read -r -a frame_list <<<"$frames"
    for frame in "${frame_list[@]}"; do
      references+=("reference/${frame#* }.BMP")
      wanted+=("${frame% *} same")
    done
    expect_frames s.gif "${references[*]}" "loop 0 size $size frames ${#frame_list[@]}" "${wanted[@]}"
  done <<'CASES'
gray-default-time||gray.grb small.grb inverted.grb|131x64|1000 gray;1000 small;1000 inverted
order-kept|--delay=0.5|inverted.grb gray.grb small.grb gray.grb|131x64|500 inverted;500 gray;500 small;500 gray
scale-2|--scale=2 --delay=0.02|gray.grb small.grb|262x128|20 gray;20 small
scale-16|--delay 655.35 --scale=16|small.grb inverted.grb gray.grb|2096x1024|655350 small;655350 inverted;655350 gray
unchanged-lengthens|--delay=0.25|gray.grb gray.grb small.grb small.grb small.grb gray.grb|131x64|500 gray;750 small;250 gray
mono|--mono --scale=3|mono.grb gray.grb inverted.grb|393x192|2000 gray;1000 inverted
rounded-time|--delay=0.125|gray.grb inverted.grb|131x64|130 gray;130 inverted
CASES
  # (Read as two levels, gray.grb is mono.grb's screen: in "mono" one frame of two seconds.)

  new_case animate-failures-left-out
  # Reported as the batch reports them, in order; the others make the animation.
  animation_sources
  head -c 2193 gray.grb > short.grb; : > empty.grb; mkdir folder.grb; mkfifo pipe.grb
  run 1 --animate=s.gif gray.grb missing.grb short.grb inverted.grb empty.grb folder.grb pipe.grb small.grb
  expect_err "missing.grb: Fichier non trouvé." \
             "short.grb: Lecture au delà de la fin de fichier." \
             "empty.grb: Lecture au delà de la fin de fichier." \
             "folder.grb: Accès au fichier refusé." \
             "pipe.grb: Ce n'est pas un fichier ordinaire."
  mkdir reference; run 0 -d reference gray.grb inverted.grb small.grb
  expect_frames s.gif "reference/gray.BMP reference/inverted.BMP reference/small.BMP" \
    "loop 0 size 131x64 frames 3" "1000 same" "1000 same" "1000 same"
  no_leftovers

  new_case animate-nothing-read
  # An animation of no screen is never left behind, nor put in place of an older one.
  head -c 100 "$work/gray.grb" > short.grb
  run 1 --animate=s.gif missing.grb short.grb
  expect_err "missing.grb: Fichier non trouvé." "short.grb: Lecture au delà de la fin de fichier." \
             "corvane-convert: s.gif not written: no screen was read into it"
  absent s.gif
  printf 'an older animation' > old.gif
  run 1 --animate=old.gif --mono short.grb
  same old.gif <(printf 'an older animation'); no_leftovers

  new_case animate-replaces-existing
  animation_sources
  head -c 50000 /dev/zero > s.gif; chmod 640 s.gif
  run 0 --animate=s.gif gray.grb inverted.grb
  run 0 -d . gray.grb inverted.grb
  expect_frames s.gif "gray.BMP inverted.BMP" "loop 0 size 131x64 frames 2" "1000 same" "1000 same"
  [[ $(stat -c %a s.gif) == 640 ]] || fail "the replaced animation lost its permissions"
  no_leftovers
else
  note "skipped animate frames: /usr/bin/python3 has no PIL (python3-pil)"
fi

new_case animate-never-over-a-source
# An animation whose name is a source, or a link to one, would destroy it:
# refused before anything is read, as a picture over its own source is.
cp "$work/gray.grb" SCREEN; cp "$work/gray.grb" b.grb
ln -s b.grb link.gif
run 1 --animate=SCREEN b.grb SCREEN
expect_err "SCREEN: Le fichier GIF SCREEN remplacerait le fichier source." \
           "corvane-convert: SCREEN not written: no screen was read into it"
run 1 --animate=link.gif SCREEN b.grb
expect_err "b.grb: Le fichier GIF link.gif remplacerait le fichier source." \
           "corvane-convert: link.gif not written: no screen was read into it"
same SCREEN "$work/gray.grb"; same b.grb "$work/gray.grb"; [[ -L link.gif ]] || fail "link.gif was replaced"
no_leftovers

new_case animate-output-unusable
# Said once, before any screen is read, with the system's words.
cp "$work/gray.grb" s.grb; mkdir folder.gif
while IFS='|' read -r output message; do
  run 1 --animate="$output" s.grb
  expect_err "corvane-convert: $message"
done <<'CASES'
nowhere/s.gif|Ne peut créer le fichier nowhere/s.gif. (No such file or directory)
folder.gif|Ne peut créer le fichier folder.gif. (Is a directory)
CASES
no_leftovers

# No Qt: the tool loads only what reading and writing files needs.
case=no-qt
qt=$(ldd "$convert_tool" | grep -i 'libQt' || true)
[[ -z "$qt" ]] || fail "corvane-convert loads Qt: $qt"

for scale in 2 3 16; do
  new_case bmp-scale-$scale
  cp "$work/mono.grb" s.grb
  run 0 --mono --scale="$scale" s.grb
  same_pixels s.BMP mono "$scale"
  # 54 header bytes, then rows of three bytes a pixel padded to four bytes.
  row=$(( (131 * scale * 3 + 3) / 4 * 4 ))
  [[ $(stat -c %s s.BMP) == $((54 + row * 64 * scale)) ]] || fail "s.BMP is $(stat -c %s s.BMP) bytes"
  [[ "$(file -b s.BMP)" == *"$((131 * scale)) x $((64 * scale)) x 24"* ]] || fail "s.BMP: $(file -b s.BMP)"
done

# --- failures: the file's name, the window's French message, the others go on
new_case failures
cp "$work/gray.grb" good1.grb; cp "$work/gray.grb" good2.grb
head -c 2193 "$work/gray.grb" > short.grb
: > empty.grb
mkdir folder.grb
cp "$work/gray.grb" SOURCE.BMP
run 1 good1.grb missing.grb nofolder/x.grb short.grb empty.grb folder.grb SOURCE.BMP good2.grb
expect_err "missing.grb: Fichier non trouvé." \
           "nofolder/x.grb: Nom de fichier incorrect." \
           "short.grb: Lecture au delà de la fin de fichier." \
           "empty.grb: Lecture au delà de la fin de fichier." \
           "folder.grb: Accès au fichier refusé." \
           "SOURCE.BMP: Le fichier BMP SOURCE.BMP remplacerait le fichier source."
same good1.BMP "$work/gray.bmp"; same good2.BMP "$work/gray.bmp"; same SOURCE.BMP "$work/gray.grb"
absent short.BMP; absent empty.BMP; absent missing.BMP; no_leftovers

new_case write-errors-give-the-cause
# The French message, then the system's words for what stood in the way.
cp "$work/gray.grb" x.GRB; mkdir x.BMP
cp "$work/gray.grb" y.GRB; mkfifo y.BMP
run 1 x.GRB y.GRB
expect_err "x.GRB: Ne peut créer le fichier x.BMP. (Is a directory)" \
           "y.GRB: Ne peut créer le fichier y.BMP. (not a file of its own: a device, a pipe or a socket)"
no_leftovers

new_case mono-file-as-gray
# The hint of the window's details, naming the option instead of the menu entry.
cp "$work/mono.grb" wb.grb
run 1 wb.grb
expect_err "wb.grb: Lecture au delà de la fin de fichier. (this looks like a two-level screen file: use --mono)"
absent wb.BMP

new_case names-in-messages
# Names are quoted as ls --quoting-style=shell-escape quotes them: a newline
# can't split a message, an escape sequence never reaches the terminal.
quoting_names=(plain.grb 'my screen.grb' "it's.grb" $'new\nline.grb' $'esc\e[31m.grb' $'tab\t.grb'
               $'caf\xe9.grb' 'écran.grb' 'a=b.grb' '~home.grb' 'x~y.grb' '#hash.grb' '$x.grb' 'q"q.grb'
               $'\u0085c1.grb' '-dash.grb')
for name in "${quoting_names[@]}"; do
  : > "$name"   # empty: "Lecture au delà de la fin de fichier"
  shown=$(LC_ALL=C.UTF-8 ls -d --quoting-style=shell-escape -- "$name")
  run 1 -- "$name"
  expect_err "$shown: Lecture au delà de la fin de fichier."
done
# Names inside a message are quoted too.
cp "$work/gray.grb" s.grb
mkdir -p $'no\nwhere/s.BMP'
run 1 -d $'no\nwhere' s.grb
expect_err "s.grb: Ne peut créer le fichier 'no'\$'\\n''where/s.BMP'. (Is a directory)"

new_case lower-case-bmp-source
# On Linux a.bmp and a.BMP are two files: the source stays as it is.
cp "$work/gray.grb" a.bmp
run 0 a.bmp
same a.bmp "$work/gray.grb"; same a.BMP "$work/gray.bmp"

new_case links
cp "$work/gray.grb" real.grb
ln -s real.grb linked.grb
ln -s loop.grb loop.BMP
cp "$work/gray.grb" loop.grb
ln -sf loop.grb loop.BMP
run 1 linked.grb loop.grb
expect_err "loop.grb: Le fichier BMP loop.BMP remplacerait le fichier source."
same linked.BMP "$work/gray.bmp"; same loop.grb "$work/gray.grb"
[[ -L loop.BMP ]] || fail "the link loop.BMP was replaced"

new_case same-picture-twice
mkdir a b out
cp "$work/gray.grb" a/s.grb; cp "$work/mono.grb" b/s.grb; cp "$work/gray.grb" b/t.grb
run 1 -d out a/s.grb b/s.grb ./a/s.grb b/t.grb
expect_err "b/s.grb: Le fichier BMP out/s.BMP serait aussi écrit pour a/s.grb." \
           "./a/s.grb: Le fichier BMP out/s.BMP serait aussi écrit pour a/s.grb."
same out/s.BMP "$work/gray.bmp"; same out/t.BMP "$work/gray.bmp"

new_case one-output-two-names
# Two spellings of one picture (a full path, "..", a folder reached through a
# link) are one output: the later source is refused, the first picture stays.
mkdir sub
ln -s . here
cp "$work/gray.grb" s.GRB
cp "$work/mono.grb" s.grb
while IFS='|' read -r other shown; do
  rm -f s.BMP
  run 1 s.GRB "$other"
  expect_err "$shown: Le fichier BMP ${other%.*}.BMP serait aussi écrit pour s.GRB."
  same s.BMP "$work/gray.bmp"
done <<CASES
$dir/s.grb|$dir/s.grb
../case-$case/s.grb|../case-$case/s.grb
here/s.grb|here/s.grb
sub/../s.grb|sub/../s.grb
CASES

new_case refused-source-claims-nothing
# shot.BMP is refused as its own picture and is not read; shot.GRB then
# replaces the old shot.BMP, as the window would.
cp "$work/gray.grb" shot.GRB
cp "$work/mono.grb" shot.BMP
run 1 shot.*
expect_err "shot.BMP: Le fichier BMP shot.BMP remplacerait le fichier source."
same shot.BMP "$work/gray.bmp"

new_case read-source-never-written
# other.grb leads to a.BMP and is read in this batch: a.grb's picture would
# overwrite it, so a.grb is refused and other.grb is converted from its own bytes.
cp "$work/mono.grb" a.grb
cp "$work/gray.grb" a.BMP
ln -s a.BMP other.grb
run 1 -j 1 a.grb other.grb
expect_err "a.grb: Le fichier BMP a.BMP remplacerait le fichier source other.grb."
same a.BMP "$work/gray.grb"; same other.BMP "$work/gray.bmp"

new_case not-a-file
# Devices and pipes are refused once open, before anything is read; a device
# whose driver is missing keeps the code its open gives.
mkfifo pipe.grb
if mknod zero.grb c 1 5 2>/dev/null && mknod nodriver.grb c 240 0 2>/dev/null; then
  run 1 pipe.grb zero.grb nodriver.grb
  expect_err "pipe.grb: Ce n'est pas un fichier ordinaire." "zero.grb: Ce n'est pas un fichier ordinaire." \
             "nodriver.grb: Lecteur incorrect."
  absent zero.BMP
else
  note "devices skipped: making a device file needs root"
  run 1 pipe.grb
  expect_err "pipe.grb: Ce n'est pas un fichier ordinaire."
fi
absent pipe.BMP; absent nodriver.BMP; no_leftovers

new_case read-only-sources
# The tool opens its sources for reading only: a file on a read-only mount converts.
mkdir ro out
if mount -t tmpfs -o size=1m tmpfs ro 2>/dev/null; then
  cp "$work/gray.grb" ro/s.grb
  mount -o remount,ro ro
  run 0 -d out ro/s.grb
  same out/s.BMP "$work/gray.bmp"
  run 1 ro/s.grb
  expect_err "ro/s.grb: Ne peut créer le fichier ro/s.BMP. (Read-only file system)"
  umount ro
else
  note "skipped read-only-sources: mounting a tmpfs needs root"
fi

new_case output-dir-unusable
# A folder that takes no pictures is one message before anything is read, not one per file.
cp "$work/gray.grb" s.grb; cp "$work/gray.grb" t.grb
: > plain
while IFS='|' read -r folder cause; do
  run 1 --output-dir "$folder" s.grb t.grb missing.grb
  expect_err "corvane-convert: no picture can be written into $folder ($cause); nothing converted"
done <<'CASES'
nowhere|No such file or directory
plain|Not a directory
CASES
absent nowhere; no_leftovers

new_case unwritable-output
# As root every folder is writable; the user nobody may read and write the
# source but not make files in the folder.
if [[ $(id -u) == 0 ]] && runuser -u nobody -- test -x "$convert_tool"; then
  chmod 755 "$work" "$dir"
  cp "$work/gray.grb" s.grb
  chmod 666 s.grb
  status=0
  runuser -u nobody -- "$convert_tool" s.grb >"$out" 2>"$err" || status=$?
  [[ $status == 1 ]] || fail "exit status $status as nobody"
  expect_err "s.grb: Ne peut créer le fichier s.BMP. (Permission denied)"
  absent s.BMP; no_leftovers
  # Nor an output folder it may not write: said once, up front.
  mkdir closed; cp s.grb t.grb
  status=0
  runuser -u nobody -- "$convert_tool" -d closed s.grb t.grb >"$out" 2>"$err" || status=$?
  [[ $status == 1 ]] || fail "exit status $status for an output folder nobody may not write"
  expect_err "corvane-convert: no picture can be written into closed (Permission denied); nothing converted"
  # A file it may only read converts, as sources are opened for reading only.
  chmod 644 s.grb
  mkdir open; chmod 777 open
  status=0
  runuser -u nobody -- "$convert_tool" -d open s.grb >"$out" 2>"$err" || status=$?
  [[ $status == 0 ]] || fail "exit status $status for a source nobody may only read"
  expect_err
  same open/s.BMP "$work/gray.bmp"
  chmod 700 "$work"
else
  note "skipped unwritable-output: needs root and a tool the user nobody may run"
fi

# --- the command line ------------------------------------------------------
new_case usage
while IFS='|' read -r args message; do
  # shellcheck disable=SC2086
  run 2 $args
  expect_err "corvane-convert: $message" "Try 'corvane-convert --help' for more information."
done <<'CASES'
|missing file operand
--mono|missing file operand
--frobnicate x.grb|unrecognized option '--frobnicate'
-x x.grb|invalid option -- 'x'
--scale|option '--scale' requires an argument
--scale 0 x.grb|invalid scale '0': give a whole number from 1 to 16
--scale 17 x.grb|invalid scale '17': give a whole number from 1 to 16
--scale=2x x.grb|invalid scale '2x': give a whole number from 1 to 16
--scale=-3 x.grb|invalid scale '-3': give a whole number from 1 to 16
--jobs 0 x.grb|invalid number of jobs '0': give a whole number from 1 to 1024
-j x.grb|invalid number of jobs 'x.grb': give a whole number from 1 to 1024
--png=yes x.grb|option '--png' doesn't allow an argument
--output-dir= x.grb|the output folder's name is empty
--animate=x.gif --png x.grb|--animate writes one GIF: it can't be given with --png
--animate x.gif -d out x.grb|--animate writes one GIF: it can't be given with --output-dir
-a x.png x.grb|invalid animation name 'x.png': give a name ending in .gif
--animate=x.gif --delay=0.01 x.grb|invalid frame time '0.01': give seconds from 0.02 to 655.35
--animate=x.gif --delay=655.36 x.grb|invalid frame time '655.36': give seconds from 0.02 to 655.35
--delay=1 x.grb|--delay is the frame time of --animate: give --animate=FILE.gif
CASES
absent x.BMP; absent x.gif

new_case help-and-version
run 0 --help
[[ "$(head -1 "$out")" == "Usage: corvane-convert [OPTION]... FILE..." ]] || fail "help starts: $(head -1 out)"
grep -q -- '--output-dir=DIR' "$out" || fail "help without --output-dir"
expect_err
run 0 --version
[[ "$(cat "$out")" =~ ^corvane-convert\ \(Corvane\)\ [0-9]+\.[0-9]+ ]] || fail "version: $(cat "$out")"
run 0 --vers                           # any unambiguous start of a long option
run 0 x.grb --help                     # help wins over the work
absent x.BMP

new_case progress
cp "$work/gray.grb" a.grb; cp "$work/gray.grb" b.grb
# Under script(1) standard error is a terminal: the progress line shows and is taken away.
status=0
script -qec "$(printf '%q ' "$convert_tool" a.grb missing.grb b.grb)" err.tty >/dev/null </dev/null || status=$?
[[ $status == 1 ]] || fail "exit status $status on a terminal"
grep -q "corvane-convert: 3 of 3 files" err.tty || fail "no progress line on a terminal: $(cat -v err.tty)"
grep -q "missing.grb: Fichier non trouvé." err.tty || fail "no error on a terminal: $(cat -v err.tty)"
[[ "$(cat err.tty)" == *$'3 of 3 files\e[K\r\e[K\n'* ]] || fail "the progress line is left: $(cat -v err.tty)"
run 1 a.grb missing.grb b.grb
expect_err "missing.grb: Fichier non trouvé."

new_case many-jobs
# Every file on its own, whichever thread converts it; errors in the order given.
mkdir src one all
names=()
for i in $(seq 1 300); do
  if (( i % 50 == 0 )); then names+=("src/missing$i.grb"); continue; fi
  if (( i % 2 )); then cp "$work/gray.grb" "src/s$i.grb"; else cat "$work/gray.grb" "$work/mono.grb" > "src/s$i.grb"; fi
  names+=("src/s$i.grb")
done
run 1 --jobs 1 -d one "${names[@]}"
cp "$err" "$err.one"
run 1 -d all "${names[@]}"
cmp -s "$err" "$err.one" || fail "errors differ between one job and all: $(diff "$err.one" "$err")"
[[ $(wc -l < "$err") == 6 ]] || fail "not six errors: $(cat "$err")"
[[ "$(head -1 "$err")" == "src/missing50.grb: Fichier non trouvé." ]] || fail "first error: $(head -1 "$err")"
diff -r one all >/dev/null || fail "pictures differ between one job and all"
same all/s1.BMP "$work/gray.bmp"
[[ $(find all -name '*.BMP' | wc -l) == 294 ]] || fail "not 294 pictures"
run 1 -j 7 -d all "${names[@]}"

# many_sources N: src/s1.grb to src/sN.grb, all one screen.
many_sources() {
  mkdir -p src
  sources=()
  cp "$work/gray.grb" src/s1.grb
  for i in $(seq 1 "$1"); do
    [[ $i == 1 ]] || ln src/s1.grb "src/s$i.grb"
    sources+=("src/s$i.grb")
  done
}
# all_whole FOLDER: no temporary file, and every picture complete.
all_whole() {
  no_leftovers "$1"
  for made in "$1"/*.BMP; do
    [[ -e "$made" ]] || continue
    cmp -s "$made" "$work/gray.bmp" || { fail "$made is not whole"; break; }
  done
}

# stop_mid_batch SIGNAL ARGS...: runs the tool with ARGS, its standard error a
# pipe that is read only once SIGNAL is sent, as soon as the first line came.
# Sources that fail with long names (missing_sources) fill the pipe and the
# tool waits there, between its sources, on a machine of any speed. Sets
# status; standard error lands in err.
stop_mid_batch() {
  local signal=$1 reader first=""
  shift
  mkfifo errors
  # Signals that the test's caller ignores stay ignored in the tool: set them back first.
  env --default-signal "$convert_tool" "$@" 2>errors &
  pid=$!
  exec {reader}<errors
  IFS= read -r first <&"$reader" || true
  kill -"$signal" "$pid" 2>/dev/null || true
  { printf '%s\n' "$first"; cat <&"$reader"; } >"$err"
  exec {reader}<&-
  status=0
  wait "$pid" || status=$?
  rm errors
}
# missing_sources N: N sources that aren't there, whose failures are well over
# a pipe's 64 KiB.
missing_sources() {
  local long
  long=$(printf 'x%.0s' {1..200})
  missing=()
  for i in $(seq 1 "$1"); do missing+=("missing-$long-$i.grb"); done
}

# Any signal that ends the batch lets the files under way finish and starts no
# other: nothing half-written or temporary is left, the stop is reported, and
# the tool ends by that signal (status 128 + its number).
for signal in TERM INT HUP QUIT; do
  new_case "signal-$signal"
  many_sources 300
  missing_sources 1000
  mkdir out
  stop_mid_batch "$signal" -d out "${missing[@]}" "${sources[@]}"
  number=$(kill -l "$signal")
  [[ $status == $((128 + number)) ]] || fail "exit status $status after SIG$signal"
  grep -q "corvane-convert: stopped; [0-9]* file(s) not converted" "$err" || fail "stop not reported: $(tail -3 "$err")"
  all_whole out
done

new_case animate-stopped
# A stop while the sources are read reads no other and writes the animation
# of the screens read so far, whole and valid, then ends by the signal.
if $have_pil; then
  animation_sources
  sources=()
  for i in $(seq 1 10); do sources+=(gray.grb inverted.grb); done
  missing_sources 1000
  sources+=("${missing[@]}")
  for i in $(seq 1 1500); do sources+=(gray.grb inverted.grb); done
  stop_mid_batch TERM --scale=4 --animate=s.gif "${sources[@]}"
  [[ $status == 143 ]] || fail "exit status $status after SIGTERM"
  grep -q "^corvane-convert: stopped; [1-9][0-9]* file(s) left out of s.gif$" "$err" ||
    fail "stop not reported: $(tail -3 "$err")"
  # The stop came among the missing sources: the 20 screens before them are the animation.
  frames=$(gif_frames s.gif | sed -n 's/.* frames //p')
  [[ $frames == 20 ]] || fail "$frames frames after the stop, not 20"
  mkdir reference; run 0 --scale=4 -d reference gray.grb inverted.grb
  references=()
  for i in $(seq 1 10); do references+=(reference/gray.BMP reference/inverted.BMP); done
  { gif_frames s.gif "${references[@]}" | tail -n +2 | grep -v '^1000 same$' || true; } >bad
  [[ ! -s bad ]] || fail "frames after the stop: $(cat bad)"
  no_leftovers
else
  note "skipped animate-stopped: /usr/bin/python3 has no PIL (python3-pil)"
fi

new_case file-size-limit
# A picture beyond the file-size limit fails its own write, not the whole tool.
cp "$work/gray.grb" s.grb
status=0
(ulimit -f 10; exec "$convert_tool" s.grb) >"$out" 2>"$err" || status=$?
[[ $status == 1 ]] || fail "exit status $status beyond the file-size limit"
expect_err "s.grb: Erreur d'écriture dans le flux. (File too large)"
absent s.BMP; no_leftovers

new_case closed-stderr
# A reader of standard error that goes away (SIGPIPE) stops the batch as cleanly.
many_sources 3000
mkdir out
for i in $(seq 1 3000); do sources+=("src/missing$i.grb"); done
{ status=0; "$convert_tool" -j 15 -d out "${sources[@]}" 2>&1 || status=$?; echo "$status" >status; } | head -1 >/dev/null
status=$(cat status)
[[ $status == 141 || $status == 1 ]] || fail "exit status $status with standard error closed"
all_whole out

new_case fewer-threads
# Where the system makes fewer threads than asked for (a process limit for the
# user nobody, which root would ignore), the batch goes on with those it has.
if [[ $(id -u) == 0 ]] && runuser -u nobody -- test -x "$convert_tool"; then
  chmod 755 "$work"; chmod 777 "$dir"
  many_sources 40
  mkdir out; chmod 777 out
  status=0
  ASAN_OPTIONS=detect_leaks=0 prlimit --nproc=3 runuser -u nobody -- "$convert_tool" -j 8 -d out "${sources[@]}" \
    >"$out" 2>"$err" || status=$?
  [[ $status == 0 ]] || fail "exit status $status under a process limit: $(cat "$err")"
  [[ $(find out -name '*.BMP' | wc -l) == 40 ]] || fail "not 40 pictures under a process limit"
  all_whole out
  chmod 700 "$work"
else
  note "skipped fewer-threads: needs root and a tool the user nobody may run"
fi

sanitized=false
# grep reads all of ldd's output: with -q it could stop early and, under pipefail, fail the pipe.
ldd "$convert_tool" | grep libasan >/dev/null && sanitized=true

new_case memory-bound
# Any options stay within a few hundred MB: no more jobs than processors, and
# no more than the memory bound allows at large scales.
if ! $sanitized; then
  many_sources 200
  mkdir out
  /usr/bin/time -f %M -o rss "$convert_tool" -j 1024 --scale 16 -d out "${sources[@]}" 2>"$err" || fail "failed: $(cat "$err")"
  (( $(cat rss) < 350000 )) || fail "peak memory $(cat rss) KB"
else
  note "skipped memory-bound: the sanitizers' memory use says nothing"
fi

new_case png-threads-valgrind
# PNG pictures written on worker threads leave nothing wrong at exit.
if ! $sanitized && command -v valgrind >/dev/null; then
  many_sources 3
  status=0
  valgrind -q --error-exitcode=99 "$convert_tool" -j 2 --png "${sources[@]}" >"$out" 2>"$err" || status=$?
  [[ $status == 0 ]] || fail "valgrind: status $status: $(head -20 "$err")"
else
  note "skipped png-threads-valgrind: no valgrind, or a sanitized build"
fi

if (( failures )); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo PASS
