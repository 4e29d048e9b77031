#!/usr/bin/env bash
# Seeds of the font face fuzz program: the test font whole, cut short, and
# with bytes flipped in its table directory and in its glyph data.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
out="$1/font_face_fuzz"
font=/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
mkdir -p "$out"
cp "$font" "$out/whole.ttf"
head -c 2048 "$font" >"$out/cut.ttf"
cp "$font" "$out/flipped.ttf"
printf '\xff\x00\xff\x00' | dd of="$out/flipped.ttf" bs=1 seek=20 conv=notrunc status=none
printf '\x7f\x80\x01\xfe' | dd of="$out/flipped.ttf" bs=1 seek=200000 conv=notrunc status=none
