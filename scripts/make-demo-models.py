#!/usr/bin/env python3
"""Writes the demo game's models into OUTPUT_DIR/objects3d/ in the engine's own
model format (".q3o"): closed meshes of boxes and wedges with named pieces, a
turret and a barrel wherever a weapon aims, doors on the factories, a drill on
the extractors, a panel on the energy buildings, rotors on the aircraft and a
hook under the transport where a carried unit hangs; and the wrecks, rocks,
trees, bushes and burnt stumps that features show; and OUTPUT_DIR/LuaRules/Configs/model_pieces.lua, each
model's piece numbers by name as the engine numbers them (the piece tree in
pre-order, from 1), for the game's Lua unit scripts.

Each model names two textures under OUTPUT_DIR/unittextures/ (32-bit TGA): the
first's colour, blended towards the team colour by its alpha, and the
second's green channel, the strength of the highlight. A texture is four
regions, two by two: plating, a team-colour panel, plating with a team-colour
band and dark machinery (a side's pair), rock, wreck, scorched plating and
bare metal (the features' pair), or bark, sunlit and shaded needles and charred
wood (the plants' pair); every face of a shape maps onto one region.
Each unit has its picture, OUTPUT_DIR/unitpics/NAME.png, the model drawn from
above and in front with its own textures in its side's colour, for the build
menu and the unit drawer.

Every pixel comes from additions, multiplications, divisions and square roots
of doubles and from Python's own seeded generator, and the PNG files are
stored uncompressed: the files, and with them the game archive's checksum that
peers compare, are byte-identical on every machine.

    make-demo-models.py OUTPUT_DIR

File layout (little-endian): a 52-byte header (16 bytes the reader skips,
radius, height, mid position, the root piece's offset, 4 unused bytes, the two
texture names' offsets), then one 52-byte record per piece (name offset, child
count and table offset, vertex count and array offset, 4 unused bytes,
primitive type, index count and table offset, 4 unused bytes, the offset from
the parent's origin), then names, vertex arrays (position, normal, texture
coordinates), index tables and child tables.
"""
import math
import os
import random
import struct
import sys
import zlib

HEADER_BYTES = 52
PIECE_BYTES = 52


class Piece:
    def __init__(self, name, offset=(0.0, 0.0, 0.0), shapes=(), children=()):
        self.name = name
        self.offset = offset
        self.vertices = []
        self.indices = []
        for shape in shapes:
            shape(self)
        self.children = list(children)

    def add_quad(self, corners, normal, region):
        base = len(self.vertices)
        uvs = [(0.0, 0.0), (1.0, 0.0), (1.0, 1.0), (0.0, 1.0)]
        for corner, uv in zip(corners, uvs):
            self.vertices.append((corner, normal, region_uv(region, uv)))
        self.indices += [base, base + 1, base + 2, base, base + 2, base + 3]

    def add_triangle(self, corners, normal, region):
        base = len(self.vertices)
        for corner, uv in zip(corners, [(0.0, 0.0), (1.0, 0.0), (0.5, 1.0)]):
            self.vertices.append((corner, normal, region_uv(region, uv)))
        self.indices += [base, base + 1, base + 2]

    def walk(self):
        yield self
        for child in self.children:
            yield from child.walk()


# The regions of a texture, two by two: (column, row).
PLATE, TEAM, STRIPE, DARK = (0, 0), (1, 0), (0, 1), (1, 1)
# The features' pair names the same places, and so does the plants' pair.
ROCK, WRECK, SCORCHED, METAL = PLATE, TEAM, STRIPE, DARK
BARK, LEAVES, SHADED_LEAVES, CHARRED = PLATE, TEAM, STRIPE, DARK
# A face's texture coordinates keep this far (a fraction of a region) from the
# region's edge, so that filtering never reaches into the neighbour.
REGION_INSET = 0.06


def region_uv(region, uv):
    """A face's own (u, v) in [0, 1] placed into its region of the texture."""
    col, row = region
    span = 1.0 - 2.0 * REGION_INSET
    return ((col + REGION_INSET + uv[0] * span) * 0.5, (row + REGION_INSET + uv[1] * span) * 0.5)


def skin_of(skin):
    """A region for every face, or a dict of regions by face ("side" for the two
    faces across x, "end" for the two across z, "top", "bottom"; what it leaves
    out is plating). Every vertical face's u runs upwards."""
    if isinstance(skin, tuple):
        return {"side": skin, "end": skin, "top": skin, "bottom": skin}
    return {face: skin.get(face, PLATE) for face in ("side", "end", "top", "bottom")}


