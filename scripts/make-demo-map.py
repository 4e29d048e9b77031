#!/usr/bin/env python3
"""Writes the demo map, "Demo Highlands v1", as the plain folder of a map
archive: "mapinfo.lua", the map file "maps/demohighlands.qmf" (with its own
minimap, nine DXT1 levels, where a lobby reads it) and its tile file
"maps/demohighlands.qmt", in the formats the engine's QMF map reader takes,
and the ground's textures that mapinfo.lua names under maps/: the detail
texture, the splat distribution (grass, dirt, rock and the sand under water
by height and slope) and one normal map for each of the four splats, whose
alpha is that splat's grain (one texture read a splat, where it lies).

    make-demo-map.py OUTPUT_DIR

The map is 512 x 512 height-map squares (4096 x 4096 world units): rolling
hills, a plateau in the middle that cliffs bound everywhere except at two
ramps, before each base a ridge from edge to edge with three passes, two lakes
and two rivers that run from the map's edge through a lake to the plateau's
cliff, each with one ford where wheels cross (tracks and legs nowhere else),
metal spots near each start position, around the plateau and on it, and trees
and rocks as map features. Hills, ridges, lakes, rivers, metal spots, trees
and rocks lie mirrored through the centre, so that both bases stand on the
same ground (a hill under one base once left half its buildings unbuildable,
and trees on one base's building sites held its factories back), and the
ground around each start position is clear of features for a base. Everything is
computed with additions, multiplications, divisions and square roots only,
whose results IEEE arithmetic fixes, so every machine writes the same bytes
(the archive's checksum decides whether peers may play together).
"""
import math
import os
import struct
import sys
import zlib

SQUARES = 512
SQUARE_SIZE = 8
WORLD = SQUARES * SQUARE_SIZE
MIN_HEIGHT = -64.0
MAX_HEIGHT = 256.0
MAP_FILE = "maps/demohighlands.qmf"
TILE_FILE_NAME = "demohighlands.qmt"
DETAIL_FILE_NAME = "demodetail.png"
MINIMAP_PICTURE_NAME = "demohighlands_minimap.png"
SPLAT_DISTR_FILE_NAME = "demosplatdistr.png"
SPLAT_NORMAL_FILE_NAMES = ["demosplatnormal%d.png" % i for i in range(1, 5)]
# The ground's colours: grass, dirt on the steeper slopes and the plateau's edge, rock on
# the cliffs, sand on the shores and under water, the plateau's moss.
GRASS = (86, 124, 54)
# the drier grass of the meadows' patches
DRY_GRASS = (124, 130, 62)
DIRT = (128, 104, 72)
ROCK = (118, 114, 108)
SAND = (196, 180, 132)
MOSS = (70, 102, 60)
# the metal spots' ore: dark, with a blue sheen, in a ring of bare dirt
ORE = (58, 62, 74)
WATER_COLOUR = (40, 86, 104)

START_POSITIONS = [(640, 640), (WORLD - 640, WORLD - 640)]
PLATEAU_CENTRE = (WORLD / 2, WORLD / 2)
PLATEAU_RADIUS = 560.0
PLATEAU_HEIGHT = 150.0
CLIFF_WIDTH = 40.0
# The ramps run from the plateau's rim towards the two start positions.
RAMP_LENGTH = 520.0
RAMP_HALF_WIDTH = 90.0
LOWLAND = 24.0


def mirrored(places):
    """Each place and its mirror through the map's centre: both bases get the same ground."""
    return places + [(WORLD - x, WORLD - z) + tuple(rest) for x, z, *rest in places]


# (x, z, radius, height): the hills; negative heights are the lake beds.
BUMPS = mirrored([(1700, 3450, 420, 60), (700, 1900, 380, 55), (1800, 3600, 340, 45), (600, 3400, 260, 35)])
LAKES = mirrored([(800, 3300, 470, -70)])
METAL_SPOTS = (mirrored([(520, 900), (900, 520), (980, 980), (380, 380)])
               + mirrored([(1350, 2250), (2048 - 180, 2048 + 180)]))
METAL_SPOT_RADIUS = 40.0

