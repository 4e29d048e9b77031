#!/usr/bin/env python3
"""Writes the demo game's models into OUTPUT_DIR/objects3d/ in the engine's own
model format (".q3o"): closed meshes of boxes and wedges with named pieces, a
turret and a barrel wherever a weapon aims, doors on the factories, a drill on
the extractors and a panel on the energy buildings; and the wrecks and rocks
that features show; and OUTPUT_DIR/LuaRules/Configs/model_pieces.lua, each
model's piece numbers by name as the engine numbers them (the piece tree in
pre-order, from 1), for the game's Lua unit scripts.

    make-demo-models.py OUTPUT_DIR

File layout (little-endian): a 52-byte header (16 bytes the reader skips,
radius, height, mid position, the root piece's offset, 4 unused bytes, the two
texture names' offsets), then one 52-byte record per piece (name offset, child
count and table offset, vertex count and array offset, 4 unused bytes,
primitive type, index count and table offset, 4 unused bytes, the offset from
the parent's origin), then names, vertex arrays (position, normal, texture
coordinates), index tables and child tables.
"""
import os
import struct
import sys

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

    def add_quad(self, corners, normal):
        base = len(self.vertices)
        uvs = [(0.0, 0.0), (1.0, 0.0), (1.0, 1.0), (0.0, 1.0)]
        for corner, uv in zip(corners, uvs):
            self.vertices.append((corner, normal, uv))
        self.indices += [base, base + 1, base + 2, base, base + 2, base + 3]

    def add_triangle(self, corners, normal):
        base = len(self.vertices)
        for corner, uv in zip(corners, [(0.0, 0.0), (1.0, 0.0), (0.5, 1.0)]):
            self.vertices.append((corner, normal, uv))
        self.indices += [base, base + 1, base + 2]

    def walk(self):
        yield self
        for child in self.children:
            yield from child.walk()


def box(centre, size):
    """A closed box: six faces, each with its own four vertices and outward normal."""
    cx, cy, cz = centre
    hx, hy, hz = size[0] / 2, size[1] / 2, size[2] / 2

    def shape(piece):
        x0, x1, y0, y1, z0, z1 = cx - hx, cx + hx, cy - hy, cy + hy, cz - hz, cz + hz
        piece.add_quad([(x1, y0, z0), (x1, y1, z0), (x1, y1, z1), (x1, y0, z1)], (1.0, 0.0, 0.0))
        piece.add_quad([(x0, y0, z1), (x0, y1, z1), (x0, y1, z0), (x0, y0, z0)], (-1.0, 0.0, 0.0))
        piece.add_quad([(x0, y1, z0), (x0, y1, z1), (x1, y1, z1), (x1, y1, z0)], (0.0, 1.0, 0.0))
        piece.add_quad([(x0, y0, z1), (x0, y0, z0), (x1, y0, z0), (x1, y0, z1)], (0.0, -1.0, 0.0))
        piece.add_quad([(x1, y0, z1), (x1, y1, z1), (x0, y1, z1), (x0, y0, z1)], (0.0, 0.0, 1.0))
        piece.add_quad([(x0, y0, z0), (x0, y1, z0), (x1, y1, z0), (x1, y0, z0)], (0.0, 0.0, -1.0))
    return shape


def wedge(centre, size):
    """A closed wedge falling towards +z: a hull's sloped front, or a rock's slab."""
    cx, cy, cz = centre
    hx, hy, hz = size[0] / 2, size[1] / 2, size[2] / 2

    def shape(piece):
        x0, x1, y0, y1, z0, z1 = cx - hx, cx + hx, cy - hy, cy + hy, cz - hz, cz + hz
        length = (size[1] ** 2 + size[2] ** 2) ** 0.5
        slope_normal = (0.0, size[2] / length, size[1] / length)
        piece.add_quad([(x1, y1, z0), (x0, y1, z0), (x0, y0, z1), (x1, y0, z1)], slope_normal)
        piece.add_quad([(x0, y0, z1), (x0, y0, z0), (x1, y0, z0), (x1, y0, z1)], (0.0, -1.0, 0.0))
        piece.add_quad([(x0, y0, z0), (x0, y1, z0), (x1, y1, z0), (x1, y0, z0)], (0.0, 0.0, -1.0))
        piece.add_triangle([(x1, y0, z0), (x1, y1, z0), (x1, y0, z1)], (1.0, 0.0, 0.0))
        piece.add_triangle([(x0, y0, z1), (x0, y1, z0), (x0, y0, z0)], (-1.0, 0.0, 0.0))
    return shape


def write_model(path, root, radius, height):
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
    with open(path, "wb") as f:
        f.write(out)


def gun_unit(hull, turret, barrel, turret_at, muzzle_length, front=None):
    """Hull, a turret that turns and a barrel that pitches and recoils; the barrel's
    origin is its pivot, its tip the muzzle."""
    shapes = [box((0.0, hull[1] / 2, 0.0), hull)]
    if front is not None:
        shapes.append(wedge((0.0, hull[1] / 2, hull[2] / 2 + front / 2), (hull[0], hull[1], front)))
    return Piece("base", shapes=shapes, children=[
        Piece("turret", turret_at, [box((0.0, turret[1] / 2, 0.0), turret)], [
            Piece("barrel", (0.0, turret[1] / 2, turret[2] / 3),
                  [box((0.0, 0.0, muzzle_length / 2), (barrel, barrel, muzzle_length))], [
                      Piece("flare", (0.0, 0.0, muzzle_length))])])])