def box(centre, size, skin=PLATE):
    """A closed box: six faces, each with its own four vertices and outward normal."""
    cx, cy, cz = centre
    hx, hy, hz = size[0] / 2, size[1] / 2, size[2] / 2
    faces = skin_of(skin)

    def shape(piece):
        x0, x1, y0, y1, z0, z1 = cx - hx, cx + hx, cy - hy, cy + hy, cz - hz, cz + hz
        piece.add_quad([(x1, y0, z0), (x1, y1, z0), (x1, y1, z1), (x1, y0, z1)], (1.0, 0.0, 0.0), faces["side"])
        piece.add_quad([(x0, y0, z1), (x0, y1, z1), (x0, y1, z0), (x0, y0, z0)], (-1.0, 0.0, 0.0), faces["side"])
        piece.add_quad([(x0, y1, z0), (x0, y1, z1), (x1, y1, z1), (x1, y1, z0)], (0.0, 1.0, 0.0), faces["top"])
        piece.add_quad([(x0, y0, z1), (x0, y0, z0), (x1, y0, z0), (x1, y0, z1)], (0.0, -1.0, 0.0), faces["bottom"])
        piece.add_quad([(x1, y0, z1), (x1, y1, z1), (x0, y1, z1), (x0, y0, z1)], (0.0, 0.0, 1.0), faces["end"])
        piece.add_quad([(x0, y0, z0), (x0, y1, z0), (x1, y1, z0), (x1, y0, z0)], (0.0, 0.0, -1.0), faces["end"])
    return shape


def wedge(centre, size, skin=PLATE):
    """A closed wedge falling towards +z: a hull's sloped front, or a rock's slab."""
    cx, cy, cz = centre
    hx, hy, hz = size[0] / 2, size[1] / 2, size[2] / 2
    faces = skin_of(skin)

    def shape(piece):
        x0, x1, y0, y1, z0, z1 = cx - hx, cx + hx, cy - hy, cy + hy, cz - hz, cz + hz
        length = math.sqrt(size[1] * size[1] + size[2] * size[2])
        slope_normal = (0.0, size[2] / length, size[1] / length)
        piece.add_quad([(x1, y1, z0), (x0, y1, z0), (x0, y0, z1), (x1, y0, z1)], slope_normal, faces["top"])
        piece.add_quad([(x0, y0, z1), (x0, y0, z0), (x1, y0, z0), (x1, y0, z1)], (0.0, -1.0, 0.0), faces["bottom"])
        piece.add_quad([(x0, y0, z0), (x0, y1, z0), (x1, y1, z0), (x1, y0, z0)], (0.0, 0.0, -1.0), faces["end"])
        piece.add_triangle([(x1, y0, z0), (x1, y1, z0), (x1, y0, z1)], (1.0, 0.0, 0.0), faces["side"])
        piece.add_triangle([(x0, y0, z1), (x0, y1, z0), (x0, y0, z0)], (-1.0, 0.0, 0.0), faces["side"])
    return shape


def write_model(path, root, radius, height, textures):
    pieces = list(root.walk())
    index_of = {id(p): i for i, p in enumerate(pieces)}
    out = bytearray(HEADER_BYTES + PIECE_BYTES * len(pieces))

    def put(fmt, at, *values):
        struct.pack_into("<" + fmt, out, at, *values)

    def append(data):
        at = len(out)
        out.extend(data)
        return at

    out[0:16] = b"tarnel demo q3o\0"
    put("ff", 16, radius, height)
    put("fff", 24, 0.0, height / 2, 0.0)
    put("i", 36, HEADER_BYTES)
    for i, piece in enumerate(pieces):
        rec = HEADER_BYTES + PIECE_BYTES * i
        put("i", rec + 0, append(piece.name.encode() + b"\0"))
        put("i", rec + 4, len(piece.children))
        put("i", rec + 12, len(piece.vertices))
        put("i", rec + 16, append(b"".join(struct.pack("<8f", *pos, *normal, *uv)
                                           for pos, normal, uv in piece.vertices)) if piece.vertices else 0)
        put("i", rec + 24, 0)
        put("i", rec + 28, len(piece.indices))
        put("i", rec + 32, append(struct.pack("<%di" % len(piece.indices), *piece.indices)) if piece.indices else 0)
        children = [HEADER_BYTES + PIECE_BYTES * index_of[id(c)] for c in piece.children]
        put("i", rec + 8, append(struct.pack("<%di" % len(children), *children)) if children else 0)
        put("fff", rec + 40, *piece.offset)
    put("ii", 44, *(append(name.encode() + b"\0") for name in textures))
    with open(path, "wb") as f:
        f.write(out)


def gun_unit(hull, turret, barrel, turret_at, muzzle_length, front=None):
    """Hull, a turret that turns and a barrel that pitches and kicks back; the barrel's
    origin is its pivot, its tip the muzzle."""
    shapes = [box((0.0, hull[1] / 2, 0.0), hull, {"side": STRIPE, "bottom": DARK})]
    if front is not None:
        shapes.append(wedge((0.0, hull[1] / 2, hull[2] / 2 + front / 2), (hull[0], hull[1], front), {"bottom": DARK}))
    return Piece("base", shapes=shapes, children=[
        Piece("turret", turret_at, [box((0.0, turret[1] / 2, 0.0), turret, {"top": TEAM})], [
            Piece("barrel", (0.0, turret[1] / 2, turret[2] / 3),
                  [box((0.0, 0.0, muzzle_length / 2), (barrel, barrel, muzzle_length), DARK)], [
                      Piece("flare", (0.0, 0.0, muzzle_length))])])])


