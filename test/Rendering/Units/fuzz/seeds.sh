#!/usr/bin/env bash
# Seeds of the saved unit-drawer state fuzz program, written by its seed tool.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
mkdir -p "$1/unitdrawer_saved_fuzz"
"$2/unitdrawer_saved_seed" "$1/unitdrawer_saved_fuzz/full.package" "$1/unitdrawer_saved_fuzz/empty.package"
