#!/usr/bin/env bash
# Seeds of the lobby library's text fuzz program: one input per kind of call,
# with texts that name the fuzz data directory's map, game and files.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
s="$1/marovine_text_fuzz"
mkdir -p "$s"
seed() {
	# byte: the call; then the two texts with a NUL between
	printf "\\x$(printf %02x "$1")%s\\0%s" "$2" "$3" >"$s/seed-$1"
}
seed 0 "MarovineAutoUnLoadMaps" "default"
seed 3 "Key" "Value"
seed 5 "fuzz.qdz" ""
seed 6 "Fuzz Game v1" ""
seed 7 "games/fuzz.qdz" ""
seed 9 "maps/*.qmf" ""
seed 10 "" "*.lua"
seed 12 "gamedata/sidedata.lua" ""
seed 13 "maps/fuzz.qdz" "MAPS/FUZZ.QMF"
seed 15 "Fuzz Map" ""
seed 16 "Fuzz Map" ""
seed 17 "Fuzz Map" "metal"
seed 18 "Fuzz Map" "height"
seed 22 "Fuzz Game v1" ""
seed 23 "Fuzz Map" ""
seed 24 "ValidMaps.lua" ""
seed 25 "return {a = 1, b = {2, 3}}" "b"
