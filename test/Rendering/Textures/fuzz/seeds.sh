#!/usr/bin/env bash
# Seeds of the image reader programs: small files written by bitmap_fuzz_seeds.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
for ext in bmp jpg png tga; do
	mkdir -p "$1/bitmap_${ext}_fuzz"
done
mkdir -p "$1/dds_reader_fuzz" "$1/named_texture_name_fuzz"
# texture names with every option letter
n="$1/named_texture_name_fuzz"
printf '%s' ':nc:bitmaps/a.png' >"$n/nearest"
printf '%s' ':r64,32t1,0.5,0.25:bitmaps/b.tga' >"$n/resize-tint"
printf '%s' ':abgilm:unitpics/c.dds' >"$n/letters"
printf '%s' '::plain.png' >"$n/empty-options"
printf '%s' ':r64' >"$n/unfinished"
"$2/bitmap_fuzz_seeds" "$1"
