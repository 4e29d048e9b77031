#!/usr/bin/env bash
# Seeds of the quad-tree layer program: the default constants on a flat 32 x 32 map
# with one tank, single-square nodes on hills with water, structures and a yard for
# two move definitions, and extreme bins and limits on a 96 x 48 map (roots reaching
# past the edge).
# The request program: a unit trip round a structure followed by frames, immediate and
# unsynced requests with queries and deletions, and non-finite inputs with a terrain
# change across the map.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
mkdir -p "$1/qtpfs_layer_fuzz"
s="$1/qtpfs_layer_fuzz"
python3 - "$s" <<'PY'
import sys
out = sys.argv[1]
def seed(name, consts, size, heights, structures, yards, defs, building, searches):
    b = bytes(consts) + bytes(size) + bytes(heights)
    b += bytes([len(structures)]) + b''.join(bytes(r) for r in structures)
    b += bytes([len(yards)]) + b''.join(bytes(r) for r in yards)
    b += bytes(defs) + bytes(building) + bytes([len(searches) - 1]) + b''.join(bytes(q) for q in searches)
    open(out + '/' + name, 'wb').write(b)
# constants: min sizes and depth (value + 2), bins / 3, min and max speed, search limits
seed('flat', [10, 10, 18, 10, 64, 60, 40, 0], [1, 1], [80] * 16, [], [], [0, 0],
     [10, 10, 4, 4], [[0, 1, 1, 30, 30, 8]])
seed('hills', [3, 3, 12, 4, 70, 70, 20, 16], [3, 3], [20, 90, 140, 60, 250, 70, 10, 80] * 2,
     [[5, 5, 6, 4], [30, 20, 10, 3]], [[40, 40, 8, 6]], [2, 1, 5], [20, 20, 3, 3],
     [[0, 2, 2, 60, 60, 40], [1, 62, 2, 3, 60, 72], [0, 45, 45, 10, 10, 3]])
seed('extremes', [0, 1, 19, 127, 0, 255, 255, 127], [5, 2], [0, 255] * 8,
     [[90, 40, 11, 11]], [[0, 0, 9, 9], [80, 30, 9, 9]], [6, 1, 7], [94, 46, 7, 7],
     [[0, 0, 0, 95, 47, 200], [1, 95, 0, 0, 47, 64], [0, 10, 10, 90, 40, 255]])
PY
mkdir -p "$1/qtpfs_request_fuzz"
python3 - "$1/qtpfs_request_fuzz" <<'PY'
import sys, struct
out = sys.argv[1]
def coord(v):  # a 16-bit fraction of the map, below the special kinds
    return bytes([0, v & 0xFF, (v >> 8) & 0xFF])
def request(kind, md, sx, sz, gx, gz, r=8000):
    return bytes([0]) + coord(sx) + coord(0) + coord(sz) + coord(gx) + coord(0) + coord(gz) + coord(r) + bytes([kind, md])
def frames(n):
    return bytes([5, n])
def query(i, x, z, synced=1):
    return bytes([1, 0, i]) + coord(x) + coord(z) + bytes([synced])
def delete(i, force):
    return bytes([2, 0, i, force])
walk = bytes([0, 1, 20, 0, 12, 12]) + request(0, 0, 2000, 2000, 60000, 60000) + frames(3) + query(0, 2000, 2000) \
    + frames(10) + query(0, 8000, 8000) + delete(0, 0) + frames(19)
open(out + '/walk', 'wb').write(walk)
kinds = bytes([1, 0]) + request(1, 0, 1000, 50000, 50000, 1000) + request(2, 1, 3000, 3000, 40000, 40000) \
    + query(0, 1000, 50000) + query(1, 3000, 3000, 0) + delete(1, 1) + delete(0, 0) + frames(16)
open(out + '/kinds', 'wb').write(kinds)
odd = bytes([0, 0]) + bytes([0, 200]) + coord(100) + bytes([201]) + coord(100) + coord(100) + coord(100) \
    + bytes([202]) + bytes([0, 0]) + bytes([3]) + struct.pack('<II', 5, 7) + bytes([1]) + struct.pack('<I', 0xFFFFFFFF) \
    + bytes([0, 0, 9]) + frames(5) + bytes([1, 255]) + struct.pack('<I', 0x7FFFFF) + coord(1) + coord(1) + bytes([1])
open(out + '/odd', 'wb').write(odd)
PY
# The saved-state program: states the finder saved on the program's own world.
mkdir -p "$1/qtpfs_save_fuzz"
"$2/qtpfs_save_fuzz_seeds" "$1/qtpfs_save_fuzz"
