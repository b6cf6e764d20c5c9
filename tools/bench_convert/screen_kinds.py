#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Writes four-level screen files of one kind beside the session of
session_screens.py: a screen full of text, and the screens of scattered dots
that compress least like text (a program's random dots, a game, a plot of
points). Each kind is a run of screens as the device would send them one after
the other, the same every time (a fixed seed).

  text   a program's listing, eight lines of small letters that scroll, the
         line under the cursor in reverse
  noise  random pixels, from a few to every one, in the four grays, every
         other screen white and black only
  game   a starfield that scrolls, rows of invaders that march, a ship,
         shots and a score line
  plot   a scatter plot of two series that fill in point by point, on gray
         axes with ticks

Usage: screen_kinds.py KIND FOLDER COUNT   (writes FOLDER/s0000.GRB ...)
"""
import math
import random
import sys

from PIL import Image, ImageDraw, ImageFont

from session_screens import HEADER, HEIGHT, WIDTH, planes


LISTING = [
    ":Prgm GRAPH", ":ClrDraw", ":For(X,-6,6,.1)", ":Pt-On(X,sin(X)*X)", ":End", ":Disp \"DONE\"",
    ":Lbl A", ":Input \"N=\",N", ":If N>99", ":Goto A", ":N*N->M", ":Disp M", ":Pause", ":Return",
]


def text(frame, count, rng):
    picture = Image.new("L", (WIDTH, HEIGHT), 0)
    draw = ImageDraw.Draw(picture)
    font = ImageFont.load_default()
    cursor = frame % 8
    for line in range(8):
        words = LISTING[(line + frame // 3) % len(LISTING)]
        top = line * 8 - 2
        if line == cursor:
            draw.rectangle((0, line * 8, WIDTH - 1, line * 8 + 7), fill=3)
        draw.text((1, top), words + " " * 30 + str(line + frame), font=font, fill=0 if line == cursor else 3)
    return picture


def noise(frame, count, rng):
    picture = Image.new("L", (WIDTH, HEIGHT), 0)
    pixels = picture.load()
    density = (frame + 1) / count
    two_level = frame % 2 == 1
    for y in range(HEIGHT):
        for x in range(WIDTH):
            if rng.random() < density:
                pixels[x, y] = 3 if two_level else rng.randrange(1, 4)
    return picture


INVADER = ["..X...X..", "...XXX...", "..XX.XX..", ".XXXXXXX.", ".X.XXX.X.", "...X.X..."]
SHIP = ["...X...", "..XXX..", ".XXXXX.", "XX.X.XX"]


def sprite(pixels, shape, left, top, level):
    for dy, line in enumerate(shape):
        for dx, cell in enumerate(line):
            x, y = left + dx, top + dy
            if cell == "X" and 0 <= x < WIDTH and 0 <= y < HEIGHT:
                pixels[x, y] = level


def game(frame, count, rng):
    picture = Image.new("L", (WIDTH, HEIGHT), 0)
    draw = ImageDraw.Draw(picture)
    pixels = picture.load()
    stars = random.Random(7)
    for _ in range(90):
        x, y = stars.randrange(WIDTH), stars.randrange(HEIGHT)
        pixels[x, (y + frame) % HEIGHT] = stars.choice((1, 1, 2))
    march = frame % 16 if frame % 32 < 16 else 16 - frame % 16
    for row in range(3):
        for column in range(8):
            if (row * 8 + column) * 7 % 11 != frame % 11:
                sprite(pixels, INVADER, 4 + column * 13 + march // 2, 10 + row * 8 + frame // 32, 3 - row % 2)
    ship = 10 + (frame * 5) % 100
    sprite(pixels, SHIP, ship, HEIGHT - 5, 3)
    for shot in range(3):
        y = HEIGHT - 8 - ((frame + shot * 9) * 4) % 40
        x = 13 + (shot * 37 + frame * 3) % 110
        draw.line((x, y, x, y + 2), fill=2)
    font = ImageFont.load_default()
    draw.text((1, -2), "SCORE %05d" % (frame * 30), font=font, fill=3)
    draw.text((100, -2), "x%d" % (3 - frame % 3), font=font, fill=2)
    return picture


def plot(frame, count, rng):
    picture = Image.new("L", (WIDTH, HEIGHT), 0)
    draw = ImageDraw.Draw(picture)
    pixels = picture.load()
    draw.line((8, 0, 8, HEIGHT - 1), fill=1)
    draw.line((0, HEIGHT - 8, WIDTH - 1, HEIGHT - 8), fill=1)
    for x in range(8, WIDTH, 10):
        draw.point((x, HEIGHT - 7), fill=1)
    for y in range(HEIGHT - 8, 0, -8):
        draw.point((7, y), fill=1)
    points = random.Random(11)
    shown = 40 + frame * 600 // max(1, count)
    for n in range(shown):
        x = points.uniform(9, WIDTH - 1)
        y = 30 + 20 * math.sin(x / 17) + points.gauss(0, 6)
        if 0 <= y < HEIGHT - 8:
            pixels[int(x), int(y)] = 3
        x = points.uniform(9, WIDTH - 1)
        y = HEIGHT - 10 - (x - 9) * 0.4 + points.gauss(0, 4)
        if 0 <= y < HEIGHT - 8:
            pixels[int(x), int(y)] = 2
    return picture


def main():
    kind, folder, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    draw = {"text": text, "noise": noise, "game": game, "plot": plot}[kind]
    rng = random.Random(kind)
    for n in range(count):
        with open("%s/s%04d.GRB" % (folder, n), "wb") as out:
            out.write(HEADER + planes(draw(n, count, rng)))


main()
