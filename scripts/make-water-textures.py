#!/usr/bin/env python3
"""Writes the water's base images below OUTPUT_DIR/bitmaps, the same bytes on
every machine (no clock, no library random generator):

    make-water-textures.py OUTPUT_DIR

- waterbump_4tiles.dds: a 256 x 256 normal map of 4 x 4 tiles that each tile on
  their own, so the bump water can show them in any order (32-bit RGBA, x and z
  of the normal in red and green, up in blue);
- foam.jpg: grey foam flecks, 128 x 128;
- caustics/caustic00.jpg to caustic31.jpg: 32 frames of moving light lines, 64 x 64;
- shorewaverand.png: 64 x 64 of smooth noise in red, green and blue;
- boatshape.bmp and hovershape.bmp: the wakes a ship and a hovercraft leave, in red.

The JPEG files are baseline greyscale with one quantisation table and fixed
length codes, which every decoder reads.
"""
import math
import os
import struct
import sys
import zlib


class Lcg:
    """A 32-bit linear congruential generator: fixed numbers on every Python."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return self.state / 4294967296.0


def tile_waves(tile):
    """Five sines of whole periods per tile: (x and y frequency, phase, amplitude)."""
    rng = Lcg(1000 + tile)
    waves = []
    for _ in range(5):
        fx = int(rng.next() * 4) + 1
        fy = int(rng.next() * 4) - 2
        phase = rng.next() * 2.0 * math.pi
        amp = (0.5 + rng.next()) / (fx + abs(fy))
        waves.append((fx, fy, phase, amp))
    return waves


def tile_height(waves, x, y, size):
    """A height field that tiles over size x size."""
    return sum(amp * math.sin(2.0 * math.pi * (fx * x + fy * y) / size + phase) for fx, fy, phase, amp in waves)


def normal_map(tiles, tile_size):
    size = tiles * tile_size
    waves = [tile_waves(t) for t in range(tiles * tiles)]
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            tile = waves[(y // tile_size) * tiles + x // tile_size]
            tx, ty = x % tile_size, y % tile_size
            dx = tile_height(tile, tx + 1, ty, tile_size) - tile_height(tile, tx - 1, ty, tile_size)
            dz = tile_height(tile, tx, ty + 1, tile_size) - tile_height(tile, tx, ty - 1, tile_size)
            n = (-dx * 2.0, 1.0, -dz * 2.0)
            length = math.sqrt(n[0] ** 2 + n[1] ** 2 + n[2] ** 2)
            r, up, g = (int(round((c / length * 0.5 + 0.5) * 255)) for c in n)
            row += bytes((r, g, up, 255))
        rows.append(bytes(row))
    return size, rows


def write_dds(path, size, rows):
    """An uncompressed 32-bit RGBA DDS of one level."""
    flags = 0x1 | 0x2 | 0x4 | 0x8 | 0x1000  # caps, height, width, pitch, pixel format
    header = struct.pack("<4sIIIIIII", b"DDS ", 124, flags, size, size, size * 4, 0, 0)
    header += b"\0" * 44
    pixel_format = struct.pack("<II4sIIIII", 32, 0x40 | 0x1, b"\0\0\0\0", 32, 0x000000FF, 0x0000FF00, 0x00FF0000,
                               0xFF000000)
    caps = struct.pack("<IIIII", 0x1000, 0, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(header + pixel_format + caps + b"".join(rows))


def write_png(path, width, height, rgb_rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + row for row in rgb_rows)
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9)) +
                chunk(b"IEND", b""))


def write_bmp(path, width, height, rgb_rows):
    """24-bit, rows stored bottom-up as the format wants."""
    row_bytes = (width * 3 + 3) & ~3
    data = bytearray()
    for row in reversed(rgb_rows):
        line = bytearray()
        for x in range(width):
            r, g, b = row[x * 3:x * 3 + 3]
            line += bytes((b, g, r))
        data += line + b"\0" * (row_bytes - len(line))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


ZIGZAG = [0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6, 7,
          14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46,
          53, 60, 61, 54, 47, 55, 62, 63]
COS = [[math.cos((2 * x + 1) * u * math.pi / 16.0) for x in range(8)] for u in range(8)]
# One step for every coefficient: fine enough for these soft pictures.
QUANT = [4] * 64


class BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.count = 0

    def put(self, value, length):
        for i in range(length - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.count += 1
            if self.count == 8:
                self.out.append(self.acc)
                if self.acc == 0xFF:
                    self.out.append(0)
                self.acc = 0
                self.count = 0

    def flush(self):
        while self.count != 0:
            self.put(1, 1)


def magnitude(v):
    """The size category of a coefficient and its bits."""
    size = abs(v).bit_length()
    return size, (v if v >= 0 else v + (1 << size) - 1)


def fdct(block):
    rows = [[sum(block[y * 8 + x] * COS[u][x] for x in range(8)) for u in range(8)] for y in range(8)]
    out = [0.0] * 64
    for v in range(8):
        cv = math.sqrt(0.5) if v == 0 else 1.0
        for u in range(8):
            cu = math.sqrt(0.5) if u == 0 else 1.0
            out[v * 8 + u] = 0.25 * cu * cv * sum(rows[y][u] * COS[v][y] for y in range(8))
    return out


def write_jpeg(path, width, height, grey_rows):
    """Baseline, one grey component; DC codes 4 bits and AC codes 8 bits, each the symbol itself."""
    bits = BitWriter()
    previous_dc = 0
    for by in range(0, height, 8):
        for bx in range(0, width, 8):
            block = [grey_rows[min(by + y, height - 1)][min(bx + x, width - 1)] - 128.0 for y in range(8) for x in
                     range(8)]
            coeffs = fdct(block)
            q = [int(round(coeffs[ZIGZAG[i]] / QUANT[ZIGZAG[i]])) for i in range(64)]
            size, value = magnitude(q[0] - previous_dc)
            previous_dc = q[0]
            bits.put(size, 4)
            bits.put(value, size)
            run = 0
            for k in range(1, 64):
                if q[k] == 0:
                    run += 1
                    continue
                while run > 15:
                    bits.put(0xF0, 8)
                    run -= 16
                size, value = magnitude(q[k])
                bits.put((run << 4) | size, 8)
                bits.put(value, size)
                run = 0
            if run > 0:
                bits.put(0x00, 8)
    bits.flush()

    def segment(marker, data):
        return struct.pack(">BBH", 0xFF, marker, len(data) + 2) + data

    dc_symbols = bytes(range(12))
    ac_symbols = bytes(range(0xFB))
    dc_counts = [0] * 16
    dc_counts[3] = len(dc_symbols)
    ac_counts = [0] * 16
    ac_counts[7] = len(ac_symbols)
    jfif = segment(0xE0, b"JFIF\0" + struct.pack(">BBBHHBB", 1, 1, 0, 1, 1, 0, 0))
    dqt = segment(0xDB, b"\0" + bytes(QUANT[ZIGZAG[i]] for i in range(64)))
    sof = segment(0xC0, struct.pack(">BHHB", 8, height, width, 1) + bytes((1, 0x11, 0)))
    dht = segment(0xC4, b"\x00" + bytes(dc_counts) + dc_symbols + b"\x10" + bytes(ac_counts) + ac_symbols)
    sos = segment(0xDA, bytes((1, 1, 0x00, 0, 63, 0)))
    with open(path, "wb") as f:
        f.write(b"\xFF\xD8" + jfif + dqt + sof + dht + sos + bytes(bits.out) + b"\xFF\xD9")


def foam(size):
    rng = Lcg(7)
    spots = [(rng.next() * size, rng.next() * size, 2.0 + rng.next() * 6.0) for _ in range(60)]
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            v = 60.0
            for sx, sy, r in spots:
                # wrapped distance, so that the picture tiles
                dx = min(abs(x - sx), size - abs(x - sx))
                dy = min(abs(y - sy), size - abs(y - sy))
                v += 190.0 * max(0.0, 1.0 - math.hypot(dx, dy) / r)
            row.append(min(255, int(v)))
        rows.append(row)
    return rows


def caustic(frame, size):
    t = 2.0 * math.pi * frame / 32.0
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            u = 2.0 * math.pi * x / size
            v = 2.0 * math.pi * y / size
            w = (math.sin(u + math.sin(v * 2.0 + t)) + math.sin(2.0 * v - t + math.sin(u + t)) +
                 math.sin(u + v + 2.0 * t)) / 3.0
            row.append(int(255 * (1.0 - abs(w)) ** 6))
        rows.append(row)
    return rows


def smooth_noise(size):
    rng = Lcg(31)
    grid = 8
    lattice = [[[rng.next() for _ in range(3)] for _ in range(grid)] for _ in range(grid)]
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            gx = x * grid / size
            gy = y * grid / size
            x0, y0 = int(gx), int(gy)
            fx, fy = gx - x0, gy - y0
            fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
            for c in range(3):
                a = lattice[y0 % grid][x0 % grid][c]
                b = lattice[y0 % grid][(x0 + 1) % grid][c]
                d = lattice[(y0 + 1) % grid][x0 % grid][c]
                e = lattice[(y0 + 1) % grid][(x0 + 1) % grid][c]
                value = (a * (1 - fx) + b * fx) * (1 - fy) + (d * (1 - fx) + e * fx) * fy
                row.append(int(value * 255))
        rows.append(bytes(row))
    return rows


def wake(size, boat):
    """A ship's V behind its bow, or a hovercraft's round spray; red only."""
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            u = (x + 0.5) / size * 2.0 - 1.0
            v = (y + 0.5) / size * 2.0 - 1.0
            if boat:
                edge = abs(abs(u) - (v + 1.0) * 0.35)
                value = max(0.0, 1.0 - edge * 6.0) * max(0.0, 1.0 - abs(v))
            else:
                value = max(0.0, 1.0 - math.hypot(u, v)) ** 1.5
            row += bytes((int(value * 255), 0, 0))
        rows.append(bytes(row))
    return rows


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    out = os.path.join(sys.argv[1], "bitmaps")
    os.makedirs(os.path.join(out, "caustics"), exist_ok=True)
    size, rows = normal_map(4, 64)
    write_dds(os.path.join(out, "waterbump_4tiles.dds"), size, rows)
    write_jpeg(os.path.join(out, "foam.jpg"), 128, 128, foam(128))
    for frame in range(32):
        write_jpeg(os.path.join(out, "caustics", "caustic%02d.jpg" % frame), 64, 64, caustic(frame, 64))
    write_png(os.path.join(out, "shorewaverand.png"), 64, 64, smooth_noise(64))
    write_bmp(os.path.join(out, "boatshape.bmp"), 64, 64, wake(64, True))
    write_bmp(os.path.join(out, "hovershape.bmp"), 64, 64, wake(64, False))


if __name__ == "__main__":
    main()