def commander(width):
    """A walker half again as tall as a tank and shaped like no other unit: two legs under a
    hip block, a torso that turns with a team-colour chest plate and shoulder pads, a long
    gun arm on its right, the build arm on its left and a mast with a team-colour beacon,
    which shows it from afar."""
    leg = width * 0.3
    hip_y = 18.0
    torso = (width, 18.0, width * 0.7)
    legs = [box((side * width * 0.3, hip_y / 2, 0.0), (leg, hip_y, leg * 1.3), {"side": DARK, "end": STRIPE})
            for side in (-1.0, 1.0)]
    feet = [wedge((side * width * 0.3, 1.5, leg * 0.4), (leg * 1.2, 3.0, leg * 1.6), {"top": DARK, "side": DARK})
            for side in (-1.0, 1.0)]
    return Piece("base", shapes=legs + feet + [box((0.0, hip_y + 2.0, 0.0), (width * 0.9, 5.0, width * 0.5),
                                                    {"side": DARK, "end": DARK})], children=[
        Piece("turret", (0.0, hip_y + 4.5, 0.0), [
            box((0.0, torso[1] / 2, 0.0), torso, {"top": TEAM, "side": STRIPE, "end": STRIPE}),
            # the chest plate, the shoulder pads and the beacon's mast
            wedge((0.0, torso[1] * 0.55, torso[2] / 2 + 2.0), (width * 0.7, torso[1] * 0.7, 4.0), TEAM),
            box((width * 0.62, torso[1] - 2.0, 0.0), (width * 0.3, 6.0, width * 0.55), TEAM),
            box((-width * 0.62, torso[1] - 2.0, 0.0), (width * 0.3, 6.0, width * 0.55), TEAM),
            box((-width * 0.25, torso[1] + 7.0, -torso[2] / 3), (1.6, 14.0, 1.6), DARK),
            box((-width * 0.25, torso[1] + 15.0, -torso[2] / 3), (4.0, 4.0, 4.0), TEAM)], [
            Piece("barrel", (width * 0.7, torso[1] * 0.55, 2.0), [box((0.0, 0.0, 11.0), (5.0, 5.0, 26.0), DARK)],
                  [Piece("flare", (0.0, 0.0, 24.0))]),
            Piece("nano", (-width * 0.7, torso[1] * 0.5, 4.0), [box((0.0, 0.0, 4.0), (4.0, 4.0, 10.0), DARK)])])])


def factory(size):
    half = size / 2
    wall = {"side": STRIPE, "end": STRIPE, "top": TEAM}
    return Piece("base", shapes=[box((0.0, 2.0, 0.0), (size, 4.0, size), {"top": DARK}),
                                 box((-half + 4.0, 14.0, 0.0), (8.0, 24.0, size), wall),
                                 box((half - 4.0, 14.0, 0.0), (8.0, 24.0, size), wall),
                                 box((0.0, 28.0, -half / 2), (size, 4.0, half), {"top": TEAM})],
                 children=[Piece("door_left", (-half + 8.0, 4.0, half - 2.0), [box((half / 2 - 4.0, 10.0, 0.0), (half - 8.0, 20.0, 3.0))]),
                           Piece("door_right", (half - 8.0, 4.0, half - 2.0), [box((-half / 2 + 4.0, 10.0, 0.0), (half - 8.0, 20.0, 3.0))]),
                           Piece("pad", (0.0, 4.0, 0.0), [box((0.0, 0.5, 0.0), (size * 0.5, 1.0, size * 0.5), {"top": TEAM})]),
                           Piece("nano", (0.0, 26.0, 0.0), [box((0.0, -2.0, 0.0), (4.0, 4.0, 4.0), DARK)])])


def extractor(size):
    return Piece("base", shapes=[box((0.0, 3.0, 0.0), (size, 6.0, size), {"side": STRIPE, "end": STRIPE})], children=[
        Piece("drill", (0.0, 6.0, 0.0), [box((0.0, 6.0, 0.0), (size * 0.3, 12.0, size * 0.3), DARK),
                                         box((0.0, 10.0, 0.0), (size * 0.8, 3.0, 3.0), {"top": TEAM, "side": DARK})])])


def energy(size):
    return Piece("base", shapes=[box((0.0, 4.0, 0.0), (size * 0.5, 8.0, size * 0.5), {"side": STRIPE, "end": STRIPE})],
                 children=[
        Piece("panel", (0.0, 8.0, 0.0), [box((0.0, 1.0, 0.0), (size, 2.0, size * 0.8),
                                             {"top": DARK, "side": TEAM, "end": TEAM})])])


def rotor(name, at, span):
    """Two crossed blades about a hub, turning about the piece's origin."""
    return Piece(name, at, [box((0.0, 1.0, 0.0), (3.0, 2.0, 3.0), DARK),
                            box((0.0, 1.5, 0.0), (span, 0.8, 2.4), {"top": TEAM, "bottom": DARK}),
                            box((0.0, 1.5, 0.0), (2.4, 0.8, span), DARK)])


