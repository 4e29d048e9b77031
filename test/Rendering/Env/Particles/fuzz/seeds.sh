#!/usr/bin/env bash
# Seeds of the resource tables: a game's graphics table with groups and a smoke
# list, with and without a map's table after a "%%" line, and broken ones.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
r="$1/projectile_resources_fuzz"
mkdir -p "$r"
printf 'return {graphics = {projectileTextures = {flare = "flare.tga", group = {Wake = "wake.png"}}, smoke = {"s0.tga", "s1.tga"}, groundfx = {groundflash = "gf.tga"}}}\n' >"$r/game.lua"
printf 'return {graphics = {smoke = {"a.tga"}}}\n%%%%\nreturn {graphics = {projectileTextures = {Flare = "map.tga", circularthingy = "ring.tga", more = {perlintex = "p.tga", spark = 7}}, groundfx = {seismic = true}}}\n' >"$r/map.lua"
printf 'return {graphics = {smoke = {"", "b.tga"}}}\n' >"$r/nosmoke.lua"
printf 'return {graphics = {projectileTextures = {[1] = "x", a = {b = {c = "deep"}}}, smoke = {1, 2, nil, 4}}}\n%%%%\nreturn 5\n' >"$r/odd.lua"
printf 'return {graphics = \n' >"$r/broken.lua"