def mirrored_segments(segments):
    """Each segment (ax, az, bx, bz) and its mirror through the map's centre."""
    return segments + [(WORLD - ax, WORLD - az, WORLD - bx, WORLD - bz) for ax, az, bx, bz in segments]


# A ridge before each base, from map edge to map edge, that ground units cross only at its
# three passes: a wide one on the way to the plateau's ramp, a narrow one near each end.
RIDGES = mirrored_segments([(-100, 2500, 2500, -100)])
RIDGE_HEIGHT = 80.0
RIDGE_HALF_WIDTH = 120.0
# (where along the ridge, 0 to 1; the pass's flat half width; the walls' width)
PASSES = [(0.5, 110.0, 120.0), (0.18, 60.0, 90.0), (0.82, 60.0, 90.0)]

# A river in each of the other two corners: from beyond the map's edge into the lake and on
# to the plateau's cliff, so that the bases meet over the plateau or through the fords.
RIVERS = mirrored_segments([(-100, 4196, 800, 3300), (800, 3300, 2048 - 367, 2048 + 368)])
RIVER_BED = -30.0
# the flat bed's half width, and the shores' width from its edge to the land
RIVER_HALF_WIDTH = 40.0
SHORE_WIDTH = 180.0
# The ford: the bed rises to FORD_BED, shallow enough for wheels (the river elsewhere is too
# deep even for tracks), over FORD_HALF_LENGTH along the river, then falls again over FORD_SLOPE.
FORDS = mirrored([(1285, 2814)])
FORD_BED = -4.0
FORD_HALF_LENGTH = 60.0
FORD_SLOPE = 80.0


class Rng:
    """A 32-bit linear congruential generator: the same numbers in every Python."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return self.state

    def below(self, n):
        """0 to n - 1 from the high bits: the low bits of such a generator repeat after a few steps."""
        return (self.next() >> 16) % n

    def uniform(self, lo, hi):
        return lo + (hi - lo) * (self.next() >> 8) / float(1 << 24)


def bump(d2, r):
    """A smooth dome of height 1 at its centre and 0 from distance r on."""
    t = d2 / (r * r)
    return 0.0 if t >= 1.0 else (1.0 - t) * (1.0 - t)


def smoothstep(t):
    t = min(max(t, 0.0), 1.0)
    return t * t * (3.0 - 2.0 * t)


def ramp_factor(x, z):
    """0 on the plateau's rim along a ramp, rising to 1 at the ramp's foot; None off the ramps."""
    cx, cz = PLATEAU_CENTRE
    for sx, sz in START_POSITIONS:
        dx, dz = sx - cx, sz - cz
        length = math.sqrt(dx * dx + dz * dz)
        ux, uz = dx / length, dz / length
        px, pz = x - cx, z - cz
        along = px * ux + pz * uz - PLATEAU_RADIUS
        across = abs(px * -uz + pz * ux)
        if -CLIFF_WIDTH <= along <= RAMP_LENGTH and across <= RAMP_HALF_WIDTH:
            return max(along, 0.0) / RAMP_LENGTH
    return None


def segment_distance(x, z, ax, az, bx, bz):
    """The distance from (x, z) to the segment from a to b, and where along it (0 to 1) it is nearest."""
    dx, dz = bx - ax, bz - az
    t = min(max(((x - ax) * dx + (z - az) * dz) / (dx * dx + dz * dz), 0.0), 1.0)
    px, pz = ax + t * dx - x, az + t * dz - z
    return math.sqrt(px * px + pz * pz), t


def ridge_height(x, z):
    """How high the ridges stand at (x, z) above the ground under them: 0 in a pass."""
    top = 0.0
    for ax, az, bx, bz in RIDGES:
        d, t = segment_distance(x, z, ax, az, bx, bz)
        if d >= RIDGE_HALF_WIDTH:
            continue
        length = math.sqrt((bx - ax) ** 2 + (bz - az) ** 2)
        open_ = 1.0
        for at, flat, wall in PASSES:
            along = abs(t - at) * length
            open_ = min(open_, smoothstep((along - flat) / wall))
        top = max(top, RIDGE_HEIGHT * bump(d * d, RIDGE_HALF_WIDTH) * open_)
    return top


def river_bed(x, z):
    """The river's bed under (x, z), with the fords, and the distance to its middle line; None far off."""
    best = None
    for ax, az, bx, bz in RIVERS:
        d, _ = segment_distance(x, z, ax, az, bx, bz)
        if d < RIVER_HALF_WIDTH + SHORE_WIDTH and (best is None or d < best[0]):
            length = math.sqrt((bx - ax) ** 2 + (bz - az) ** 2)
            best = (d, (bx - ax) / length, (bz - az) / length)
    if best is None:
        return None
    d, ux, uz = best
    bed = RIVER_BED
    for fx, fz in FORDS:
        # along the river only: the ford's shores rise as gently as its bed is wide
        along = abs((x - fx) * ux + (z - fz) * uz)
        if (x - fx) ** 2 + (z - fz) ** 2 < (2.0 * (RIVER_HALF_WIDTH + SHORE_WIDTH)) ** 2:
            bed = max(bed, FORD_BED + (RIVER_BED - FORD_BED) * smoothstep((along - FORD_HALF_LENGTH) / FORD_SLOPE))
    return bed, d