def gunship(length, width):
    """A narrow hull with a sloped nose, stub wings, a tail boom and fin, a rotor
    on top and a chin turret under the nose whose barrel points forwards."""
    body_y = 8.0
    return Piece("base", shapes=[
        box((0.0, body_y, 0.0), (width, 6.0, length), {"side": STRIPE, "bottom": DARK}),
        wedge((0.0, body_y, length / 2 + 3.0), (width, 6.0, 6.0), {"bottom": DARK}),
        box((0.0, body_y + 1.0, -length / 2 - 6.0), (3.0, 3.0, 12.0), DARK),
        box((0.0, body_y + 4.0, -length / 2 - 10.0), (1.5, 6.0, 4.0), TEAM),
        box((0.0, body_y, -1.0), (width * 2.8, 1.5, 6.0), {"top": TEAM, "bottom": DARK})], children=[
        rotor("rotor", (0.0, body_y + 3.0, 0.0), length * 1.5),
        Piece("turret", (0.0, body_y - 6.0, length / 2 - 2.0), [box((0.0, 1.5, 0.0), (5.0, 3.0, 5.0), {"top": TEAM})], [
            Piece("barrel", (0.0, 1.5, 1.5), [box((0.0, 0.0, 4.0), (1.6, 1.6, 8.0), DARK)],
                  [Piece("flare", (0.0, 0.0, 8.0))])])])


def transport(length, width):
    """A long hull with a sloped cockpit, a rotor at either end on its pylon and
    the hook under the belly."""
    body_y = 10.0
    half = length / 2
    return Piece("base", shapes=[
        box((0.0, body_y, 0.0), (width, 10.0, length), {"side": STRIPE, "bottom": DARK, "top": TEAM}),
        wedge((0.0, body_y, half + 3.0), (width, 10.0, 6.0), {"bottom": DARK}),
        box((0.0, body_y + 6.5, half - 6.0), (4.0, 3.0, 4.0), DARK),
        box((0.0, body_y + 7.5, -half + 6.0), (4.0, 5.0, 4.0), DARK)], children=[
        rotor("rotor_front", (0.0, body_y + 8.0, half - 6.0), length * 0.9),
        rotor("rotor_back", (0.0, body_y + 10.0, -half + 6.0), length * 0.9),
        Piece("link", (0.0, body_y - 6.0, 0.0))])


def circle(n, half):
    """The n corners (cos, sin) of a regular polygon (n 6 or 8), turned by half a step when
    `half`: square roots and products only, the same bits on every machine."""
    if n == 6:
        step, half_step = (0.5, math.sqrt(3.0) / 2.0), (math.sqrt(3.0) / 2.0, 0.5)
    elif n == 8:
        step = (math.sqrt(0.5), math.sqrt(0.5))
        half_step = (math.sqrt((1.0 + math.sqrt(0.5)) / 2.0), math.sqrt((1.0 - math.sqrt(0.5)) / 2.0))
    else:
        raise ValueError("a lump has 6 or 8 columns")
    c, s = half_step if half else (1.0, 0.0)
    corners = []
    for _ in range(n):
        corners.append((c, s))
        c, s = c * step[0] - s * step[1], c * step[1] + s * step[0]
    return corners


def lump(centre, radii, seed, skin, bands=4, around=8):
    """A closed, knobbly rock: a sphere of `bands` rings and `around` columns whose
    corners the seed pushes in and out, flat faces that catch the light."""
    rng = random.Random(seed)
    cx, cy, cz = centre
    rings = []
    for b in range(1, bands):
        polar = b / bands
        # the rings' heights and widths of a sphere, from additions and square roots only
        y = 1.0 - 2.0 * polar
        w = math.sqrt(max(0.0, 1.0 - y * y))
        ring = []
        for cs, sn in circle(around, b % 2 == 1):
            k = 0.75 + 0.45 * rng.random()
            ring.append((cx + radii[0] * w * k * cs, cy + radii[1] * y * (0.9 + 0.2 * rng.random()),
                         cz + radii[2] * w * k * sn))
        rings.append(ring)
    top = (cx + radii[0] * 0.15 * (rng.random() - 0.5), cy + radii[1], cz)
    # the flat underside sits on the ground
    bottom = (cx, cy - radii[1], cz)

    def normal_of(a, b, c):
        u = [b[i] - a[i] for i in range(3)]
        v = [c[i] - a[i] for i in range(3)]
        n = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
        length = math.sqrt(sum(x * x for x in n)) or 1.0
        return tuple(x / length for x in n)

    def shape(piece):
        def tri(a, b, c):
            piece.add_triangle([a, b, c], normal_of(a, b, c), skin)
        n = around
        for a in range(n):
            tri(top, rings[0][(a + 1) % n], rings[0][a])
            tri(bottom, rings[-1][a], rings[-1][(a + 1) % n])
        for r in range(len(rings) - 1):
            up, down = rings[r], rings[r + 1]
            for a in range(n):
                tri(up[a], up[(a + 1) % n], down[a])
                tri(up[(a + 1) % n], down[(a + 1) % n], down[a])
    return shape


