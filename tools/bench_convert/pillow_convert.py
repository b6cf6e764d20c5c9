#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Converts four-level screen files to BMP one file at a time with Pillow, the
way a short script would: the yardstick of tools/bench_convert/bench_batch.
Usage: pillow_convert.py FILE...  (each FILE.GRB is written as FILE.BMP beside it)
Needs Pillow: apt-get install python3-pil."""
import sys

from PIL import Image, ImageChops

WIDTH, HEIGHT, ROW_BYTES, PLANE_BYTES, HEADER = 131, 64, 17, 1088, 18
# Level 2 x plane-0 bit + plane-1 bit: white, light gray, dark gray, black.
PALETTE = [255, 255, 255, 120, 120, 120, 80, 80, 80, 0, 0, 0]


def plane(data, start, weight):
    # Pixel column c is bit c mod 8 of byte c div 8, bit 0 first: Pillow's "1;R".
    bits = Image.frombytes("1", (8 * ROW_BYTES, HEIGHT), data[start:start + PLANE_BYTES], "raw", "1;R")
    return bits.convert("L").point([0] * 255 + [weight])


def convert(name):
    with open(name, "rb") as source:
        data = source.read(HEADER + 2 * PLANE_BYTES)
    if len(data) < HEADER + 2 * PLANE_BYTES:
        raise SystemExit(f"{name}: too short")
    levels = ImageChops.add(plane(data, HEADER, 2), plane(data, HEADER + PLANE_BYTES, 1))
    picture = levels.crop((0, 0, WIDTH, HEIGHT))
    picture.putpalette(PALETTE)
    stem = name[: name.rfind(".")] if "." in name.rsplit("/", 1)[-1] else name
    picture.convert("RGB").save(stem + ".BMP", "BMP")


for each in sys.argv[1:]:
    convert(each)
