#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A machine without rsvg-convert and scdoc: the project configures, and its
# plain build is complete without them (every target of `all` has a rule and
# none runs either program); the icons and the package fail, each saying what
# to install. The build itself is only planned (ninja -n): building it takes a
# minute of eight cores.
# Usage: tst_plain_build.sh CMAKE CPACK SOURCE-DIR
set -euo pipefail
cmake=$1 cpack=$2 source_dir=$3
work=$(mktemp -d /tmp/corvane-plain-build.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Every program of the system's bin folders but those two, and the system's
# own folders out of CMake's search.
mkdir "$work/bin"
for program in /usr/local/bin/* /usr/bin/*; do
  name=${program##*/}
  [[ $name == rsvg-convert || $name == scdoc || -e "$work/bin/$name" ]] || ln -s "$program" "$work/bin/$name"
done
hidden="/usr/local/bin;/usr/local/sbin;/usr/bin;/usr/sbin;/bin;/sbin"
export PATH=$work/bin

build=$work/build
"$cmake" -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_IGNORE_PATH=$hidden" \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "configure failed without the two programs"; }
for program in RSVG_CONVERT SCDOC; do
  grep -qx "$program:FILEPATH=$program-NOTFOUND" "$build/CMakeCache.txt" || fail "$program was found all the same"
done

ninja -C "$build" -n -v all >"$work/plan.log" 2>&1 || { cat "$work/plan.log" >&2; fail "the plain build cannot be planned"; }
for program in src/shell/corvane src/cli/corvane-convert src/cli/corvane-capture; do
  grep -qF -- "-o $program " "$work/plan.log" || fail "the plain build does not link $program"
done
if grep -E 'NOTFOUND|rsvg-convert|scdoc' "$work/plan.log" >&2; then
  fail "the plain build runs a missing program (above)"
fi

# target|what it must say
failing=(
  "corvane_icons|rsvg-convert is needed to make the icons: apt install librsvg2-bin"
  "package|rsvg-convert is needed to make the icons: apt install librsvg2-bin"
  "package|scdoc is needed to make the manual pages: apt install scdoc"
)
for row in "${failing[@]}"; do
  IFS='|' read -r target message <<<"$row"
  if [[ $target == package ]]; then
    # What the package target runs once the build is done.
    run=("$cpack" --config "$build/CPackConfig.cmake" -B "$work/pkg")
  else
    run=("$cmake" --build "$build" --target "$target")
  fi
  if "${run[@]}" >"$work/$target.log" 2>&1; then
    fail "$target succeeded without the programs"
  fi
  grep -qF "$message" "$work/$target.log" || { cat "$work/$target.log" >&2; fail "$target does not say: $message"; }
done
[[ ! -e "$work/pkg" ]] || [[ -z "$(find "$work/pkg" -name '*.deb')" ]] || fail "cpack left a package"
echo "plain build without rsvg-convert and scdoc: configured, planned, icons and package refused"
