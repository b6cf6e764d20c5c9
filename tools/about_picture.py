#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Draws the About box's picture, a camera joined by its cable to a handheld
calculator, in the 16 colours of the classic desktop palette, and writes it as
XPM text to src/shell/art/about_picture.xpm (or to the path given).

The XPM is committed, so building Corvane does not need Python; run this again
only to change the picture."""

import math
import sys
from pathlib import Path

SIZE = 200

# The 16-colour palette, one XPM character each.
PALETTE = {
    "k": "#000000", "m": "#800000", "g": "#008000", "o": "#808000",
    "n": "#000080", "p": "#800080", "t": "#008080", "s": "#C0C0C0",
    "d": "#808080", "r": "#FF0000", "l": "#00FF00", "y": "#FFFF00",
    "b": "#0000FF", "f": "#FF00FF", "a": "#00FFFF", "w": "#FFFFFF",
}

pixels = [["t"] * SIZE for _ in range(SIZE)]


def put(x, y, c):
    if 0 <= x < SIZE and 0 <= y < SIZE:
        pixels[y][x] = c


def fill(x0, y0, x1, y1, c):
    """Fills the rectangle with corners (x0, y0) and (x1, y1), both included."""
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            put(x, y, c)


def frame(x0, y0, x1, y1, c):
    fill(x0, y0, x1, y0, c)
    fill(x0, y1, x1, y1, c)
    fill(x0, y0, x0, y1, c)
    fill(x1, y0, x1, y1, c)


def bevel(x0, y0, x1, y1, light, dark):
    fill(x0, y0, x1, y0, light)
    fill(x0, y0, x0, y1, light)
    fill(x0, y1, x1, y1, dark)
    fill(x1, y0, x1, y1, dark)


def rounded(x0, y0, x1, y1, radius, body, outline):
    """A filled rectangle with rounded corners and a 1-pixel outline."""
    def inside(x, y, r):
        cx = min(max(x, x0 + radius), x1 - radius)
        cy = min(max(y, y0 + radius), y1 - radius)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            if inside(x, y, radius + 0.5):
                put(x, y, body if inside(x, y, radius - 0.5) else outline)
    fill(x0 + radius, y0, x1 - radius, y0, outline)
    fill(x0 + radius, y1, x1 - radius, y1, outline)
    fill(x0, y0 + radius, x0, y1 - radius, outline)
    fill(x1, y0 + radius, x1, y1 - radius, outline)


def disc(cx, cy, r, c):
    for y in range(int(cy - r) - 1, int(cy + r) + 2):
        for x in range(int(cx - r) - 1, int(cx + r) + 2):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                put(x, y, c)


def line(x0, y0, x1, y1, c, width=1):
    steps = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(steps + 1):
        x = round(x0 + (x1 - x0) * i / steps)
        y = round(y0 + (y1 - y0) * i / steps)
        fill(x - width // 2, y - width // 2, x + (width - 1) // 2, y + (width - 1) // 2, c)


def dither(x0, y0, x1, y1, c):
    """Every other pixel, chequered: a half tone between c and what is below."""
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            if (x + y) % 2 == 0:
                put(x, y, c)


# --- the desk the two stand on; its lowest rows are the ones the box cuts off
fill(0, 168, SIZE - 1, SIZE - 1, "o")
fill(0, 168, SIZE - 1, 169, "y")
dither(0, 170, SIZE - 1, 171, "y")
for x in range(6, SIZE, 23):
    line(x, 176, x + 14, 176, "m")
    line(x + 9, 186, x + 22, 186, "m")

# --- the calculator, standing on the right
cx0, cy0, cx1, cy1 = 112, 8, 190, 172
rounded(cx0 + 3, cy0 + 3, cx1 + 3, cy1 + 1, 7, "k", "k")           # shadow
rounded(cx0, cy0, cx1, cy1, 7, "d", "k")
fill(cx0 + 2, cy0 + 8, cx0 + 2, cy1 - 8, "s")                        # lit left edge
fill(cx0 + 70, cy0 + 8, cx0 + 71, cy1 - 8, "k")                      # dark right edge
# the display: bezel, then the screen with a plotted curve
fill(cx0 + 8, cy0 + 8, cx1 - 8, cy0 + 54, "k")
fill(cx0 + 11, cy0 + 11, cx1 - 11, cy0 + 51, "s")
sx0, sy0, sx1, sy1 = cx0 + 13, cy0 + 13, cx1 - 13, cy0 + 49
fill(sx0, sy0, sx1, sy1, "w")
midy = (sy0 + sy1) // 2
fill(sx0 + 2, midy, sx1 - 2, midy, "d")                              # x axis
fill(sx0 + 8, sy0 + 2, sx0 + 8, sy1 - 2, "d")                        # y axis
for x in range(sx0 + 2, sx1 - 1):
    y = midy - round(13 * math.sin((x - sx0 - 8) / 6.5))
    fill(x, y, x, y + 1, "k")
# the brand strip under the display
fill(cx0 + 10, cy0 + 58, cx1 - 10, cy0 + 60, "n")
# the keys: a row of coloured function keys, the arrow pad, the number pad
def key(x, y, w, h, face):
    fill(x + 1, y + 1, x + w, y + h, "k")
    fill(x, y, x + w - 1, y + h - 1, face)
    bevel(x, y, x + w - 1, y + h - 1, "w", "k")


for i in range(5):
    key(cx0 + 8 + i * 13, cy0 + 65, 10, 6, "s")
key(cx0 + 8, cy0 + 76, 10, 7, "y")
key(cx0 + 21, cy0 + 76, 10, 7, "b")
key(cx0 + 34, cy0 + 76, 10, 7, "s")
# arrow pad: four keys round a centre
ax, ay = cx0 + 56, cy0 + 82
key(ax - 4, ay - 8, 8, 6, "s")
key(ax - 4, ay + 4, 8, 6, "s")
key(ax - 12, ay - 2, 8, 6, "s")
key(ax + 4, ay - 2, 8, 6, "s")
for row in range(6):
    for col in range(5):
        face = "w" if 1 <= col <= 3 and row >= 2 else "s"
        if col == 4 and row >= 2:
            face = "d"
        key(cx0 + 8 + col * 13, cy0 + 95 + row * 11, 10, 8, face)
put(cx0 + 8 + 4 * 13 + 4, cy0 + 95 + 5 * 11 + 3, "k")
fill(cx0 + 8 + 4 * 13 + 3, cy0 + 95 + 5 * 11 + 4, cx0 + 8 + 4 * 13 + 6, cy0 + 95 + 5 * 11 + 4, "k")

# --- the camera, on the left, on a little stand
bx0, by0, bx1, by1 = 8, 92, 92, 148
fill(bx0 + 30, by1, bx0 + 50, 166, "k")                              # stand
fill(bx0 + 32, by1, bx0 + 48, 165, "d")
fill(bx0 + 18, 164, bx0 + 62, 168, "k")
fill(bx0 + 19, 165, bx0 + 61, 167, "d")
fill(bx0 + 12, by0 - 10, bx0 + 34, by0, "k")                         # viewfinder hump
fill(bx0 + 14, by0 - 8, bx0 + 32, by0, "d")
fill(bx0 + 18, by0 - 6, bx0 + 28, by0 - 3, "a")
fill(bx1 - 22, by0 - 6, bx1 - 10, by0, "k")                          # shutter button
fill(bx1 - 20, by0 - 4, bx1 - 12, by0, "r")
rounded(bx0 + 2, by0 + 2, bx1 + 2, by1 + 2, 6, "k", "k")             # shadow
rounded(bx0, by0, bx1, by1, 6, "s", "k")
fill(bx0 + 3, by0 + 10, bx1 - 3, by0 + 11, "d")                      # grip band
fill(bx0 + 3, by1 - 11, bx1 - 3, by1 - 10, "d")
dither(bx0 + 3, by0 + 12, bx1 - 3, by1 - 12, "d")
fill(bx1 - 16, by0 + 4, bx1 - 6, by0 + 8, "w")                       # flash window
frame(bx1 - 17, by0 + 3, bx1 - 5, by0 + 9, "k")
disc(bx0 + 9, by0 + 6, 2, "r")                                       # on light
lx, ly = (bx0 + bx1) // 2, (by0 + by1) // 2 + 1
disc(lx, ly, 24, "k")                                                # the lens
disc(lx, ly, 22, "d")
disc(lx, ly, 19, "k")
disc(lx, ly, 16, "n")
disc(lx, ly, 10, "b")
disc(lx, ly, 5, "k")
disc(lx - 7, ly - 7, 3, "a")
disc(lx - 8, ly - 8, 1, "w")
disc(lx + 6, ly + 6, 1.5, "a")

# --- the cable from the camera's side to the calculator's link port
port_x, port_y = cx0, cy0 + 140
fill(port_x - 5, port_y - 3, port_x, port_y + 3, "k")               # plug
fill(port_x - 4, port_y - 2, port_x, port_y + 2, "d")
start_x, start_y = bx1 + 2, by0 + 24
fill(start_x, start_y - 3, start_x + 5, start_y + 3, "k")
fill(start_x, start_y - 2, start_x + 4, start_y + 2, "d")
previous = None
for i in range(41):
    t = i / 40
    # a cable that sags between its two ends
    x = (1 - t) * (start_x + 5) + t * (port_x - 5)
    y = (1 - t) * start_y + t * port_y + 30 * math.sin(math.pi * t)
    point = (round(x), round(y))
    if previous:
        line(previous[0], previous[1], point[0], point[1], "k", 4)
    previous = point
previous = None
for i in range(41):
    t = i / 40
    x = (1 - t) * (start_x + 5) + t * (port_x - 5)
    y = (1 - t) * start_y + t * port_y + 30 * math.sin(math.pi * t)
    point = (round(x), round(y))
    if previous:
        line(previous[0], previous[1], point[0], point[1], "y", 2)
    previous = point

# --- a flash of light over the camera: the picture being taken
for dx, dy in ((0, -1), (1, 0), (0, 1), (-1, 0), (1, -1), (1, 1), (-1, 1), (-1, -1)):
    length = 9 if dx == 0 or dy == 0 else 6
    line(46 + dx * 4, 40 + dy * 4, 46 + dx * length, 40 + dy * length, "y")
disc(46, 40, 3, "w")

# --- the screen's picture travelling along the cable: three little frames
for i, (fx, fy) in enumerate(((20, 16), (56, 8), (80, 28))):
    fill(fx, fy, fx + 17, fy + 10, "k")
    fill(fx + 1, fy + 1, fx + 16, fy + 9, "w")
    for x in range(fx + 2, fx + 16):
        y = fy + 5 - round(3 * math.sin((x - fx) / 2.2 + i))
        put(x, y, "k")

def xpm(name):
    used = sorted({c for row in pixels for c in row})
    lines = ["/* XPM */",
             "/* Drawn by tools/about_picture.py; edit that and run it again. */",
             f"static const char *const {name}[] = {{",
             f'"{SIZE} {SIZE} {len(used)} 1",']
    lines += [f'"{c} c {PALETTE[c]}",' for c in used]
    lines += [f'"{"".join(row)}",' for row in pixels]
    lines[-1] = lines[-1].rstrip(",")
    lines.append("};")
    return "\n".join(lines) + "\n"


out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "src/shell/art/about_picture.xpm"
out.write_text(xpm("about_picture_xpm"))
