# SPDX-License-Identifier: MIT
# What the corvane-convert scripts share, sourced once convert_tool, fixture
# and work are set: the fixture's screen files, a fresh folder for each case,
# the tool run there, and its standard error and files checked.
failures=0
fail() { echo "FAIL [$case]: $*" >&2; failures=$((failures + 1)); }
note() { echo "# $*" >&2; }

# What the window writes for the fixture's screens, computed by the fixture itself.
"$fixture" gray "$work/gray.grb" "$work/gray.bmp" "$work/gray.rgb"
"$fixture" mono "$work/mono.grb" "$work/mono.bmp" "$work/mono.rgb"

# new_case NAME: a fresh, empty folder to work in.
new_case() {
  case=$1
  dir="$work/case-$case"
  out="$dir.stdout" err="$dir.stderr"
  mkdir -p "$dir"
  cd "$dir"
}

# run EXPECTED-STATUS ARGS...: runs the tool here; its stdout and stderr land in
# out and err.
run() {
  local expected=$1 status=0
  shift
  "$convert_tool" "$@" >"$out" 2>"$err" || status=$?
  [[ $status == "$expected" ]] || fail "exit status $status, not $expected, for: $* (stderr: $(head -5 "$err"))"
}
expect_err() {
  local wanted
  wanted=$(printf '%s\n' "$@")
  [[ "$(cat "$err")" == "$wanted" ]] || fail "stderr is '$(head -5 "$err")', not '$wanted'"
}
# same FILE REFERENCE: byte for byte.
same() { cmp -s -- "$1" "$2" || fail "$1 differs from $2"; }
absent() { [[ ! -e "$1" ]] || fail "$1 exists"; }
no_leftovers() {
  local left
  left=$(find "${1:-.}" -name '.corvane-*' | head -3)
  [[ -z "$left" ]] || fail "temporary files left: $left"
}
