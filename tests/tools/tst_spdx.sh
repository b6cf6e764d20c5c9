#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tools/spdx on a scratch tree: --check lists exactly the sources without the
# licence line, --add puts the right line in the right place (after a "#!"
# line, leaving the rest and the file's mode as they were), touches nothing
# else, and a second --add changes nothing.
# Usage: tst_spdx.sh TOOLS/SPDX
set -euo pipefail
spdx=$1
work=$(mktemp -d /tmp/corvane-spdx.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$work"

# name|content (\n between lines)|expected after --add ("same": untouched)
cases=(
  'a.cpp|int a;\n|// SPDX-License-Identifier: MIT\nint a;\n'
  'a.h|#pragma once\n|// SPDX-License-Identifier: MIT\n#pragma once\n'
  'CMakeLists.txt|add_library(a)\n|# SPDX-License-Identifier: MIT\nadd_library(a)\n'
  'x.cmake|set(a 1)\n|# SPDX-License-Identifier: MIT\nset(a 1)\n'
  'run.sh|#!/bin/sh\necho hi\n|#!/bin/sh\n# SPDX-License-Identifier: MIT\necho hi\n'
  'plain.sh|echo hi\n|# SPDX-License-Identifier: MIT\necho hi\n'
  'draw.py|#!/usr/bin/env python3\nprint(1)\n|#!/usr/bin/env python3\n# SPDX-License-Identifier: MIT\nprint(1)\n'
  'tool|#!/usr/bin/env bash\nexit 0\n|#!/usr/bin/env bash\n# SPDX-License-Identifier: MIT\nexit 0\n'
  'empty.cpp||// SPDX-License-Identifier: MIT\n'
  'done.cpp|// SPDX-License-Identifier: MIT\nint b;\n|same'
  'done_after_shebang|#!/bin/bash\n# SPDX-License-Identifier: MIT\n|same'
  'art.xpm|/* XPM */\n|same'
  'notes.md|# Notes\n|same'
  'data|\x01\x02binary\n|same'
  'perl_tool|#!/usr/bin/perl\n1;\n|same'
)
mkdir sub
for row in "${cases[@]}"; do
  IFS='|' read -r name content _ <<<"$row"
  printf "$content" >"sub/$name"
done
chmod 755 sub/run.sh sub/tool

expected_missing=$(for row in "${cases[@]}"; do
  IFS='|' read -r name _ after <<<"$row"
  [[ "$after" == same ]] || echo "sub/$name"
done | sort)
code=0
listed=$("$spdx" --check sub/* | sort) || code=$?
[[ $code == 1 ]] || fail "--check with missing lines ended with $code, not 1"
[[ "$listed" == "$expected_missing" ]] || fail "--check listed:"$'\n'"$listed"$'\n'"expected:"$'\n'"$expected_missing"

"$spdx" --add sub/* || fail "--add failed"
for row in "${cases[@]}"; do
  IFS='|' read -r name content after <<<"$row"
  [[ "$after" == same ]] && after=$content
  cmp -s "sub/$name" <(printf "$after") || fail "sub/$name after --add: $(cat -A "sub/$name")"
done
[[ -x sub/run.sh && -x sub/tool && ! -x sub/a.cpp ]] || fail "--add changed a file's mode"
[[ -z "$(find sub -name '*.spdx.*')" ]] || fail "--add left a scratch file"

code=0
listed=$("$spdx" --check sub/*) || code=$?
[[ $code == 0 && -z "$listed" ]] || fail "--check after --add: status $code, listed $listed"
before=$(md5sum sub/*)
"$spdx" --add sub/*
[[ "$(md5sum sub/*)" == "$before" ]] || fail "a second --add changed files"

code=0
"$spdx" --frobnicate 2>/dev/null || code=$?
[[ $code == 2 ]] || fail "an unknown option ended with $code, not 2"
echo "PASS"
