#!/usr/bin/env bash
# Seeds of the move definition program: a list with the kinds of classes games
# write, and odd values; and of the ground collision program: operation lists.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
# The seed directories are made here: the smoke run may not have made them (a
# program left out of a build, or this script run by hand).
mkdir -p "$1/movedefs_fuzz" "$1/ground_collision_fuzz"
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

# Operation lists of the ground collision program (op byte, unit byte, then the
# operation's numbers) with ordinary numbers, NaN, infinities and huge values.
g="$1/ground_collision_fuzz"
f() { printf "$1" >"$g/$2"; }
# an impulse of (3, 1, 0), a frame, a goal at (400, 0, 400) of radius 8, a frame
f '\x00\x01\x00\x00\x40\x40\x00\x00\x80\x3f\x00\x00\x00\x00\x06\x00\x03\x05\x00\x00\xc8\x43\x00\x00\x00\x00\x00\x00\xc8\x43\x00\x00\x00\x41\x06\x00' impulse_goal.bin
# impulses of NaN, +inf and -inf; masses of NaN, 0 and the largest float
f '\x00\x02\x00\x00\xc0\x7f\x00\x00\x80\x7f\x00\x00\x80\xff\x01\x00\x00\x00\xc0\x7f\x01\x03\x00\x00\x00\x00\x01\x04\xff\xff\x7f\x7f\x06\x00' bad_impulses.bin
# a turn rate of NaN, a top speed of +inf, a skid multiple of the largest float, then goals
f '\x02\x00\x00\x00\xc0\x7f\x01\x02\x04\x00\x00\x80\x7f\x00\x02\x05\xff\xff\x7f\x7f\x07\x03\x00\x00\x00\xc8\x43\x00\x00\x00\x00\x00\x00\xc8\x43\x00\x00\x00\x41\x03\x04\x00\x00\x96\x43\x00\x00\x00\x00\x00\x00\x96\x43\x00\x00\xc0\x7f\x06\x00' bad_members.bin
# a player takes unit 6 and holds forward, back and left; weapon turns towards (300, 0, 300) and NaN
f '\x05\x06\x87\x06\x00\x04\x00\x00\x00\x96\x43\x00\x00\x00\x00\x00\x00\x96\x43\x00\x00\x00\x00\x01\x04\x00\x00\x00\xc0\x7f\x00\x00\x80\x7f\x00\x00\xc0\x7f\x00\x00\x80\x7f\x01\x06\x00' direct_control.bin
