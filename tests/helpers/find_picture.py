#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# find_picture.py SCREENSHOT EXPECTED: where EXPECTED stands in SCREENSHOT pixel
# for pixel; prints "X Y" and exits 0, or says how close it came and exits 1.
# For a screen shot by a compositor (Weston) that no X tool can query.
import sys

from PIL import Image

shot = Image.open(sys.argv[1]).convert("RGB")
want = Image.open(sys.argv[2]).convert("RGB")
sw, sh = shot.size
ww, wh = want.size
spx = shot.load()
wpx = want.load()
corners = [(0, 0), (ww - 1, 0), (0, wh - 1), (ww - 1, wh - 1), (ww // 2, wh // 2)]
best = None
for y in range(sh - wh + 1):
    for x in range(sw - ww + 1):
        if any(spx[x + cx, y + cy] != wpx[cx, cy] for cx, cy in corners):
            continue
        differ = sum(1 for j in range(wh) for i in range(ww) if spx[x + i, y + j] != wpx[i, j])
        if differ == 0:
            print(x, y)
            sys.exit(0)
        if best is None or differ < best[0]:
            best = (differ, x, y)
if best:
    print(f"closest at {best[1]},{best[2]}: {best[0]} of {ww * wh} pixels differ", file=sys.stderr)
else:
    print(f"no place where the {ww}x{wh} picture's corners match", file=sys.stderr)
sys.exit(1)
