#!/usr/bin/env bash
# Seeds of the weapon definition program: a table per weapon with the kinds of keys
# games write, and odd ones.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
cat >"$1/weapondefs_fuzz/weapons.lua" <<'LUA'
local gun = {name = "Gun", weaponType = "Cannon", range = 500, reloadTime = 1.5, weaponVelocity = 300,
	damage = {default = 100, tanks = 50}, areaOfEffect = 64, shield = {radius = 200, badColor = "1 0 0 1"},
	textures = {"a", "b"}, scarIndices = {3, 0, -2}, customParams = {role = "aa"}, soundHit = "boom"}
gun.shield.self = gun
return {ArmorDefs = {tanks = {"tank"}}, WeaponDefs = {gun = gun, NoWeapon = {}, melee = {weaponType = "Melee"},
	flat = 5, [3] = {}}}
LUA
