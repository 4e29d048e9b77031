#!/usr/bin/env bash
# Seeds of the archive reader fuzz programs: one small well-formed archive per format
# and compression method, so the mutations start past the headers.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
# The seed directories are made here: the smoke run may not have made them (a
# program left out of a build, or this script run by hand).
mkdir -p "$1/archive_pool_fuzz" "$1/archive_sevenzip_fuzz" "$1/archive_zip_fuzz"
seeds="$1"
src="$(mktemp -d)"
trap 'rm -rf "$src"' EXIT
mkdir -p "$src/sub"
printf 'return { name = "seed", version = 1 }\n' >"$src/modinfo.lua"
for i in 1 2 3 4 5 6 7 8; do printf 'line %d of a repeating text\n' "$i"; done >"$src/sub/text.txt"
(cd "$src" && zip -q -0 "$seeds/archive_zip_fuzz/stored.zip" modinfo.lua sub/text.txt &&
	zip -q -9 "$seeds/archive_zip_fuzz/deflated.zip" modinfo.lua sub/text.txt &&
	zip -q -9 -fz "$seeds/archive_zip_fuzz/zip64.zip" modinfo.lua sub/text.txt)
for m in copy lzma lzma2; do
	(cd "$src" && 7zz a -bd -bso0 -bsp0 "-m0=$m" "$seeds/archive_sevenzip_fuzz/$m.7z" modinfo.lua sub/text.txt)
done
# a pool descriptor: name length, name, md5, crc32 and size (big-endian) per file
s="$seeds/archive_pool_fuzz"
{
	printf '\013modinfo.lua'
	head -c 16 /dev/zero
	printf '\000\000\000\001\000\000\000\045'
} >"$s/plain.qdp"
gzip -c "$s/plain.qdp" >"$s/packed.qdp"
