#!/usr/bin/env python3
"""Draws the program icon and the toolbar pictures of Quorl.

Writes quorl.xpm (the icon for GTK, 32 x 32, 16 colours at most) and open.xpm, run.xpm,
help.xpm, picture.xpm (24 x 24); ImageMagick then turns them into quorl.png, quorl.ico and the BMP
files the program loads. The generated files are committed; run this script (from any
directory) only to change the pictures.
"""
import math
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
KEY = "#FF00FF"  # toolbar background, made transparent by the program


def write_xpm(name, variable, pixels, palette):
    """pixels: rows of palette keys (one character each); palette: key -> colour."""
    height, width = len(pixels), len(pixels[0])
    lines = [f'"{width} {height} {len(palette)} 1",']
    lines += [f'"{key} c {colour}",' for key, colour in palette.items()]
    lines += [f'"{row}",' for row in pixels]
    lines[-1] = lines[-1].rstrip(",")
    text = "/* XPM */\nstatic const char* " + variable + "[] = {\n" + "\n".join(lines) + "\n};\n"
    with open(os.path.join(HERE, name), "w") as out:
        out.write(text)


def canvas(size, fill):
    return [[fill] * size for _ in range(size)]


def icon():
    """A round conductor over the mirror plane on the view's light-yellow grid."""
    n = 32
    px = canvas(n, "y")
    for y in range(n):
        for x in range(n):
            if (x % 6 == 1 or y % 6 == 1) and (x + y) % 2 == 0:
                px[y][x] = "g"
    for y in range(24, 27):  # the thick blue x axis
        for x in range(n):
            px[y][x] = "b"
    cx, cy, r = 15.5, 12.5, 8.5
    for y in range(n):
        for x in range(n):
            d = math.hypot(x - cx, y - cy)
            if d <= r - 2.2:
                px[y][x] = "n"  # niobium grey inside
            elif d <= r:
                px[y][x] = "k"
    for x in range(n):  # a frame around the picture
        px[0][x] = px[n - 1][x] = "k"
        px[x][0] = px[x][n - 1] = "k"
    palette = {"y": "#FFFFC4", "g": "#C8C8C8", "b": "#0000DC", "k": "#000000", "n": "#8C8CA0"}
    write_xpm("quorl.xpm", "Quorl_xpm", ["".join(r) for r in px], palette)


def open_picture():
    """A yellow folder."""
    n = 24
    px = canvas(n, "m")
    for y in range(5, 20):
        for x in range(2, 22):
            tab = y < 8 and x < 10
            body = y >= 7
            if tab or body:
                edge = y in (5, 19) or x in (2, 21) or (y == 7 and x >= 10) or (x == 9 and y < 8)
                if tab and y == 5:
                    edge = True
                px[y][x] = "k" if edge else "f"
    for y in range(10, 20):  # the open front flap
        for x in range(3 + (19 - y) // 3, 23 - (19 - y) // 3 - 2):
            if x < 23:
                px[y][x] = "l"
    for x in range(3, 22):
        px[10][x] = "k"
        px[19][x] = "k"
    palette = {"m": KEY, "k": "#5A4000", "f": "#E8B84A", "l": "#F8DC82"}
    write_xpm("open.xpm", "open_xpm", ["".join(r) for r in px], palette)


def run_picture():
    """A green 'start' triangle."""
    n = 24
    px = canvas(n, "m")
    x0, x1, yc, half = 5, 20, 11.5, 8.5
    for y in range(n):
        for x in range(n):
            if x < x0 or x > x1:
                continue
            reach = half * (1 - (x - x0) / (x1 - x0))
            d = abs(y - yc)
            if d <= reach:
                px[y][x] = "k" if (d > reach - 1.6 or x == x0) else "g"
    palette = {"m": KEY, "k": "#005000", "g": "#00B400"}
    write_xpm("run.xpm", "run_xpm", ["".join(r) for r in px], palette)


QUESTION_MARK = [
    "..####..",
    ".######.",
    "##....##",
    "......##",
    ".....##.",
    "....##..",
    "...##...",
    "...##...",
    "........",
    "...##...",
    "...##...",
]


def help_picture():
    """A white question mark in a blue disc."""
    n = 24
    px = canvas(n, "m")
    c, r = 11.5, 10.8
    for y in range(n):
        for x in range(n):
            d = math.hypot(x - c, y - c)
            if d <= r:
                px[y][x] = "k" if d > r - 1.3 else "b"
    for dy, row in enumerate(QUESTION_MARK):
        for dx, ch in enumerate(row):
            if ch == "#":
                px[6 + dy][8 + dx] = "w"
    palette = {"m": KEY, "k": "#00005A", "b": "#1E5AD2", "w": "#FFFFFF"}
    write_xpm("help.xpm", "help_xpm", ["".join(r) for r in px], palette)


def picture_picture():
    """A purple picture frame around a curve in the colours of the current scale."""
    n = 24
    px = canvas(n, "m")
    for y in range(3, 21):
        for x in range(1, 23):
            edge = y in (3, 4, 19, 20) or x in (1, 2, 21, 22)
            px[y][x] = "k" if edge else "w"
    keys = "bcgor"
    for x in range(4, 20):  # an arc, coloured from blue to red along it
        yc = 16 - round(8 * math.sin(math.pi * (x - 4) / 15))
        for y in (yc, yc + 1):
            px[y][x] = keys[min(4, (x - 4) * 5 // 16)]
    palette = {"m": KEY, "k": "#7A3CB4", "w": "#FFFFFF", "b": "#285AFF", "c": "#00BEE6",
               "g": "#3CBE3C", "o": "#FAAA00", "r": "#DC0000"}
    write_xpm("picture.xpm", "picture_xpm", ["".join(r) for r in px], palette)


def convert(*args):
    subprocess.run(["convert", *args], check=True, cwd=HERE)


if __name__ == "__main__":
    icon()
    open_picture()
    run_picture()
    help_picture()
    picture_picture()
    for name in ("open", "run", "help", "picture"):
        convert(f"{name}.xpm", "-type", "TrueColor", f"BMP3:{name}.bmp")
        os.remove(os.path.join(HERE, f"{name}.xpm"))
    convert("quorl.xpm", "quorl.png")
    convert("quorl.xpm", "-colors", "16", "quorl.ico")