def commander(width):
    return Piece("base", shapes=[box((0.0, 6.0, 0.0), (width, 12.0, width * 0.8))], children=[
        Piece("turret", (0.0, 12.0, 0.0), [box((0.0, 8.0, 0.0), (width * 0.9, 16.0, width * 0.7))], [
            Piece("barrel", (width * 0.55, 10.0, 2.0), [box((0.0, 0.0, 9.0), (4.0, 4.0, 18.0))],
                  [Piece("flare", (0.0, 0.0, 18.0))]),
            Piece("nano", (-width * 0.55, 10.0, 4.0), [box((0.0, 0.0, 3.0), (3.0, 3.0, 6.0))])])])


def factory(size):
    half = size / 2
    return Piece("base", shapes=[box((0.0, 2.0, 0.0), (size, 4.0, size)),
                                 box((-half + 4.0, 14.0, 0.0), (8.0, 24.0, size)),
                                 box((half - 4.0, 14.0, 0.0), (8.0, 24.0, size)),
                                 box((0.0, 28.0, -half / 2), (size, 4.0, half))],
                 children=[Piece("door_left", (-half + 8.0, 4.0, half - 2.0), [box((half / 2 - 4.0, 10.0, 0.0), (half - 8.0, 20.0, 3.0))]),
                           Piece("door_right", (half - 8.0, 4.0, half - 2.0), [box((-half / 2 + 4.0, 10.0, 0.0), (half - 8.0, 20.0, 3.0))]),
                           Piece("pad", (0.0, 4.0, 0.0), [box((0.0, 0.5, 0.0), (size * 0.5, 1.0, size * 0.5))]),
                           Piece("nano", (0.0, 26.0, 0.0), [box((0.0, -2.0, 0.0), (4.0, 4.0, 4.0))])])


def extractor(size):
    return Piece("base", shapes=[box((0.0, 3.0, 0.0), (size, 6.0, size))], children=[
        Piece("drill", (0.0, 6.0, 0.0), [box((0.0, 6.0, 0.0), (size * 0.3, 12.0, size * 0.3)),
                                         box((0.0, 10.0, 0.0), (size * 0.8, 3.0, 3.0))])])


def energy(size):
    return Piece("base", shapes=[box((0.0, 4.0, 0.0), (size * 0.5, 8.0, size * 0.5))], children=[
        Piece("panel", (0.0, 8.0, 0.0), [box((0.0, 1.0, 0.0), (size, 2.0, size * 0.8))])])


def slab(name, size, tilt):
    return Piece(name, shapes=[box((0.0, size[1] / 2, 0.0), size),
                               wedge((0.0, size[1] + tilt / 2, 0.0), (size[0] * 0.8, tilt, size[2] * 0.8))])


MODELS = {
    # Verdant: angular hulls with sloped fronts.
    "verdant_commander": (commander(18.0), 20.0, 36.0),
    "verdant_factory": (factory(64.0), 46.0, 30.0),
    "verdant_extractor": (extractor(22.0), 16.0, 18.0),
    "verdant_energy": (energy(30.0), 22.0, 10.0),
    "verdant_raider": (gun_unit((12.0, 6.0, 18.0), (8.0, 5.0, 8.0), 2.0, (0.0, 6.0, -2.0), 12.0, front=6.0), 13.0, 11.0),
    "verdant_tank": (gun_unit((20.0, 9.0, 26.0), (14.0, 7.0, 14.0), 3.0, (0.0, 9.0, -2.0), 18.0, front=6.0), 19.0, 16.0),
    "verdant_rocket": (gun_unit((18.0, 8.0, 22.0), (12.0, 8.0, 12.0), 6.0, (0.0, 8.0, -4.0), 10.0), 16.0, 16.0),
    # Crimson: boxier and lower.
    "crimson_commander": (commander(20.0), 22.0, 34.0),
    "crimson_factory": (factory(64.0), 46.0, 30.0),
    "crimson_extractor": (extractor(24.0), 17.0, 18.0),
    "crimson_energy": (energy(30.0), 22.0, 10.0),
    "crimson_raider": (gun_unit((13.0, 5.0, 17.0), (9.0, 4.0, 9.0), 2.0, (0.0, 5.0, -1.0), 11.0), 12.0, 9.0),
    "crimson_tank": (gun_unit((22.0, 8.0, 24.0), (15.0, 6.0, 15.0), 3.5, (0.0, 8.0, -1.0), 17.0), 19.0, 14.0),
    "crimson_rocket": (gun_unit((18.0, 7.0, 24.0), (13.0, 7.0, 11.0), 6.0, (0.0, 7.0, -5.0), 9.0), 17.0, 14.0),
    # Features: what a destroyed unit leaves, and the map's rocks.
    "wreck_small": (slab("base", (14.0, 4.0, 18.0), 3.0), 12.0, 7.0),
    "wreck_large": (slab("base", (22.0, 5.0, 26.0), 4.0), 18.0, 9.0),
    "rock1": (slab("base", (20.0, 10.0, 16.0), 8.0), 16.0, 18.0),
    "rock2": (slab("base", (34.0, 14.0, 28.0), 10.0), 24.0, 24.0),
    "missile": (Piece("base", shapes=[box((0.0, 0.0, 0.0), (2.0, 2.0, 8.0))]), 4.0, 2.0),
}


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
        write_model(os.path.join(out, name + ".q3o"), root, radius, height)
    configs = os.path.join(argv[1], "LuaRules", "Configs")
    os.makedirs(configs, exist_ok=True)
    write_piece_table(os.path.join(configs, "model_pieces.lua"))


if __name__ == "__main__":
    main(sys.argv)
