#!/usr/bin/env python3
"""Writes the demo game's effect textures into OUTPUT_DIR/bitmaps/ as
uncompressed 32-bit TGA files: the projectile textures (flares, explosions,
laser ends and falloffs, trails, flames), twelve smoke puffs, and the ground
flash, ring and seismic textures, and two explosion scars under bitmaps/scars/.
gamedata/resources.lua of the game names them.
And the units' default icon, bitmaps/defaultradardot.png, where the engine
looks for it: a white dot with a dark rim, which the unit drawer tints with
the team colour (a PNG whose image data is stored, not compressed).

    make-demo-textures.py OUTPUT_DIR

Every pixel comes from additions, multiplications, divisions and square roots
of doubles (all correctly rounded) and from Python's own seeded generator,
never from the platform's other mathematics functions: the files, and with them
the game archive's checksum that peers compare, are byte-identical on every
machine.
"""
import math
import os
import random
import struct
import sys
import zlib


def clamp01(x):
    return 0.0 if x < 0.0 else 1.0 if x > 1.0 else x


def smooth(edge0, edge1, x):
    """0 at edge0, 1 at edge1, a cubic in between."""
    t = clamp01((x - edge0) / (edge1 - edge0))
    return t * t * (3.0 - 2.0 * t)


def write_tga(path, size, pixel):
    """pixel(u, v) -> (r, g, b, a) in [0, 1], u and v the texel centre in [0, 1]."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    w, h = size
    # image type 2 (true colour), 32 bits, origin at the top left (descriptor bit 5), 8 alpha bits
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, w, h, 32, 0x28)
    rows = bytearray()
    for y in range(h):
        v = (y + 0.5) / h
        for x in range(w):
            u = (x + 0.5) / w
            r, g, b, a = pixel(u, v)
            rows += bytes((int(clamp01(b) * 255.0 + 0.5), int(clamp01(g) * 255.0 + 0.5),
                           int(clamp01(r) * 255.0 + 0.5), int(clamp01(a) * 255.0 + 0.5)))
    with open(path, "wb") as f:
        f.write(header + bytes(rows))


def write_png(path, size, pixel):
    """pixel(u, v) -> (r, g, b, a) as for write_tga; the same bytes whatever the
    compression library's version, as its data is stored."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    w, h = size
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        for x in range(w):
            raw += bytes(int(clamp01(c) * 255.0 + 0.5) for c in pixel((x + 0.5) / w, (y + 0.5) / h))
    # one stored block holds up to 65,535 bytes
    assert len(raw) <= 65535
    stream = b"\x78\x01" + struct.pack("<BHH", 1, len(raw), len(raw) ^ 0xFFFF) + bytes(raw)
    stream += struct.pack(">I", zlib.adler32(bytes(raw)))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", stream) + chunk(b"IEND", b""))


def radar_dot(u, v):
    """A white disc inside a dark rim, soft at the edge."""
    r = radius(u, v)
    grey = 1.0 - 0.75 * smooth(0.55, 0.7, r)
    return grey, grey, grey, 1.0 - smooth(0.85, 1.0, r)


def radius(u, v):
    du, dv = u - 0.5, v - 0.5
    return math.sqrt(du * du + dv * dv) * 2.0


def soft_disc(colour, core=0.0):
    """A disc that fades from its centre (full up to `core`) to nothing at the rim."""
    def pixel(u, v):
        fall = 1.0 - smooth(core, 1.0, radius(u, v))
        return colour[0], colour[1], colour[2], fall * fall
    return pixel


def ring(colour, centre, width):
    def pixel(u, v):
        d = abs(radius(u, v) - centre) / width
        a = 1.0 - smooth(0.0, 1.0, d)
        return colour[0], colour[1], colour[2], a
    return pixel


def band(colour, across_v=True, fade_ends=False):
    """Bright along the middle line, fading to the edges across it."""
    def pixel(u, v):
        d = abs((v if across_v else u) - 0.5) * 2.0
        a = 1.0 - smooth(0.0, 1.0, d)
        if fade_ends:
            a *= 1.0 - smooth(0.6, 1.0, abs((u if across_v else v) - 0.5) * 2.0)
        return colour[0], colour[1], colour[2], a
    return pixel


class Noise:
    """Value noise on a small lattice, smoothly interpolated and wrapping."""

    def __init__(self, seed, cells):
        rng = random.Random(seed)
        self.cells = cells
        self.values = [[rng.random() for _ in range(cells)] for _ in range(cells)]

    def __call__(self, u, v):
        n = self.cells
        x, y = u * n, v * n
        ix, iy = int(x), int(y)
        fx, fy = x - ix, y - iy
        sx, sy = fx * fx * (3.0 - 2.0 * fx), fy * fy * (3.0 - 2.0 * fy)
        a = self.values[iy % n][ix % n]
        b = self.values[iy % n][(ix + 1) % n]
        c = self.values[(iy + 1) % n][ix % n]
        d = self.values[(iy + 1) % n][(ix + 1) % n]
        top = a + (b - a) * sx
        bottom = c + (d - c) * sx
        return top + (bottom - top) * sy


