#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The bash completion of corvane, corvane-convert and corvane-capture, run by
# bash-completion as the shell runs it on Tab, in a scratch folder of files:
# what each command line offers.
# Usage: tst_completion.sh COMPLETION-FOLDER
set -uo pipefail
completions=$1
framework=/usr/share/bash-completion/bash_completion
fail() { echo "FAIL: $*" >&2; exit 1; }
[[ -f $framework ]] || { echo "SKIP: bash-completion is not installed"; exit 0; }
# shellcheck disable=SC1090
source "$framework" || true
source "$completions/corvane" || fail "corvane's completion does not load"
source "$completions/corvane-convert" || fail "corvane-convert's completion does not load"
source "$completions/corvane-capture" || fail "corvane-capture's completion does not load"

# Outside a real Tab, compopt has no completion to set options of.
compopt() { :; }

work=$(mktemp -d /tmp/corvane-completion.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch a.GRB b.grb c.bmp d.txt e.png f.gif ./-odd.GRB
mkdir sub

# offered LINE: what Tab offers at the end of LINE, one per line, sorted. The line is
# cut into words as bash cuts it: at spaces, and around "=".
offered() {
    local line=$1 word
    COMP_WORDS=()
    for word in $line; do
        while [[ $word == *=* ]]; do
            COMP_WORDS+=("${word%%=*}" "=")
            word=${word#*=}
        done
        [[ -n $word ]] && COMP_WORDS+=("$word")
    done
    [[ $line == *' ' || $line == *= ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    local function
    function=$(complete -p "${COMP_WORDS[0]}" | sed -E 's/.*-F ([^ ]+).*/\1/')
    "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort
}

# line|what it offers (spaces between)
cases=(
  'corvane -|--demo --help --version'
  'corvane --d|--demo'
  'corvane |-odd.GRB a.GRB b.grb sub'
  'corvane --demo a.GRB |-odd.GRB a.GRB b.grb sub'
  'corvane a|a.GRB'
  'corvane -- -|-odd.GRB'
  'corvane --help |'
  'corvane -h |'
  'corvane -platform |'
  'corvane -display |'
  'corvane -platform offscreen |-odd.GRB a.GRB b.grb sub'
  'corvane --demo=|'
  'corvane-convert --|--animate= --delay= --help --jobs= --mono --output-dir= --png --scale= --version'
  'corvane-convert --sc|--scale='
  'corvane-convert |-odd.GRB a.GRB b.grb sub'
  'corvane-convert --mono a.GRB |-odd.GRB a.GRB b.grb sub'
  'corvane-convert b|b.grb'
  'corvane-convert -- -|-odd.GRB'
  'corvane-convert -d |sub'
  'corvane-convert --output-dir=|sub'
  'corvane-convert --scale=1|1 10 11 12 13 14 15 16'
  'corvane-convert --animate=|f.gif sub'
  'corvane-convert -a |f.gif sub'
  'corvane-convert --delay=|0.5 1 2 5'
  'corvane-convert --help |'
  'corvane-capture -|--count= --delay= --help --mono --output= --port= --scale= --serve= --timeout= --version'
  'corvane-capture --t|--timeout='
  'corvane-capture --port=c|com1 com2 com3 com4'
  'corvane-capture -p com|com1 com2 com3 com4'
  'corvane-capture -o |c.bmp e.png sub'
  'corvane-capture --output=e|e.png'
  'corvane-capture --timeout |'
)
for row in "${cases[@]}"; do
    line=${row%%|*}
    expected=$(tr ' ' '\n' <<<"${row#*|}" | sed '/^$/d' | sort)
    got=$(offered "$line" | sed '/^$/d')
    [[ "$got" == "$expected" ]] || fail "'$line' offers: $(tr '\n' ' ' <<<"$got"), not: ${row#*|}"
done

# --port offers the serial devices, and no console or terminal.
ports=$(offered 'corvane-capture --port ')
for device in $(grep '^/' <<<"$ports"); do
    [[ -c $device && $device =~ ^/dev/(tty[A-Z]|serial/by-id/) ]] || fail "--port offers $device"
done
for device in /dev/ttyS0 /dev/ttyUSB0 /dev/ttyACM0; do
    [[ ! -c $device ]] || grep -qxF "$device" <<<"$ports" || fail "--port does not offer $device"
done
grep -qx /dev/tty0 <<<"$ports" && fail "--port offers the console /dev/tty0"
echo "PASS"