def height_at(x, z):
    h = LOWLAND
    for bx, bz, r, bh in BUMPS + LAKES:
        h += bh * bump((x - bx) ** 2 + (z - bz) ** 2, r)
    h += ridge_height(x, z)
    river = river_bed(x, z)
    if river is not None:
        # the shores rise from the bed to the land; the deeper of river and lake wins
        bed, d = river
        shore = smoothstep((d - RIVER_HALF_WIDTH) / SHORE_WIDTH)
        h = min(h, bed + (h - bed) * shore)

    cx, cz = PLATEAU_CENTRE
    d = math.sqrt((x - cx) ** 2 + (z - cz) ** 2)
    ramp = ramp_factor(x, z)
    if ramp is not None:
        plateau = 1.0 - smoothstep(ramp)
    else:
        # A cliff too steep for wheels and tracks; legs climb it.
        plateau = 1.0 - smoothstep((d - PLATEAU_RADIUS) / CLIFF_WIDTH)
    # the plateau stands over the rivers' ends: they meet its cliff
    return h + (PLATEAU_HEIGHT - h) * plateau if plateau > 0.0 else h


def heights():
    """(SQUARES + 1) ** 2 corner heights, row by row."""
    return [height_at(x * SQUARE_SIZE, z * SQUARE_SIZE) for z in range(SQUARES + 1) for x in range(SQUARES + 1)]


def sample(h):
    return min(max(int((h - MIN_HEIGHT) * 65536.0 / (MAX_HEIGHT - MIN_HEIGHT) + 0.5), 0), 65535)


def metal_map():
    """One byte per 16 x 16 world units."""
    cells = SQUARES // 2
    metal = bytearray(cells * cells)
    for sx, sz in METAL_SPOTS:
        for cz in range(cells):
            for cx in range(cells):
                dx, dz = (cx + 0.5) * 16 - sx, (cz + 0.5) * 16 - sz
                d2 = dx * dx + dz * dz
                if d2 < METAL_SPOT_RADIUS * METAL_SPOT_RADIUS:
                    metal[cz * cells + cx] = max(metal[cz * cells + cx], int(255 * (1.0 - d2 / METAL_SPOT_RADIUS ** 2)))
    return bytes(metal)


def slope(hs, x, z):
    """The steepest rise over one square at corner (x, z), in height per world unit."""
    row = SQUARES + 1
    h = hs[z * row + x]
    rise = 0.0
    for nx, nz in ((x + 1, z), (x, z + 1)):
        if nx <= SQUARES and nz <= SQUARES:
            rise = max(rise, abs(hs[nz * row + nx] - h))
    return rise / SQUARE_SIZE


# The game's plants, by the kind a place draws: two trees and a bush.
TREES = ["demo_tree_pine", "demo_tree_fir", "demo_bush"]

# No feature this near a start position: the rules' opponent builds its base there.
BASE_RADIUS = 640.0


