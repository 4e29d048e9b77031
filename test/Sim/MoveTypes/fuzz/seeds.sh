#!/usr/bin/env bash
# Seeds of the move definition program: a list with the kinds of classes games
# write, and odd values.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
# The seed directories are made here: the smoke run may not have made them (a
# program left out of a build, or this script run by hand).
mkdir -p "$1/movedefs_fuzz"
cat >"$1/movedefs_fuzz/movedefs.lua" <<'LUA'
local hover = {name = "Hover3", footprintX = 3, maxSlope = 22, maxWaterDepth = 500, waterline = -12,
	speedModMults = {mobileBusyMult = 0, mobileIdleMult = 2}}
hover.speedModMults.self = hover
return {MoveDefs = {
	{name = "Tank2", footprintX = 2, maxWaterDepth = 22, crushStrength = 50,
		depthModParams = {minHeight = 40, maxHeight = 10, quadraticCoeff = -1, maxScale = 0}},
	hover,
	{name = "boat", speedModClass = 7, minWaterDepth = 5, subMarine = true, footprintZ = 100000},
	{name = "bot", footprintX = -3, height = -2147483648, speedModClass = -5},
	"stop",
}}
LUA
