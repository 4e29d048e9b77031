#!/usr/bin/env bash
# Seeds of the camera program: transition mode and height-tracking bytes, then
# operations (state maps, actions, dolly curves, keys, cursor rays).
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
s="$1/camera_state_fuzz"
mkdir -p "$s"
# A number: four bytes, big-endian, in 1/256 world units.
num() { printf "\\x$(printf %02x $(( ($1 >> 24) & 255 )))\\x$(printf %02x $(( ($1 >> 16) & 255 )))\\x$(printf %02x $(( ($1 >> 8) & 255 )))\\x$(printf %02x $(( $1 & 255 )))"; }
# Mode 0, a state map of mode 3 at (100, 50, 100), then a held forward key.
{ printf '\x00\x01\x00\x04'; printf '\x00'; num 768; printf '\x02'; num 25600; printf '\x03'; num 12800; printf '\x04'; num 25600; printf '\x05\x01\x00'; } >"$s/state-and-keys"
# Spring mode: save and load a view, then a time factor.
{ printf '\x01\x00'; printf '\x02\x09\x01a'; printf '\x02\x0a\x01a'; printf '\x02\x0b\x030.5'; } >"$s/views-and-actions"
# Timed spring: a degree-3 curve of four points with eight knots, run for 2 s.
{
	printf '\x02\x02\x03\x03\x04'
	for p in 0 25600 51200 76800; do num $p; num 12800; num $p; num 256; done
	printf '\x08\x00\x00\x00\x00\x00\x00\x00\x00\x00\xff\x00\xff\x00\xff\x00\xff'
	printf '\x00\x02\x02\x01\x05'; num 0; num 0; num 0; num 0; num 0; num 0
	printf '\x04\x00'; num 512000
} >"$s/dolly-curve"
# A cursor ray and a NaN in a state map.
{ printf '\x03\x01'; printf '\x06\x20\x03\x10\x02'; num 256; num -256; num 0; printf '\x00\x01\x09\x7f\xff\xff\xff'; } >"$s/cursor-and-nan"
