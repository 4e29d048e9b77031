#!/usr/bin/env bash
# Seeds of the projectile programs: saved handler packages, written by their seed
# tool, and request lists (flags, definition, position, aim point, speed, lifetime,
# gravity and the optional owner, ids and target) with ordinary, non-finite and
# huge numbers; and effect definitions (a class name, then member lines).
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
# The seed directories are made here: the smoke run may not have made them (a
# program left out of a build, or this script run by hand).
mkdir -p "$1/explosion_code_fuzz" "$1/explosion_tables_fuzz" "$1/projectile_handler_package_fuzz" "$1/projectile_request_fuzz" "$1/spawnable_members_fuzz"
"$2/projectile_handler_package_seed" "$1/projectile_handler_package_fuzz"
r="$1/projectile_request_fuzz"
printf '\x01\x01\x00\x00\xc8\x42\x00\x00\x20\x42\x00\x00\x48\x43\x00\x00\x96\x43\x00\x00\xa0\x40\x00\x00\x48\x43\x00\x00\xc0\x40\x00\x00\x80\xbf\x00\x00\x00\x00\x3c\x00\x00\x00\xcd\xcc\xcc\xbd\x00\x01\x01\x00\x00\xc8\x42\x00\x00\x20\x42\x00\x00\x48\x43\x00\x00\x96\x43\x00\x00\xa0\x40\x00\x00\x48\x43\x00\x00\xc0\x40\x00\x00\x80\xbf\x00\x00\x00\x00\x3c\x00\x00\x00\xcd\xcc\xcc\xbd\x00' >"$r/shell.bin"
printf '\x06\x02\x00\x00\x16\x43\x00\x00\xa0\x41\x00\x00\x3e\x43\x00\x00\x82\x43\x00\x00\xa0\x40\x00\x00\x48\x43\x00\x00\x00\x41\x00\x00\x00\x00\x00\x00\x00\x00\x28\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00\x04\x01\x00\x00\xf0\x42\x00\x00\xf0\x41\x00\x00\x52\x43\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x80\xc0\x00\x00\x00\x00\x05\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x80' >"$r/owners.bin"
printf '\x11\x03\x00\x00\xc8\x42\x00\x00\xa0\x41\x00\x00\x48\x43\x00\x00\x96\x43\x00\x00\xa0\x41\x00\x00\x48\x43\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00\x01\x04' >"$r/ray.bin"
printf '\x00\x01\x00\x00\xc0\x7f\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\xc8\x42\x00\x00\x20\x41\x00\x00\xc8\x42\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xe6\xb1\x61\x7f\xe6\xb1\x61\x7f\x00\x00\x00\x00\x0a\x00\x00\x00\x00\x00\x80\x7f\x00\x04\x00\x00\xc8\x42\x00\x00\x20\x41\x00\x00\xc8\x42\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\xe6\xb1\x61\x7f\xe6\xb1\x61\xff\xe6\xb1\x61\x7f\xe6\xb1\x61\x7f\xe6\xb1\x61\x7f\xe6\xb1\x61\xff\xe6\xb1\x61\x7f\xe6\xb1\x61\x7f\xe6\xb1\x61\x7f\xff\xff\xff\x7f\xe6\xb1\x61\x7f' >"$r/bad.bin"
m="$1/spawnable_members_fuzz"
printf 'CHeatCloudProjectile\nheat 30\nmaxheat 30\nsizeGrowth 0.4\ntexture wake\nrotParams 90 10 45\nanimParams1 4 4 -30\n' >"$m/heat.txt"
printf 'CSimpleGroundFlash\nsize 8\nsizeGrowth 1\nttl 20\ncolorMap 1 0.5 0 1 0 0 0 0\ntexture groundring\nRotParams 30 0 0\n' >"$m/flash.txt"
printf 'CStandardGroundFlash\nflashSize 20\nflashAlpha 0.8\ncircleGrowth 2\ncircleAlpha 1\ncolor.i 0x80FF8040\n' >"$m/standard.txt"
printf 'CSpherePartSpawner\nalpha 1\nttl 12\nexpansionSpeed 3\ncolor 1 0.5 0.2\n' >"$m/sphere.txt"
printf 'CExploSpikeProjectile\nlength 4\nwidth 1\nalpha 1\nalphaDecay 0\ndir 0 0 0\nspeed nan inf -inf 1e38\n' >"$m/spike.txt"
printf 'CDirtProjectile\nalpha 300\ncolor 2 -1 nan\nsize 1e30\ntexture nothing\nuseAirLos 7\n' >"$m/dirt.txt"
printf 'CSmokeProjectile2\nageSpeed 0\nwantedPos 1 2 3\nglowFalloff -5\nanimParams2 1e30 nan 0\n' >"$m/smoke2.txt"
printf 'CSimpleParticleSystem\nnumParticles 20000\nparticleLife 0\nemitVector 0 0 0\ndirectional 1\nairdrag nan\n' >"$m/particles.txt"
printf 'CBitmapMuzzleFlame\nttl -3\nlength 1e30\nsizeGrowth inf\nfixedSideDir 0\nsideTexture heatcloud\n' >"$m/muzzle.txt"
printf 'CTracerProjectile\nlength -1\nspeed 0 0 0\n' >"$m/tracer.txt"
printf 'CNanoProjectile\ndeathFrame -2147483648\ncolor.i 0x7F00FF00\n' >"$m/nano.txt"
c="$1/explosion_code_fuzz"
printf 'CSmokeProjectile\nsize 4 i2\nsizeExpansion r0.5 d0.01\npos 1, 2,3\ntexture ismoke01;x\nRotParams 90 r10, 0, 45\nttl 30 k7\n' >"$c/smoke.txt"
printf 'CExploSpikeProjectile\ndir dir\nlength 5 y0 a0 x0\nwidth 1 q0 p2\nalpha 1 s3 m0.5\nalphaDecay 0.1;\nuseAirLos 300\n' >"$c/spike.txt"
printf 'CStandardGroundFlash\nflashSize -nan\nttl 1e30\nflashAlpha . - + 0.5\ncircleGrowth 3 m0\ncolor.i -inf\n' >"$c/flash.txt"
printf 'CHeatCloudProjectile\nheat 20 d1\nmaxheat y99 a15\nspeed dir\nsize 1,\nanimParams1 4,4,-30\n' >"$c/heat.txt"
t="$1/explosion_tables_fuzz"
printf 'return {projectiles = {puff = "CSmokeProjectile", glow = "warmth", warmth = "CHeatCloudProjectile", a = "b", b = "a"}}\n%%%%\nreturn {\n  boom = {\n    useDefaultExplosions = true,\n    puff = {count = 3, ground = true, air = true, properties = {size = "4 i2", texture = "ismoke01", animparams = "4,4,-30"}},\n    spike = {class = "CExploSpikeProjectile", ground = true, properties = {dir = "dir", length = "d0.1 r2"}},\n    later = {class = "CExpGenSpawner", nounit = true, properties = {delay = "2", explosionGenerator = "custom:glowing"}},\n    loop = {class = "a", ground = true},\n    groundflash = {ttl = 20, flashSize = 30, flashAlpha = 0.5, circleGrowth = 1, circleAlpha = 0.2, color = {1, 0.5, 0}},\n  },\n  glowing = {g = {class = "glow", nounit = true, count = 2, properties = {heat = "10 r5", rotParams = "90 r10, 0, 45"}}},\n}\n' >"$t/boom.lua"
printf 'return {\n  big = {e = {class = "CHeatCloudProjectile", ground = true, air = true, count = 1e9, properties = {heat = "1e30", maxheat = "nan"}}},\n  self = {s = {class = "CExpGenSpawner", nounit = true, count = 3, properties = {delay = "-2147483648", explosionGenerator = "custom:self"}}},\n  bad = {e = {class = "CHeatCloudProjectile", properties = {heat = "dir"}}},\n  flash = {e = {class = "CStandardGroundFlash", ground = true, properties = {flashSize = "-nan", ttl = "1e30", color = "1, 2, 3"}}},\n  filename = {e = {class = "CHeatCloudProjectile"}},\n  [1] = {e = {}},\n}\n' >"$t/edges.lua"
printf 'return {x = \n' >"$t/broken.lua"
