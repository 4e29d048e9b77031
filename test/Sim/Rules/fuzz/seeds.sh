#!/usr/bin/env bash
# Seeds of the rules program: one text serves as rules file, side list and definitions root.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
# The seed directories are made here: the smoke run may not have made them (a
# program left out of a build, or this script run by hand).
mkdir -p "$1/sim_rules_fuzz"
s="$1/sim_rules_fuzz" root="$3"
cp "$root/cont/base/tarnelcontent/gamedata/modrules.lua" "$s/"
cat >"$s/game.lua" <<'LUA'
local opts = (Tarnel and Tarnel.GetModOptions) and Tarnel.GetModOptions() or {}
return {
	system = {pathFinderSystem = opts.pf or 1, quadFieldQuadSizeInElmos = 64, LuaAllocLimit = 512},
	sensors = {los = {losMipLevel = 2, airMipLevel = 30}},
	{name = "Blue", startUnit = "BlueBase"}, {name = "blue", startUnit = "x"}, {name = "Red"},
	ArmorDefs = {tanks = {"bulldog", "hawk"}, air = {"hawk"}, default = {"x"}},
}
LUA
printf 'Tank Ground  Fast\tAir  ship\n' >"$s/categories.txt"
