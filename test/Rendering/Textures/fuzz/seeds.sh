#!/usr/bin/env bash
# Seeds of the image reader programs: small files written by bitmap_fuzz_seeds.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
for ext in bmp jpg png tga; do
	mkdir -p "$1/bitmap_${ext}_fuzz"
done
mkdir -p "$1/dds_reader_fuzz"
"$2/bitmap_fuzz_seeds" "$1"
