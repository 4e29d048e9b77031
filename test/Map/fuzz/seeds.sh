#!/usr/bin/env bash
# Seeds of the map programs: a 128x128 map file with a grass header, two feature
# types and placements, and a tile section naming "t.qmt"; and a tile file of two tiles.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
# The seed directories are made here: the smoke run may not have made them (a
# program left out of a build, or this script run by hand).
mkdir -p "$1/qmf_map_file_fuzz" "$1/qmf_tile_file_fuzz"
python3 - "$1" <<'PY'
import struct, sys
seeds = sys.argv[1]
heights, cells, grass, indices = 129 * 129 * 2, 64 * 64, 32 * 32, 32 * 32 * 4
hm = 92 + grass
tiles = hm + heights + 2 * cells
section = struct.pack("<3i", 1, 2, 2) + b"t.qmt\0" + bytes(indices)
features = struct.pack("<2i", 2, 2) + b"tree\0rock\0" + struct.pack("<i5f", 1, 8, 0, 8, 4096, 0) * 2
minimap = bytes(64)
offsets = (hm, hm + heights, tiles, tiles + len(section) + len(features), hm + heights + cells, tiles + len(section), 1)
qmf = b"tarnel map file\0" + struct.pack("<7i2f7i", 1, 0, 128, 128, 8, 8, 32, 0.0, 200.0, *offsets)
qmf += struct.pack("<3i", 12, 1, 92) + bytes([1]) * grass + bytes(heights + 2 * cells) + section + features + minimap
qmt = b"tarnel tilefile\0" + struct.pack("<4i", 1, 2, 32, 1) + bytes([0x11]) * 1360
open(seeds + "/qmf_map_file_fuzz/small.qmf", "wb").write(qmf)
open(seeds + "/qmf_tile_file_fuzz/two.qmt", "wb").write(qmt)
PY
