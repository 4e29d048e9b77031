#!/usr/bin/env bash
# Seeds of the definitions program: tables of units, features and move classes with
# the kinds of keys games write, and odd ones.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
out="$1/simdefs_fuzz"
cat >"$out/features.lua" <<'LUA'
local rock = {metal = 10, footprintX = 3, object = "rock.q3o", collisionVolumeType = "cylY",
	collisionVolumeScales = "10 20 30", customParams = {kind = "stone"}, featureDead = "rubble"}
rock.customParams.self = rock
return {FeatureDefs = {Rock1 = rock, rubble = {indestructible = true, featureDead = "Rock1"}, flat = 5,
	vent = {geoThermal = true, collisionVolume = {type = 98, scales = {1, 2, 3}}}},
	MapFeatureTypes = {"TreeType3", "treetype-9", "treetype99999999999", "geovent", "rock"}}
LUA
