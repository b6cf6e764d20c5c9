#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tools/include_cycles on scratch trees: each case is a small src/ folder and
# the circles the tool must list (one line each), or none and a status of 0.
# Usage: tst_include_cycles.sh TOOLS/INCLUDE_CYCLES
set -euo pipefail
tool=$1
work=$(mktemp -d /tmp/corvane-include-cycles.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# name|files: "path=included,included" separated by ";" (a leading "//" comments an include out)|expected lines, ";" between
cases=(
  'own header, outside names and commented-out includes are no circle|src/a/a.h=//b.h;src/a/a.cpp=a.h,QWidget,generated.h;src/b/b.cpp=a.h|'
  'a source and the other one'"'"'s header, both ways|src/shell/window.h=;src/shell/window.cpp=window.h,menu.h;src/shell/menu.h=;src/shell/menu.cpp=menu.h,window.h|include each other: src/shell/menu, src/shell/window'
  'two headers in two folders|src/x/p.h=q.h;src/y/q.h=p.h|include each other: src/x/p, src/y/q'
  'a circle of three beside a pair|src/a/a.h=b.h;src/a/b.cpp=c.h;src/a/c.cpp=a.h;src/a/c.h=;src/a/b.h=;src/d/d.h=e.h;src/d/e.h=d.h|include each other: src/a/a, src/a/b, src/a/c;include each other: src/d/d, src/d/e'
  'a name is looked for beside the file first|src/a/util.h=;src/a/x.h=;src/a/x.cpp=x.h,util.h;src/b/util.h=x.h|'
)

for row in "${cases[@]}"; do
  IFS='|' read -r name files expected <<<"$row"
  tree="$work/tree"
  rm -rf "$tree"
  IFS=';' read -ra entries <<<"$files"
  for entry in "${entries[@]}"; do
    path=${entry%%=*}
    mkdir -p "$tree/$(dirname "$path")"
    : >"$tree/$path"
    IFS=',' read -ra included <<<"${entry#*=}"
    for include in "${included[@]}"; do
      if [[ "$include" == //* ]]; then
        echo "// #include \"${include#//}\"" >>"$tree/$path"
      elif [[ "$include" == *.h ]]; then
        echo "#include \"$include\"" >>"$tree/$path"
      else
        echo "#include <$include>" >>"$tree/$path"
      fi
    done
  done
  status=0
  output=$("$tool" "$tree") || status=$?
  wanted=$(tr ';' '\n' <<<"$expected")
  [[ "$output" == "$wanted" ]] || fail "$name: listed
$output
instead of
$wanted"
  if [[ -z "$expected" ]]; then
    [[ $status -eq 0 ]] || fail "$name: status $status without a circle"
  else
    [[ $status -eq 1 ]] || fail "$name: status $status with a circle"
  fi
done

# A tree without src/ is a mistake, not a clean tree.
status=0
"$tool" "$work/nowhere" 2>/dev/null || status=$?
[[ $status -eq 2 ]] || fail "a missing src/ gave status $status"
echo "ok"