def in_a_crossing(x, z):
    """Whether (x, z) lies in a ridge's pass or by a ford, which trees and rocks would block."""
    if any((x - fx) ** 2 + (z - fz) ** 2 < (RIVER_HALF_WIDTH + SHORE_WIDTH + 60.0) ** 2 for fx, fz in FORDS):
        return True
    for ax, az, bx, bz in RIDGES:
        d, t = segment_distance(x, z, ax, az, bx, bz)
        if d >= RIDGE_HALF_WIDTH + 80.0:
            continue
        length = math.sqrt((bx - ax) ** 2 + (bz - az) ** 2)
        if any(abs(t - at) * length < flat + wall for at, flat, wall in PASSES):
            return True
    return False


def features(hs):
    """Trees on dry gentle ground, rocks on the slopes; none near a start, a metal spot or a ramp.
    Those of one half of the map, each with its mirror through the centre."""
    rng = Rng(20261219)
    placed = []
    row = SQUARES + 1
    keep_clear = START_POSITIONS + METAL_SPOTS
    for _ in range(900):
        x, z = rng.uniform(64, WORLD - 64), rng.uniform(64, WORLD - 64)
        kind = rng.below(4)
        heading = rng.below(65536) - 32768
        # the half below the diagonal through the centre; the mirrors fill the other
        if x + z > WORLD:
            continue
        if any((x - kx) ** 2 + (z - kz) ** 2 < BASE_RADIUS ** 2 for kx, kz in keep_clear[:2]):
            continue
        if any((x - kx) ** 2 + (z - kz) ** 2 < 96 ** 2 for kx, kz in keep_clear):
            continue
        if ramp_factor(x, z) is not None or in_a_crossing(x, z):
            continue
        cx, cz = int(x / SQUARE_SIZE), int(z / SQUARE_SIZE)
        h = hs[cz * row + cx]
        s = slope(hs, cx, cz)
        if h < 4.0:
            continue
        if s > 0.35:
            placed.append(("demo_rock%d" % (1 + kind % 2), x, z, heading))
        elif kind != 3 and s < 0.2:
            placed.append((TREES[kind], x, z, heading))
        elif kind == 3:
            placed.append(("demo_rock%d" % (1 + rng.below(2)), x, z, heading))
    # turned half a circle, as the ground under it is
    return placed + [(name, WORLD - x, WORLD - z, (heading + 65536) % 65536 - 32768) for name, x, z, heading in placed]


def ground_weights(h, s):
    """How much grass, dirt, rock and sand a corner of height h and slope s shows (they add to 1)."""
    sand = 1.0 - smoothstep((h - 1.0) / 7.0)
    rock = smoothstep((s - 0.45) / 0.35)
    dirt = smoothstep((s - 0.18) / 0.2) * (1.0 - rock)
    land = 1.0 - sand
    grass = max(0.0, 1.0 - rock - dirt)
    return grass * land, dirt * land, rock * land, sand


def corner_colours(hs):
    """Each corner's ground colour, row by row: its splats mixed, moss on the plateau's top."""
    row = SQUARES + 1
    meadow = tiling_noise(11, row, [(8, 1.0), (24, 0.5)])
    colours = []
    for z in range(row):
        for x in range(row):
            h = hs[z * row + x]
            weights = ground_weights(h, slope(hs, min(x, SQUARES - 1), min(z, SQUARES - 1)))
            dry = smoothstep((meadow[z * row + x] - 0.4) / 0.3)
            base = MOSS if h > PLATEAU_HEIGHT - 8.0 else tuple(g + (d - g) * dry for g, d in zip(GRASS, DRY_GRASS))
            total = sum(weights) or 1.0
            c = tuple(sum(w * c[i] for w, c in zip(weights, (base, DIRT, ROCK, SAND))) / total for i in range(3))
            colours.append(ore(x * SQUARE_SIZE, z * SQUARE_SIZE, c))
    return colours


