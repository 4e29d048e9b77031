#!/usr/bin/env bash
# Seeds of the Lua loader fuzz programs: stock test scripts as source, and the same
# scripts as chunks in this interpreter's own layout, which the stock compiler does not write.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
# The seed directories are made here: the smoke run may not have made them (a
# program left out of a build, or this script run by hand).
mkdir -p "$1/lua_parser_fuzz" "$1/lua_undump_fuzz"
seeds="$1" bin="$2" root="$3"
stock="$root/test/data/lua/stock"
cp "$stock/base.lua" "$stock/arith.lua" "$seeds/lua_parser_fuzz/"
printf 'return { name = "seed", version = 1 }\n' >"$seeds/lua_parser_fuzz/modinfo.lua"
for s in base arith; do
	(cd "$stock" && "$bin/lua_dump_seed" "$s.lua" "$seeds/lua_undump_fuzz/$s.out")
done