def rock(seed, radii):
    # sunk a little, as a boulder lies in the ground
    return Piece("base", shapes=[lump((0.0, radii[1] * 0.75, 0.0), radii, seed, ROCK)])


def tree(height, width, seed):
    """A conifer: a trunk of bark and three tiers of foliage narrowing to the tip."""
    trunk = box((0.0, height * 0.2, 0.0), (width * 0.16, height * 0.4, width * 0.16), BARK)
    tiers = []
    for i, (at, scale) in enumerate(((0.3, 1.0), (0.52, 0.74), (0.72, 0.48))):
        tiers.append(lump((0.0, height * (at + 0.1), 0.0), (width * 0.5 * scale, height * 0.16, width * 0.5 * scale),
                          seed + i, LEAVES if i else SHADED_LEAVES, bands=3, around=8))
    return Piece("base", shapes=[trunk] + tiers)


def bush(width, height, seed):
    return Piece("base", shapes=[lump((0.0, height * 0.45, 0.0), (width * 0.5, height * 0.5, width * 0.42), seed,
                                      LEAVES, bands=3, around=6),
                                 lump((width * 0.2, height * 0.3, width * 0.15), (width * 0.3, height * 0.3, width * 0.3),
                                      seed + 1, SHADED_LEAVES, bands=3, around=6)])


def stump(height, width):
    """What a tree leaves when it burns: a charred trunk."""
    return Piece("base", shapes=[box((0.0, height * 0.12, 0.0), (width * 0.18, height * 0.24, width * 0.18), CHARRED),
                                 wedge((0.0, height * 0.27, 0.0), (width * 0.18, height * 0.06, width * 0.18), CHARRED)])


def slab(name, size, tilt, skin):
    return Piece(name, shapes=[box((0.0, size[1] / 2, 0.0), size, skin),
                               wedge((0.0, size[1] + tilt / 2, 0.0), (size[0] * 0.8, tilt, size[2] * 0.8), skin)])


MODELS = {
    # Verdant: angular hulls with sloped fronts.
    "verdant_commander": (commander(28.0), 30.0, 56.0),
    "verdant_factory": (factory(64.0), 46.0, 30.0),
    "verdant_extractor": (extractor(22.0), 16.0, 18.0),
    "verdant_energy": (energy(30.0), 22.0, 10.0),
    "verdant_raider": (gun_unit((12.0, 6.0, 18.0), (8.0, 5.0, 8.0), 2.0, (0.0, 6.0, -2.0), 12.0, front=6.0), 13.0, 11.0),
    "verdant_tank": (gun_unit((20.0, 9.0, 26.0), (14.0, 7.0, 14.0), 3.0, (0.0, 9.0, -2.0), 18.0, front=6.0), 19.0, 16.0),
    "verdant_rocket": (gun_unit((18.0, 8.0, 22.0), (12.0, 8.0, 12.0), 6.0, (0.0, 8.0, -4.0), 10.0), 16.0, 16.0),
    "verdant_gunship": (gunship(22.0, 8.0), 20.0, 14.0),
    "verdant_transport": (transport(34.0, 12.0), 24.0, 22.0),
    # Crimson: boxier and lower.
    "crimson_commander": (commander(30.0), 32.0, 56.0),
    "crimson_factory": (factory(64.0), 46.0, 30.0),
    "crimson_extractor": (extractor(24.0), 17.0, 18.0),
    "crimson_energy": (energy(30.0), 22.0, 10.0),
    "crimson_raider": (gun_unit((13.0, 5.0, 17.0), (9.0, 4.0, 9.0), 2.0, (0.0, 5.0, -1.0), 11.0), 12.0, 9.0),
    "crimson_tank": (gun_unit((22.0, 8.0, 24.0), (15.0, 6.0, 15.0), 3.5, (0.0, 8.0, -1.0), 17.0), 19.0, 14.0),
    "crimson_rocket": (gun_unit((18.0, 7.0, 24.0), (13.0, 7.0, 11.0), 6.0, (0.0, 7.0, -5.0), 9.0), 17.0, 14.0),
    "crimson_gunship": (gunship(20.0, 10.0), 20.0, 14.0),
    "crimson_transport": (transport(32.0, 14.0), 24.0, 22.0),
    # Features: what a destroyed unit leaves, and the map's rocks.
    "wreck_small": (slab("base", (14.0, 4.0, 18.0), 3.0, {"top": WRECK, "side": SCORCHED, "end": SCORCHED}), 12.0, 7.0),
    "wreck_large": (slab("base", (22.0, 5.0, 26.0), 4.0, {"top": WRECK, "side": SCORCHED, "end": SCORCHED}), 18.0, 9.0),
    "rock1": (rock(5, (11.0, 9.0, 9.0)), 16.0, 18.0),
    "rock2": (rock(9, (18.0, 13.0, 15.0)), 24.0, 24.0),
    # The map's plants.
    "tree_pine": (tree(46.0, 22.0, 41), 14.0, 46.0),
    "tree_fir": (tree(34.0, 18.0, 47), 11.0, 34.0),
    "bush_small": (bush(14.0, 8.0, 53), 8.0, 8.0),
    "tree_stump": (stump(46.0, 22.0), 5.0, 14.0),
    "missile": (Piece("base", shapes=[box((0.0, 0.0, 0.0), (2.0, 2.0, 8.0), METAL)]), 4.0, 2.0),
}


