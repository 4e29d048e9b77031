#!/usr/bin/env bash
# Seeds of the ground decal fuzz program: saved decal blocks as the engine writes them.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
mkdir -p "$1/ground_decals_load_fuzz"
s="$1/ground_decals_load_fuzz"
"$2/ground_decals_seed" "$s/full.package" "$s/dead.package" "$s/empty.package"