def ore(x, z, colour):
    """The colour at (x, z) with the metal spots' ore over it, where they lie."""
    for sx, sz in METAL_SPOTS:
        d2 = (x - sx) ** 2 + (z - sz) ** 2
        if d2 < (METAL_SPOT_RADIUS * 1.5) ** 2:
            t = math.sqrt(d2) / METAL_SPOT_RADIUS
            ring = smoothstep((1.5 - t) / 0.4)
            core = smoothstep((1.0 - t) / 0.3)
            colour = tuple(c + (d - c) * ring * 0.7 for c, d in zip(colour, DIRT))
            return tuple(c + (o - c) * core for c, o in zip(colour, ORE))
    return colour


# The tiles' colour is one colour per DXT1 block of 4 x 4 texels (4 world units), bilinear
# between the corners: the shore is a gradient, not the steps of a tile a colour.
BLOCKS_PER_SQUARE = 2


def block_colours(colours):
    """(SQUARES * 2) ** 2 colours, one a block, row by row."""
    row = SQUARES + 1
    side = SQUARES * BLOCKS_PER_SQUARE
    out = []
    for bz in range(side):
        fz = (bz + 0.5) / BLOCKS_PER_SQUARE
        z0 = min(int(fz), SQUARES - 1)
        tz = fz - z0
        for bx in range(side):
            fx = (bx + 0.5) / BLOCKS_PER_SQUARE
            x0 = min(int(fx), SQUARES - 1)
            tx = fx - x0
            c00 = colours[z0 * row + x0]
            c10 = colours[z0 * row + x0 + 1]
            c01 = colours[(z0 + 1) * row + x0]
            c11 = colours[(z0 + 1) * row + x0 + 1]
            out.append(tuple(
                (c00[i] * (1 - tx) + c10[i] * tx) * (1 - tz) + (c01[i] * (1 - tx) + c11[i] * tx) * tz
                for i in range(3)))
    return out


def rgb565(c):
    r, g, b = (min(255, max(0, int(v + 0.5))) for v in c)
    return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)


def dxt1_block(c):
    """One DXT1 block of a single colour."""
    v = rgb565(c)
    return struct.pack("<HHI", v, v, 0)


def average(cs):
    return tuple(sum(c[i] for c in cs) / len(cs) for i in range(3))


