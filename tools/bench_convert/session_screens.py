#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Writes a session of four-level screen files, as a person working on the
device would send them: a menu, a formula typed letter by letter, a curve
plotted column by column, a moving cursor, and now and then a screen that
changed nothing. Pictures of the kind the benchmarks of PNG and GIF size are
about (random screens compress like nothing the device shows).

Usage: session_screens.py FOLDER COUNT   (writes FOLDER/s0000.GRB ...)
"""
import math
import sys

from PIL import Image, ImageDraw, ImageFont

WIDTH, HEIGHT, ROW_BYTES = 131, 64, 17
HEADER = bytes(18)


def screen(frame):
    # Levels 0 (white) to 3 (black).
    picture = Image.new("L", (WIDTH, HEIGHT), 0)
    draw = ImageDraw.Draw(picture)
    font = ImageFont.load_default()
    draw.rectangle((0, 0, WIDTH - 1, 8), fill=2)
    draw.text((2, -1), "RAD  F1 F2 F3", font=font, fill=0)
    formula = "y=sin(x)*x/3+1"
    typed = formula[: min(len(formula), frame // 2 + 1)]
    draw.text((2, 10), typed, font=font, fill=3)
    if frame % 4 < 2:  # the cursor blinks
        x = 2 + 6 * len(typed)
        draw.rectangle((x, 11, x + 4, 19), fill=1)
    draw.line((0, 44, WIDTH - 1, 44), fill=1)
    draw.line((65, 22, 65, HEIGHT - 1), fill=1)
    for x in range(min(WIDTH, frame * 3)):
        t = (x - 65) / 8
        y = 44 - (math.sin(t) * t / 3 + 1) * 4
        if 22 <= y < HEIGHT:
            draw.point((x, int(y)), fill=3)
    draw.text((90, 54), "%3d" % frame, font=font, fill=2)
    return picture


def planes(picture):
    high, low = bytearray(ROW_BYTES * HEIGHT), bytearray(ROW_BYTES * HEIGHT)
    pixels = picture.load()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            level = pixels[x, y]
            at = y * ROW_BYTES + x // 8
            if level & 2:
                high[at] |= 1 << (x % 8)
            if level & 1:
                low[at] |= 1 << (x % 8)
    return bytes(high) + bytes(low)


def main():
    folder, count = sys.argv[1], int(sys.argv[2])
    last = None
    for n in range(count):
        # Every seventh screen is sent twice: the second changed nothing.
        frame = n - n // 7
        data = HEADER + planes(screen(frame)) if frame != last else data
        last = frame
        with open("%s/s%04d.GRB" % (folder, n), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