def puff(seed, grey, blend):
    """A smoke puff: a soft disc whose density is broken up by two octaves of noise."""
    coarse, fine = Noise(seed, 4), Noise(seed + 1000, 9)

    def pixel(u, v):
        n = 0.65 * coarse(u, v) + 0.35 * fine(u, v)
        edge = 1.0 - smooth(0.25 + 0.35 * n, 1.0, radius(u, v))
        shade = grey * (0.75 + 0.25 * n)
        return shade, shade, shade * blend, clamp01(edge * (0.55 + 0.6 * n))
    return pixel


def dots(seed):
    rng = random.Random(seed)
    points = [(rng.random(), rng.random(), 0.02 + 0.04 * rng.random()) for _ in range(40)]

    def pixel(u, v):
        a = 0.0
        for px, py, r in points:
            du, dv = u - px, v - py
            d = math.sqrt(du * du + dv * dv) / r
            if d < 1.0:
                a = max(a, 1.0 - d * d)
        return 1.0, 1.0, 1.0, a
    return pixel


def flame(seed):
    noise = Noise(seed, 6)

    def pixel(u, v):
        n = noise(u, v)
        fall = 1.0 - smooth(0.1 + 0.4 * n, 1.0, radius(u, v))
        return 1.0, 0.55 + 0.45 * n, 0.2 * n, fall
    return pixel


def seismic(u, v):
    r = radius(u, v)
    # three rings growing fainter outwards
    a = 0.0
    for centre, strength in ((0.3, 1.0), (0.6, 0.7), (0.9, 0.4)):
        a = max(a, strength * (1.0 - smooth(0.0, 0.08, abs(r - centre))))
    return 0.8, 0.7, 0.5, a


def scar(seed):
    """Scorched ground: a dark, ragged disc, its edge and its soot broken up by noise."""
    noise = Noise(seed, 5)

    def pixel(u, v):
        n = noise(u, v)
        edge = 1.0 - smooth(0.3 + 0.4 * n, 1.0, radius(u, v))
        shade = 0.1 + 0.12 * n
        return shade, shade * 0.9, shade * 0.75, clamp01(edge * (0.6 + 0.4 * n))
    return pixel


WHITE = (1.0, 1.0, 1.0)

# name in the atlas -> (file under bitmaps/, size, pixel function)
PROJECTILE_TEXTURES = {
    "circularthingy": ("circularthingy.tga", (32, 32), soft_disc(WHITE, 0.2)),
    "explo": ("explo.tga", (64, 64), soft_disc((1.0, 0.85, 0.55), 0.15)),
    "explofade": ("explofade.tga", (64, 64), soft_disc((1.0, 0.6, 0.3), 0.0)),
    "flame": ("flame.tga", (64, 64), flame(7)),
    "flare": ("flare.tga", (32, 32), soft_disc(WHITE, 0.05)),
    "heatcloud": ("heatcloud.tga", (64, 64), soft_disc(WHITE, 0.3)),
    "largebeam": ("largebeam.tga", (64, 16), band(WHITE)),
    "laserend": ("laserend.tga", (32, 32), soft_disc(WHITE, 0.25)),
    "laserfalloff": ("laserfalloff.tga", (16, 64), band(WHITE, across_v=False)),
    "muzzleside": ("muzzleside.tga", (64, 32), band((1.0, 0.9, 0.6), fade_ends=True)),
    "randdots": ("randdots.tga", (64, 64), dots(3)),
    "smoketrail": ("smoketrail.tga", (64, 32), band((0.8, 0.8, 0.8))),
    "wake": ("wake.tga", (32, 32), ring((0.9, 0.95, 1.0), 0.7, 0.25)),
}

GROUND_TEXTURES = {
    "groundflash": ("groundflash.tga", (64, 64), soft_disc((1.0, 0.9, 0.7), 0.1)),
    "groundring": ("groundring.tga", (64, 64), ring(WHITE, 0.8, 0.2)),
    "seismic": ("seismic.tga", (64, 64), seismic),
}

SMOKE_COUNT = 12
SCAR_COUNT = 2


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = os.path.join(sys.argv[1], "bitmaps")
    for table in (PROJECTILE_TEXTURES, GROUND_TEXTURES):
        for file, size, pixel in table.values():
            write_tga(os.path.join(out, file), size, pixel)
    write_png(os.path.join(out, "defaultradardot.png"), (32, 32), radar_dot)
    for i in range(SMOKE_COUNT):
        grey = 0.45 + 0.04 * (i % 6)
        write_tga(os.path.join(out, "smoke", "smoke%02i.tga" % i), (32, 32), puff(100 + i, grey, 0.95))
    for i in range(1, SCAR_COUNT + 1):
        write_tga(os.path.join(out, "scars", "scar%i.tga" % i), (64, 64), scar(200 + i))


if __name__ == "__main__":
    main()