# ---- textures ---------------------------------------------------------------

TEXTURE_SIZE = 128


def clamp01(x):
    return 0.0 if x < 0.0 else 1.0 if x > 1.0 else x


class Noise:
    """Value noise on a small wrapping lattice, smoothly interpolated."""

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
        return top + (c + (d - c) * sx - top) * sy


def scaled(colour, k):
    return tuple(clamp01(c * k) for c in colour)


def edge_distance(lu, lv):
    return min(lu, 1.0 - lu, lv, 1.0 - lv)


def plating(base, noise, lu, lv):
    """Panels with seams, a bevelled rim and rivets; the highlight's strength too."""
    shade = 0.88 + 0.24 * noise(lu, lv)
    spec = 0.5
    if abs(lu - 0.5) < 0.02 or abs(lv - 0.5) < 0.02:
        shade, spec = shade * 0.6, 0.15
    rim = edge_distance(lu, lv)
    if 0.1 < rim < 0.14:
        shade *= 0.72
    elif rim <= 0.1:
        shade *= 1.08
    for cu in (0.22, 0.78):
        for cv in (0.22, 0.78):
            du, dv = lu - cu, lv - cv
            if du * du + dv * dv < 0.03 * 0.03:
                shade, spec = shade * 1.3, 0.8
    return scaled(base, shade), spec


class SideSkin:
    """A side's pair: plating in its own tint, a team-colour panel, plating with a
    team-colour band, dark machinery."""

    def __init__(self, seed, plate, dark):
        self.plate, self.dark = plate, dark
        self.coarse, self.fine = Noise(seed, 6), Noise(seed + 1, 23)

    def noise(self, u, v):
        return 0.6 * self.coarse(u, v) + 0.4 * self.fine(u, v)

    def texel(self, region, lu, lv):
        """((r, g, b, team), highlight) of a region at its own (lu, lv)."""
        if region == PLATE:
            rgb, spec = plating(self.plate, self.noise, lu, lv)
            return rgb + (0.0,), spec
        if region == TEAM:
            rim = edge_distance(lu, lv)
            if rim < 0.14:
                return scaled(self.plate, 0.55 if rim > 0.1 else 0.9) + (0.0,), 0.3
            # fine diagonal lines let a little of the metal through
            line = ((lu + lv) * 10.0) % 1.0 < 0.12
            return (0.9, 0.9, 0.9, 0.8 if line else 1.0), 0.7
        if region == STRIPE:
            rgb, spec = plating(self.plate, self.noise, lu, lv)
            if 0.56 <= lu <= 0.78:
                return (0.9, 0.9, 0.9, 1.0), 0.7
            if 0.53 <= lu <= 0.81:
                return scaled(self.plate, 0.5) + (0.0,), 0.2
            return rgb + (0.0,), spec
        # machinery: ribs across v over a rough dark surface
        rib = (lv * 9.0) % 1.0 < 0.35
        shade = (0.75 if rib else 1.05) * (0.85 + 0.3 * self.noise(lu + 0.37, lv))
        return scaled(self.dark, shade) + (0.0,), 0.25 if rib else 0.4


class FeatureSkin:
    """The features' pair: rock, a wreck's burnt and rusted top, scorched plating,
    bare metal. No team colour anywhere."""

    def __init__(self, seed):
        self.coarse, self.fine, self.grain = Noise(seed, 5), Noise(seed + 1, 13), Noise(seed + 2, 41)

    def texel(self, region, lu, lv):
        n = 0.5 * self.coarse(lu, lv) + 0.3 * self.fine(lu, lv) + 0.2 * self.grain(lu, lv)
        if region == ROCK:
            return scaled((0.47, 0.44, 0.39), 0.65 + 0.6 * n) + (0.0,), 0.06
        if region == WRECK:
            if n > 0.6:
                return scaled((0.42, 0.24, 0.12), 0.8 + 0.4 * n) + (0.0,), 0.1
            return scaled((0.2, 0.19, 0.18), 0.7 + 0.6 * n) + (0.0,), 0.15
        if region == SCORCHED:
            rgb, spec = plating((0.3, 0.28, 0.26), lambda u, v: n, lu, lv)
            return rgb + (0.0,), spec * 0.4
        return scaled((0.72, 0.72, 0.74), 0.9 + 0.2 * n) + (0.0,), 0.8


