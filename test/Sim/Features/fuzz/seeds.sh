#!/usr/bin/env bash
# Seeds of the definitions program: the fixture game's definitions, and tables of
# units, features and move classes with odd values and names.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
# The seed directories are made here: the smoke run may not have made them (a
# program left out of a build, or this script run by hand).
mkdir -p "$1/simdefs_fuzz"
out="$1/simdefs_fuzz"
cp "$3/test/data/games/deftest.qdd/gamedata/defs.lua" "$out/fixture.lua"
cat >"$out/odd.lua" <<'LUA'
local rock = {metal = 10, footprintX = 3, object = "rock.q3o", collisionVolumeType = "cylY",
	collisionVolumeScales = "10 20 30", customParams = {kind = "stone"}, featureDead = "rubble"}
rock.customParams.self = rock
local tank = {health = -5, speed = -60, movementClass = "nothing", footprintX = 2147483647, corpse = "rock1",
	decoyFor = "tank", buildOptions = {"tank", "ghost"}, yardMap = "oooo c", weapons = {[3] = {name = "gun"}, "gun"}}
return {FeatureDefs = {Rock1 = rock, rubble = {indestructible = true, featureDead = "Rock1"}, flat = 5,
	vent = {geoThermal = true, collisionVolume = {type = 98, scales = {1, 2, 3}}}},
	UnitDefs = {tank = tank, Plane = {canFly = true, speed = 200}, [2] = {}},
	WeaponDefs = {gun = {range = 100}},
	MoveDefs = {{name = "Tank2", footprintX = 2}, {name = "huge", footprintX = 99999}, 7},
	MapFeatureTypes = {"TreeType3", "treetype-9", "treetype99999999999", "geovent", "rock"}}
LUA
