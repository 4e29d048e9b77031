#!/usr/bin/env bash
# Seeds of the square-texture program: a small tile store with two Lua copies
# that the checks accept (levels 0 and 2) and one they refuse.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
mkdir -p "$1/terrain_squares_fuzz"
python3 - "$1" <<'PY'
import struct, sys
seeds = sys.argv[1]
requests = struct.pack("<6h", 0, 0, 1024, 1024, 0, 0) + struct.pack("<6h", 1, 1, 256, 256, 2, 2)
requests += struct.pack("<6h", 0, 0, 512, 512, 2, 2)
data = bytes([3]) + requests + bytes(range(256)) * 4
open(seeds + "/terrain_squares_fuzz/copies.bin", "wb").write(data)
PY