class FloraSkin:
    """The plants' pair: bark, sunlit needles, shaded needles, charred wood. No team colour."""

    def __init__(self, seed):
        self.coarse, self.fine = Noise(seed, 7), Noise(seed + 1, 29)

    def texel(self, region, lu, lv):
        n = 0.55 * self.coarse(lu, lv) + 0.45 * self.fine(lu, lv)
        if region == BARK:
            # furrows along the trunk
            furrow = (lu * 7.0) % 1.0 < 0.3
            return scaled((0.36, 0.26, 0.17), (0.7 if furrow else 1.0) * (0.8 + 0.4 * n)) + (0.0,), 0.05
        if region == LEAVES:
            return scaled((0.2, 0.42, 0.16), 0.7 + 0.6 * n) + (0.0,), 0.12
        if region == SHADED_LEAVES:
            return scaled((0.13, 0.3, 0.12), 0.7 + 0.6 * n) + (0.0,), 0.08
        return scaled((0.12, 0.1, 0.09), 0.8 + 0.4 * n) + (0.0,), 0.05


def render_texture(skin):
    """The pair's two images as rows (top first) of (r, g, b, a) in [0, 1]."""
    size = TEXTURE_SIZE
    colour, shading = [], []
    for y in range(size):
        v = (y + 0.5) / size
        row, extra = [], []
        for x in range(size):
            u = (x + 0.5) / size
            region = (int(u * 2.0), int(v * 2.0))
            rgba, spec = skin.texel(region, u * 2.0 - region[0], v * 2.0 - region[1])
            row.append(rgba)
            extra.append((0.0, spec, 0.0, 1.0))
        colour.append(row)
        shading.append(extra)
    return colour, shading


def byte(x):
    return int(clamp01(x) * 255.0 + 0.5)


def write_tga(path, rows):
    h, w = len(rows), len(rows[0])
    # image type 2 (true colour), 32 bits, origin at the top left (descriptor bit 5), 8 alpha bits
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, w, h, 32, 0x28)
    data = bytearray(header)
    for row in rows:
        for r, g, b, a in row:
            data += bytes((byte(b), byte(g), byte(r), byte(a)))
    with open(path, "wb") as f:
        f.write(data)


def write_png(path, rows):
    """An RGBA PNG whose image data is stored, not compressed: the same bytes
    whatever the compression library's version."""
    h, w = len(rows), len(rows[0])
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for pixel in row:
            raw += bytes(byte(c) for c in pixel)
    stream = bytearray(b"\x78\x01")
    for at in range(0, len(raw), 65535):
        block = raw[at:at + 65535]
        last = 1 if at + 65535 >= len(raw) else 0
        stream += struct.pack("<BHH", last, len(block), len(block) ^ 0xFFFF) + block
    stream += struct.pack(">I", zlib.adler32(bytes(raw)))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
           chunk(b"IDAT", bytes(stream)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


# ---- unit pictures ----------------------------------------------------------

PICTURE_SIZE = 64
# drawn at twice the size, then every 2 x 2 block averaged
PICTURE_SAMPLES = 2


def normalised(v):
    length = math.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])
    return (v[0] / length, v[1] / length, v[2] / length)


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


# Seen from the front (+z), a little from the right and from above; lit from the upper left.
VIEW_FROM = normalised((0.55, 0.7, 1.0))
VIEW_RIGHT = normalised(cross((0.0, 1.0, 0.0), VIEW_FROM))
VIEW_UP = cross(VIEW_FROM, VIEW_RIGHT)
LIGHT = normalised((-0.4, 1.0, 0.6))


def model_triangles(root):
    """(three positions, normal, three texture coordinates) of every triangle, in model space."""
    found = []

    def walk(piece, origin):
        at = tuple(o + d for o, d in zip(origin, piece.offset))
        for i in range(0, len(piece.indices), 3):
            corners = [piece.vertices[j] for j in piece.indices[i:i + 3]]
            found.append(([tuple(a + p for a, p in zip(at, c[0])) for c in corners], corners[0][1],
                          [c[2] for c in corners]))
        for child in piece.children:
            walk(child, at)
    walk(root, (0.0, 0.0, 0.0))
    return found


