#!/usr/bin/env bash
# Seeds of the pathing cache file program: a valid entry for one path type on a 2x1
# block grid (selector 0x05), the same zipped (selector 0x45), and a hash mismatch.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
# The seed directories are made here: the smoke run may not have made them (a
# program left out of a build, or this script run by hand).
mkdir -p "$1/pathing_file_fuzz"
s="$1/pathing_file_fuzz"
python3 - "$s" <<'PY'
import io, struct, sys, zipfile
out = sys.argv[1]
body = struct.pack('<I', 0x2c9f01)
body += struct.pack('<hhhh', 7, 7, 23, 8)
body += struct.pack('<16f', *([1.5, float('inf')] * 8))
open(out + '/plain', 'wb').write(bytes([0x05]) + body)
open(out + '/wronghash', 'wb').write(bytes([0x85]) + body)
buf = io.BytesIO()
with zipfile.ZipFile(buf, 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('pathinfo', body)
open(out + '/zipped', 'wb').write(bytes([0x45]) + buf.getvalue())
PY
