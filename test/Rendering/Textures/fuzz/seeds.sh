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
# atlas entry sets: kind, limits, levels, then batches of (count, (name, width, height)...)
a="$1/atlas_allocator_fuzz"
mkdir -p "$a"
for kind in 0 1 2 3 4 5; do
	printf "\\x$kind\x00\x08\x00\x08\x01\x04\x01\x14\x00\x14\x00\x02\x08\x00\x08\x00\x03\x08\x00\x08\x00\x04\x08\x00\x08\x00\x01" >"$a/shelves-$kind"
	printf "\\x$kind\x40\x00\x40\x00\x00\x02\x01\x64\x00\x0a\x00\x02\x00\x00\x05\x00" >"$a/too-wide-$kind"
done
# icon types tables: plain ones and ones with NaN, negative and huge values
i="$1/icon_types_fuzz"
mkdir -p "$i"
printf '%s' "return { a = {}, b = { bitmap = 'icons/b.png', radiusAdjust = true, u1 = 0.5 } }" >"$i/plain"
printf '%s' "return { tank = { bitmap = 'icons/a.png', size = 0/0, distance = -1e38, u0 = -5, v1 = 1e30 }, default = { bitmap = 'x.png' } }" >"$i/odd-values"
"$2/bitmap_fuzz_seeds" "$1"
