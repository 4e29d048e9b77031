#!/usr/bin/env python3
"""Writes the demo map, "Demo Highlands v1", as the plain folder of a map
archive: "mapinfo.lua", the map file "maps/demohighlands.qmf" and its tile
file "maps/demohighlands.qmt", in the formats the engine's QMF map reader takes,
and the minimap picture "maps/demohighlands_minimap.png" that mapinfo.lua names
(the map file itself carries no minimap).

    make-demo-map.py OUTPUT_DIR

The map is 512 x 512 height-map squares (4096 x 4096 world units): rolling
hills, a plateau in the middle that cliffs bound everywhere except at two
ramps, two lakes, metal spots near each start position, around the plateau and
on it, and trees and rocks as map features. Hills, lakes, metal spots, trees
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
MINIMAP_FILE_NAME = "demohighlands_minimap.png"
# sand under water, grass, rock on the slopes, the plateau's moss: the tiles' colours
TILE_COLOURS = [(194, 178, 128), (92, 128, 60), (120, 112, 100), (70, 104, 64)]
WATER_COLOUR = (40, 70, 110)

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
BUMPS = mirrored([(1100, 2900, 520, 70), (700, 1900, 380, 55), (1800, 3600, 340, 45), (600, 3400, 260, 35)])
LAKES = mirrored([(800, 3300, 470, -70)])
METAL_SPOTS = (mirrored([(520, 900), (900, 520), (980, 980), (380, 380)])
               + mirrored([(1500, 2600), (2048 - 180, 2048 + 180)]))
METAL_SPOT_RADIUS = 40.0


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


def height_at(x, z):
    h = LOWLAND
    for bx, bz, r, bh in BUMPS + LAKES:
        h += bh * bump((x - bx) ** 2 + (z - bz) ** 2, r)

    cx, cz = PLATEAU_CENTRE
    d = math.sqrt((x - cx) ** 2 + (z - cz) ** 2)
    ramp = ramp_factor(x, z)
    if ramp is not None:
        plateau = 1.0 - smoothstep(ramp)
    else:
        # A cliff too steep for wheels and tracks; legs climb it.
        plateau = 1.0 - smoothstep((d - PLATEAU_RADIUS) / CLIFF_WIDTH)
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


# No feature this near a start position: the rules' opponent builds its base there.
BASE_RADIUS = 640.0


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
        if ramp_factor(x, z) is not None:
            continue
        cx, cz = int(x / SQUARE_SIZE), int(z / SQUARE_SIZE)
        h = hs[cz * row + cx]
        s = slope(hs, cx, cz)
        if h < 4.0:
            continue
        if s > 0.35:
            placed.append(("demo_rock%d" % (1 + kind % 2), x, z, heading))
        elif kind != 3 and s < 0.2:
            placed.append(("treetype%d" % kind, x, z, heading))
        elif kind == 3:
            placed.append(("demo_rock%d" % (1 + rng.below(2)), x, z, heading))
    # turned half a circle, as the ground under it is
    return placed + [(name, WORLD - x, WORLD - z, (heading + 65536) % 65536 - 32768) for name, x, z, heading in placed]


def tile_index(hs, tx, tz):
    """Which of the four solid tiles covers the 4 x 4 squares at tile (tx, tz)."""
    row = SQUARES + 1
    h = hs[(tz * 4 + 2) * row + tx * 4 + 2]
    if h < 2.0:
        return 0
    if h > PLATEAU_HEIGHT - 8.0:
        return 3
    return 2 if slope(hs, tx * 4 + 2, tz * 4 + 2) > 0.35 else 1


def dxt1_block(r, g, b):
    """One DXT1 block of a single colour."""
    c = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)
    return struct.pack("<HHI", c, c, 0)


def write_tile_file(path):
    colours = TILE_COLOURS
    with open(path, "wb") as out:
        out.write(b"tarnel tilefile\0")
        out.write(struct.pack("<iiii", 1, len(colours), 32, 1))
        for colour in colours:
            # the 64, 16, 4 and 1 blocks of the mip levels 32, 16, 8 and 4
            out.write(dxt1_block(*colour) * 85)


def write_map_file(path, hs):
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
    body += struct.pack("<iii", 1, 4, 4) + TILE_FILE_NAME.encode() + b"\0"
    body += struct.pack("<%di" % (tiles_per_side ** 2),
                        *[tile_index(hs, tx, tz) for tz in range(tiles_per_side) for tx in range(tiles_per_side)])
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
        height_offset, type_offset, tiles_offset, 0, metal_offset, features_offset, 0)
    assert len(header) == header_bytes
    with open(path, "wb") as out:
        out.write(header + body)
    return feats


def write_minimap(path, hs):
    """One pixel a height-map square, top row first: its tile's colour, lit by its height,
    and water where the ground lies below the surface."""
    row = SQUARES + 1
    rows = []
    for z in range(SQUARES):
        line = bytearray(b"\0")  # the PNG row filter: none
        for x in range(SQUARES):
            h = hs[z * row + x]
            if h < 0.0:
                line += bytes(WATER_COLOUR)
                continue
            r, g, b = TILE_COLOURS[tile_index(hs, x // 4, z // 4)]
            light = 0.8 + 0.4 * (h - MIN_HEIGHT) / (MAX_HEIGHT - MIN_HEIGHT)
            line += bytes(min(255, int(c * light)) for c in (r, g, b))
        rows.append(bytes(line))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SQUARES, SQUARES, 8, 2, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as out:
        out.write(png)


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
	autoShowMetal = true,

	qmf = {{
		minimapTex = "{MINIMAP_FILE_NAME}",
	}},

	atmosphere = {{
		minWind = 5,
		maxWind = 20,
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
    write_map_file(os.path.join(out, MAP_FILE), hs)
    write_tile_file(os.path.join(out, "maps", TILE_FILE_NAME))
    write_minimap(os.path.join(out, "maps", MINIMAP_FILE_NAME), hs)
    write_map_info(os.path.join(out, "mapinfo.lua"))


if __name__ == "__main__":
    main(sys.argv)
