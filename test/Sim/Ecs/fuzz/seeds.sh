#!/usr/bin/env bash
# Seeds of the registry snapshot program: little-endian 32-bit words.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
# The seed directories are made here: the smoke run may not have made them (a
# program left out of a build, or this script run by hand).
mkdir -p "$1/registry_snapshot_fuzz"
s="$1/registry_snapshot_fuzz"
mkdir -p "$s"
words() { python3 -c 'import struct,sys; sys.stdout.buffer.write(b"".join(struct.pack("<I", int(w, 0)) for w in sys.argv[1:]))' "$@"; }
# empty registry
words 1 0xFFFFFFFF 0 0 0 0xFFFFFFFF >"$s/empty"
# three slots, slot 1 released, components in all three storages, system entity 2
words 4 0xFFF00001 0 0x1FFFFF 2 1 0 5 2 0 7 2 9 1 2 1 42 2 >"$s/three"
# a component naming a released entity with a later version
words 3 0xFFF00000 0x1FFFFF 1 1 0x500000 77 0 0 0xFFFFFFFF >"$s/revive"