def render_picture(root, texture, team):
    """The model drawn with its texture, the team colour where the texture says,
    over a backdrop: rows (top first) of opaque (r, g, b, a)."""
    size = PICTURE_SIZE * PICTURE_SAMPLES
    triangles = model_triangles(root)
    projected = [[(dot(p, VIEW_RIGHT), dot(p, VIEW_UP), dot(p, VIEW_FROM)) for p in corners]
                 for corners, _, _ in triangles]
    xs = [p[0] for t in projected for p in t]
    ys = [p[1] for t in projected for p in t]
    scale = size * 0.86 / max(max(xs) - min(xs), max(ys) - min(ys))
    mid_x, mid_y = (max(xs) + min(xs)) / 2, (max(ys) + min(ys)) / 2

    def to_screen(p):
        return (size / 2 + (p[0] - mid_x) * scale, size / 2 - (p[1] - mid_y) * scale, p[2])

    depth = [[None] * size for _ in range(size)]
    image = [[None] * size for _ in range(size)]
    tex_size = len(texture)
    for (_, normal, uvs), corners in zip(triangles, projected):
        a, b, c = (to_screen(p) for p in corners)
        area = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])
        if area == 0.0:
            continue
        light = 0.42 + 0.68 * max(0.0, dot(normal, LIGHT))
        x0, x1 = max(0, int(min(a[0], b[0], c[0]))), min(size - 1, int(max(a[0], b[0], c[0])) + 1)
        y0, y1 = max(0, int(min(a[1], b[1], c[1]))), min(size - 1, int(max(a[1], b[1], c[1])) + 1)
        for y in range(y0, y1 + 1):
            py = y + 0.5
            for x in range(x0, x1 + 1):
                px = x + 0.5
                wa = ((b[0] - px) * (c[1] - py) - (b[1] - py) * (c[0] - px)) / area
                wb = ((c[0] - px) * (a[1] - py) - (c[1] - py) * (a[0] - px)) / area
                wc = 1.0 - wa - wb
                if wa < 0.0 or wb < 0.0 or wc < 0.0:
                    continue
                z = wa * a[2] + wb * b[2] + wc * c[2]
                if depth[y][x] is not None and depth[y][x] >= z:
                    continue
                depth[y][x] = z
                u = wa * uvs[0][0] + wb * uvs[1][0] + wc * uvs[2][0]
                v = wa * uvs[0][1] + wb * uvs[1][1] + wc * uvs[2][1]
                r, g, bl, t = texture[min(tex_size - 1, int(v * tex_size))][min(tex_size - 1, int(u * tex_size))]
                image[y][x] = tuple(clamp01((k + (tc - k) * t) * light) for k, tc in zip((r, g, bl), team))
    rows = []
    n = PICTURE_SAMPLES
    for y in range(PICTURE_SIZE):
        row = []
        for x in range(PICTURE_SIZE):
            total = [0.0, 0.0, 0.0]
            for sy in range(n):
                for sx in range(n):
                    yy, xx = y * n + sy, x * n + sx
                    # the backdrop: slate, lighter towards the bottom, brighter than the machinery
                    k = 0.3 + 0.14 * yy / size
                    c = image[yy][xx] or (k, k * 1.06, k * 1.18)
                    total = [t + ci for t, ci in zip(total, c)]
            row.append(tuple(t / (n * n) for t in total) + (1.0,))
        rows.append(row)
    return rows


# A side's pair of textures and what its pictures show as the team colour:
# the colours the engine gives the first two teams, Verdant's and Crimson's in the demo match.
SIDES = {
    "verdant": (SideSkin(11, (0.5, 0.54, 0.46), (0.16, 0.18, 0.17)), (90 / 255, 90 / 255, 1.0)),
    "crimson": (SideSkin(23, (0.56, 0.5, 0.45), (0.19, 0.16, 0.15)), (200 / 255, 0.0, 0.0)),
}
FEATURES = "features"
FLORA = "flora"


def textures_of(name):
    prefix = name.split("_")[0]
    owner = prefix if prefix in SIDES else FLORA if prefix in ("tree", "bush") else FEATURES
    return (owner + "_tex1.tga", owner + "_tex2.tga")


def write_piece_table(path):
    lines = ["-- Written by scripts/make-demo-models.py: each model's piece numbers by name.", "return {"]
    for name, (root, _, _) in sorted(MODELS.items()):
        numbers = ", ".join("%s = %d" % (p.name, i + 1) for i, p in enumerate(root.walk()))
        lines.append("\t%s = {%s}," % (name, numbers))
    lines.append("}")
    with open(path, "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def main(argv):
    if len(argv) != 2:
        raise SystemExit("usage: make-demo-models.py OUTPUT_DIR")
    out = os.path.join(argv[1], "objects3d")
    os.makedirs(out, exist_ok=True)
    for name, (root, radius, height) in sorted(MODELS.items()):
        write_model(os.path.join(out, name + ".q3o"), root, radius, height, textures_of(name))

    texture_dir = os.path.join(argv[1], "unittextures")
    os.makedirs(texture_dir, exist_ok=True)
    skins = {side: skin for side, (skin, _) in SIDES.items()}
    skins[FEATURES] = FeatureSkin(37)
    skins[FLORA] = FloraSkin(61)
    colours = {}
    for owner, skin in sorted(skins.items()):
        colours[owner], shading = render_texture(skin)
        write_tga(os.path.join(texture_dir, owner + "_tex1.tga"), colours[owner])
        write_tga(os.path.join(texture_dir, owner + "_tex2.tga"), shading)

    # every unit is named after its model
    pictures = os.path.join(argv[1], "unitpics")
    os.makedirs(pictures, exist_ok=True)
    for name, (root, _, _) in sorted(MODELS.items()):
        side = name.split("_")[0]
        if side in SIDES:
            write_png(os.path.join(pictures, name + ".png"), render_picture(root, colours[side], SIDES[side][1]))
    configs = os.path.join(argv[1], "LuaRules", "Configs")
    os.makedirs(configs, exist_ok=True)
    write_piece_table(os.path.join(configs, "model_pieces.lua"))


if __name__ == "__main__":
    main(sys.argv)