def tiles(blocks):
    """The tiles (deduplicated) and each tile's index, row by row. A tile covers 4 x 4 squares:
    8 x 8 blocks at its level 32, then 4 x 4, 2 x 2 and 1 x 1 blocks of their averages."""
    side = SQUARES * BLOCKS_PER_SQUARE
    per_side = SQUARES // 4
    found = {}
    data = []
    indices = []
    for tz in range(per_side):
        for tx in range(per_side):
            level = [[blocks[(tz * 8 + z) * side + tx * 8 + x] for x in range(8)] for z in range(8)]
            parts = []
            while True:
                parts.append(b"".join(dxt1_block(c) for line in level for c in line))
                n = len(level)
                if n == 1:
                    break
                level = [[average([level[2 * z][2 * x], level[2 * z][2 * x + 1], level[2 * z + 1][2 * x],
                                   level[2 * z + 1][2 * x + 1]]) for x in range(n // 2)] for z in range(n // 2)]
            tile = b"".join(parts)
            if tile not in found:
                found[tile] = len(data)
                data.append(tile)
            indices.append(found[tile])
    return data, indices


def write_tile_file(path, tile_data):
    with open(path, "wb") as out:
        out.write(b"tarnel tilefile\0")
        out.write(struct.pack("<iiii", 1, len(tile_data), 32, 1))
        for tile in tile_data:
            # the 64, 16, 4 and 1 blocks of the mip levels 32, 16, 8 and 4
            assert len(tile) == 85 * 8
            out.write(tile)


MINIMAP_EDGE = 1024


def minimap_colour(hs, colours, x, z):
    """The minimap's colour at map corner (x, z): the ground, lit by its height, or the water."""
    row = SQUARES + 1
    h = hs[z * row + x]
    c = colours[z * row + x]
    if h < 0.0:
        depth = min(-h / 40.0, 1.0)
        return tuple(c[i] * (1.0 - depth) * 0.35 + WATER_COLOUR[i] * (0.65 + 0.35 * depth) for i in range(3))
    light = 0.8 + 0.4 * (h - MIN_HEIGHT) / (MAX_HEIGHT - MIN_HEIGHT)
    return tuple(min(255.0, v * light) for v in c)


def minimap_blocks(hs, colours):
    """The minimap's picture: a colour for each 4 by 4 texel block of its first level."""
    blocks = MINIMAP_EDGE // 4
    step = SQUARES / blocks
    return [[minimap_colour(hs, colours, min(int((bx + 0.5) * step), SQUARES), min(int((bz + 0.5) * step), SQUARES))
             for bx in range(blocks)] for bz in range(blocks)]


def write_minimap_picture(path, level):
    """The picture the map file's minimap is compressed from, beside it in the archive: a
    lobby's or a modder's view of the map, and what a reader's decoded minimap must show."""
    pixels = bytearray()
    for line in level:
        for c in line:
            pixels += bytes(min(255, max(0, int(round(v)))) for v in c)
    write_png(path, len(level[0]), len(level), 3, bytes(pixels))


def minimap_levels(level):
    """The map file's minimap: nine DXT1 levels of 1024 down to 4 texels, a colour a block."""
    out = []
    while True:
        out.append(b"".join(dxt1_block(c) for line in level for c in line))
        n = len(level)
        if n == 1:
            break
        level = [[average([level[2 * z][2 * x], level[2 * z][2 * x + 1], level[2 * z + 1][2 * x],
                           level[2 * z + 1][2 * x + 1]]) for x in range(n // 2)] for z in range(n // 2)]
    data = b"".join(out)
    assert len(out) == 9 and len(data) == 699048
    return data


def write_map_file(path, hs, tile_indices, minimap):
    corners = (SQUARES + 1) ** 2
    info = (SQUARES // 2) ** 2
    tiles_per_side = SQUARES // 4
    feats = features(hs)
    type_names = sorted({name for name, _, _, _ in feats})

    body = bytearray()
    header_bytes = 80
    height_offset = header_bytes
    body += struct.pack("<%dH" % corners, *[sample(h) for h in hs])
    type_offset = header_bytes + len(body)
    body += bytes(info)
    tiles_offset = header_bytes + len(body)
    body += struct.pack("<iii", 1, len(set(tile_indices)), len(set(tile_indices))) + TILE_FILE_NAME.encode() + b"\0"
    body += struct.pack("<%di" % (tiles_per_side ** 2), *tile_indices)
    minimap_offset = header_bytes + len(body)
    body += minimap
    metal_offset = header_bytes + len(body)
    body += metal_map()
    features_offset = header_bytes + len(body)
    body += struct.pack("<ii", len(type_names), len(feats))
    for name in type_names:
        body += name.encode() + b"\0"
    row = SQUARES + 1
    for name, x, z, heading in feats:
        y = hs[int(z / SQUARE_SIZE) * row + int(x / SQUARE_SIZE)]
        body += struct.pack("<ifffff", type_names.index(name), x, y, z, float(heading), 0.0)

    header = b"tarnel map file\0" + struct.pack(
        "<iiiiiiiffiiiiiii", 1, 0x7a3d1e05, SQUARES, SQUARES, SQUARE_SIZE, 8, 32, MIN_HEIGHT, MAX_HEIGHT,
        height_offset, type_offset, tiles_offset, minimap_offset, metal_offset, features_offset, 0)
    assert len(header) == header_bytes
    with open(path, "wb") as out:
        out.write(header + body)
    return feats


def write_png(path, width, height, channels, pixels):
    """An 8-bit PNG (grey, RGB or RGBA by `channels`) of `pixels`, row by row, top row first."""
    stride = width * channels
    raw = b"".join(b"\0" + bytes(pixels[y * stride:(y + 1) * stride]) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    colour_type = {1: 0, 3: 2, 4: 6}[channels]
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as out:
        out.write(png)


def lattice(seed, cells):
    rng = Rng(seed)
    return [rng.uniform(0.0, 1.0) for _ in range(cells * cells)]


def tiling_noise(seed, size, octaves):
    """Value noise over size x size that tiles: `octaves` of (cells, weight), lattices that wrap."""
    layers = [(cells, weight, lattice(seed + cells, cells)) for cells, weight in octaves]
    total = sum(weight for _, weight, _ in layers)
    out = []
    for y in range(size):
        for x in range(size):
            v = 0.0
            for cells, weight, values in layers:
                fx, fy = x * cells / size, y * cells / size
                x0, y0 = int(fx), int(fy)
                tx, ty = smoothstep(fx - x0), smoothstep(fy - y0)
                x1, y1 = (x0 + 1) % cells, (y0 + 1) % cells
                a = values[y0 * cells + x0] * (1 - tx) + values[y0 * cells + x1] * tx
                b = values[y1 * cells + x0] * (1 - tx) + values[y1 * cells + x1] * tx
                v += weight * (a * (1 - ty) + b * ty)
            out.append(v / total)
    return out


def to_byte(v):
    return min(255, max(0, int(v * 255.0 + 0.5)))


DETAIL_SIZE = 256


def write_detail(path):
    """Grey grain around the middle, which leaves the ground's colour as it is on average."""
    noise = tiling_noise(7, DETAIL_SIZE, [(8, 1.0), (32, 0.6), (64, 0.4)])
    pixels = bytearray()
    for v in noise:
        b = to_byte(0.5 + (v - 0.5) * 0.45)
        pixels += bytes((b, b, b))
    write_png(path, DETAIL_SIZE, DETAIL_SIZE, 3, pixels)


# the four splats' grain: grass in tufts, dirt in clods, rock in cracked slabs, sand in ripples
SPLAT_OCTAVES = [[(16, 0.5), (64, 1.0)], [(8, 1.0), (32, 0.7)], [(4, 1.0), (16, 0.8), (64, 0.3)], [(32, 1.0)]]


def splat_noises():
    return [tiling_noise(100 + i, DETAIL_SIZE, octaves) for i, octaves in enumerate(SPLAT_OCTAVES)]


NORMAL_SIZE = DETAIL_SIZE


def write_splat_normal(path, noise, strength):
    """A tangent-space normal map of a splat's grain (x in red, z in green, up in blue) with
    the grain itself in alpha, so that the bumps fall where the grain is."""
    pixels = bytearray()
    step = DETAIL_SIZE // NORMAL_SIZE

    def at(x, y):
        return noise[(y * step % DETAIL_SIZE) * DETAIL_SIZE + x * step % DETAIL_SIZE]

    for y in range(NORMAL_SIZE):
        for x in range(NORMAL_SIZE):
            dx = (at(x + 1, y) - at(x - 1, y)) * strength
            dz = (at(x, y + 1) - at(x, y - 1)) * strength
            length = math.sqrt(dx * dx + dz * dz + 1.0)
            pixels += bytes((to_byte(0.5 - 0.5 * dx / length), to_byte(0.5 - 0.5 * dz / length),
                             to_byte(0.5 + 0.5 / length), to_byte(at(x, y))))
    write_png(path, NORMAL_SIZE, NORMAL_SIZE, 4, pixels)


def write_splat_distribution(path, hs):
    """One texel a height-map corner (the map's size and one more): grass, dirt, rock, sand."""
    row = SQUARES + 1
    size = SQUARES
    pixels = bytearray()
    for z in range(size):
        for x in range(size):
            h = hs[z * row + x]
            pixels += bytes(to_byte(w) for w in ground_weights(h, slope(hs, x, z)))
    write_png(path, size, size, 4, pixels)


def lua_number(v):
    return ("%d" % v) if float(v).is_integer() else repr(float(v))


def write_map_info(path):
    teams = "\n".join("\t\t[%d] = {startPos = {x = %s, z = %s}}," % (i, lua_number(x), lua_number(z))
                      for i, (x, z) in enumerate(START_POSITIONS))
    spots = "\n".join("\t\t\t{x = %s, z = %s}," % (lua_number(x), lua_number(z)) for x, z in METAL_SPOTS)
    text = f"""-- Map configuration of "Demo Highlands", written by scripts/make-demo-map.py.
-- The metal spots are listed for rules scripts that place extractors.
local mapinfo = {{
	name = "Demo Highlands",
	shortname = "DH",
	description = "Rolling hills around a plateau with two ramps, two lakes and twelve metal spots",
	author = "Tarnel demo",
	version = "v1",
	mapfile = "{MAP_FILE}",
	modtype = 3,
	depend = {{}},

	maphardness = 100,
	-- the ground stays as it is: craters would make every explosion recompute sight and path costs
	notDeformable = true,
	gravity = 130,
	tidalStrength = 10,
	maxMetal = 0.02,
	extractorRadius = 64,
	voidWater = false,
	-- the game's interface shows the metal view while an extractor is being placed
	autoShowMetal = false,

	resources = {{
		detailTex = "{DETAIL_FILE_NAME}",
		splatDistrTex = "{SPLAT_DISTR_FILE_NAME}",
		-- grass, dirt, rock, sand; each one's grain in its alpha
		splatDetailNormalTex = {{
			"{SPLAT_NORMAL_FILE_NAMES[0]}",
			"{SPLAT_NORMAL_FILE_NAMES[1]}",
			"{SPLAT_NORMAL_FILE_NAMES[2]}",
			"{SPLAT_NORMAL_FILE_NAMES[3]}",
			alpha = true,
		}},
	}},

	-- grass, dirt, rock, sand: how often each grain repeats and how strongly it shows
	splats = {{
		texScales = {{0.011, 0.006, 0.004, 0.009}},
		texMults = {{0.35, 0.45, 0.6, 0.3}},
	}},

	water = {{
		-- red goes first in deep water, then green: the lakes turn blue-green with depth
		absorb = {{0.012, 0.006, 0.004}},
		minColor = {{0.05, 0.14, 0.16}},
		surfaceColor = {{0.45, 0.7, 0.72}},
		surfaceAlpha = 0.45,
		-- beyond the map's edge the sky's lower half is a sea of this colour, not the haze
		planeColor = {{0.1, 0.26, 0.3}},
	}},

	-- a blue sky paling to a haze at the horizon, fair-weather clouds and a warm sun
	atmosphere = {{
		minWind = 5,
		maxWind = 20,
		skyColor = {{0.22, 0.42, 0.82}},
		fogColor = {{0.74, 0.82, 0.9}},
		fogStart = 0.4,
		fogEnd = 1.0,
		sunColor = {{1.0, 0.93, 0.78}},
		cloudColor = {{0.97, 0.97, 1.0}},
		cloudDensity = 0.6,
	}},

	teams = {{
{teams}
	}},

	custom = {{
		metalspots = {{
{spots}
		}},
	}},
}}

return mapinfo
"""
    with open(path, "w", newline="\n") as out:
        out.write(text)


def main(argv):
    if len(argv) != 2:
        raise SystemExit("usage: make-demo-map.py OUTPUT_DIR")
    out = argv[1]
    os.makedirs(os.path.join(out, "maps"), exist_ok=True)
    hs = heights()
    colours = corner_colours(hs)
    tile_data, tile_indices = tiles(block_colours(colours))
    minimap = minimap_blocks(hs, colours)
    write_map_file(os.path.join(out, MAP_FILE), hs, tile_indices, minimap_levels(minimap))
    write_minimap_picture(os.path.join(out, "maps", MINIMAP_PICTURE_NAME), minimap)
    write_tile_file(os.path.join(out, "maps", TILE_FILE_NAME), tile_data)
    maps = os.path.join(out, "maps")
    write_detail(os.path.join(maps, DETAIL_FILE_NAME))
    write_splat_distribution(os.path.join(maps, SPLAT_DISTR_FILE_NAME), hs)
    noises = splat_noises()
    for name, noise, strength in zip(SPLAT_NORMAL_FILE_NAMES, noises, (3.0, 4.0, 8.0, 2.0)):
        write_splat_normal(os.path.join(maps, name), noise, strength)
    write_map_info(os.path.join(out, "mapinfo.lua"))


if __name__ == "__main__":
    main(sys.argv)
