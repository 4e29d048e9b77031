#!/usr/bin/env python3
"""Writes the base content's cursor images and the minimap's button image.

Usage: scripts/make-cursor-content.py [CONTENT_DIR]   (default cont/base/tarnelcontent, which every game
mounts)
The normal cursor is an arrow (its hot spot top-left); every command cursor is a
ring with a cross in the command's colour (hot spot in the centre); the button
image holds the minimise, maximise, move and resize icons side by side.
"""
import os
import struct
import sys
import zlib


def png(path, w, h, pixels):
    raw = b"".join(b"\x00" + bytes(pixels[y * w * 4:(y + 1) * w * 4]) for y in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def arrow():
    w = h = 32
    px = [0] * (w * h * 4)
    for y in range(18):
        right = (y * 2) // 3
        for x in range(right + 1):
            edge = x == 0 or x == right or y == 17
            c = (0, 0, 0, 255) if edge else (255, 255, 255, 255)
            px[(y * w + x) * 4:(y * w + x) * 4 + 4] = c
    return w, h, px


def ring(color):
    w = h = 32
    px = [0] * (w * h * 4)
    cx = cy = 15.5
    for y in range(h):
        for x in range(w):
            d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
            on = 9.0 <= d <= 12.0 or ((abs(x - cx) < 1.0 or abs(y - cy) < 1.0) and d <= 7.0)
            outline = 8.0 <= d < 9.0 or 12.0 < d <= 13.0
            if on:
                px[(y * w + x) * 4:(y * w + x) * 4 + 4] = (*color, 255)
            elif outline:
                px[(y * w + x) * 4:(y * w + x) * 4 + 4] = (0, 0, 0, 200)
    return w, h, px


def buttons(b=16):
    w, h = 4 * b, b
    px = [0] * (w * h * 4)

    def put(x, y, c):
        px[(y * w + x) * 4:(y * w + x) * 4 + 4] = c

    grey = (60, 60, 60, 230)
    white = (240, 240, 240, 255)
    for i in range(4):
        for y in range(h):
            for x in range(b):
                put(i * b + x, y, grey)
    for x in range(3, 13):
        put(0 * b + x, 11, white)  # minimise: a bar at the bottom
        put(1 * b + x, 3, white)  # maximise: a frame
        put(1 * b + x, 12, white)
    for y in range(3, 13):
        put(1 * b + 3, y, white)
        put(1 * b + 12, y, white)
        put(2 * b + 8, y, white)  # move: a cross
        put(2 * b + y, 8, white)
    for k in range(3, 13):
        put(3 * b + k, 15 - k, white)  # resize: a diagonal
    return w, h, px


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "cont/base/tarnelcontent"
    png(os.path.join(root, "anims/cursornormal_0.png"), *arrow())
    colors = {
        "cursormove": (80, 230, 80), "cursorattack": (240, 60, 50), "cursorattackbad": (140, 40, 40),
        "cursorwait": (230, 230, 230), "cursorrepair": (80, 160, 255), "cursordefend": (80, 80, 255),
        "cursorpatrol": (80, 200, 255), "cursorfight": (255, 130, 40), "cursorbuildgood": (60, 255, 60),
        "cursorbuildbad": (255, 40, 40), "cursorreclamate": (230, 80, 230), "cursorpickup": (60, 230, 230),
        "cursorunload": (230, 230, 60), "cursorcapture": (255, 255, 120), "cursorselfd": (255, 0, 0),
        "cursorcentroid": (200, 200, 200), "cursorrevive": (120, 200, 120), "cursorrestore": (160, 120, 60),
    }
    for name, color in colors.items():
        png(os.path.join(root, f"anims/{name}_0.png"), *ring(color))
    png(os.path.join(root, "bitmaps/minimapbuttons.png"), *buttons())


if __name__ == "__main__":
    main()
