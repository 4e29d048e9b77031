#!/usr/bin/env bash
# Seeds of the replay programs: replays recorded by the engine's recorder, inflated
# for the programs that compress their input, as files (whole and cut short) for
# the streaming one.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
# The seed directories are made here: the smoke run may not have made them (a
# program left out of a build, or this script run by hand).
mkdir -p "$1/replay_reader_fuzz" "$1/replay_serve_fuzz" "$1/replay_stream_fuzz"
"$2/replay_fuzz_seeds" "$1/replay_reader_fuzz" "$1/replay_serve_fuzz" --files "$1/replay_stream_fuzz"

# Saved games: a start-information stream made here byte by byte for the binary
# program on no world; the small save world's archive saves for the archive
# program, and edit lists of its binary saves for the program on that world (which
# writes the saves themselves at its start), both through the engine's own writers.
mkdir -p "$1/save_binary_fuzz" "$1/save_archive_fuzz" "$1/save_world_binary_fuzz"
printf 'Tarnel binary save, format 4\0version\0[game]\n{\n}\n\0map.qmf\0map.qmf\0' > "$1/save_binary_fuzz/start-info"
printf 'Tarnel binary save, format 4\0version\0script\0map\0map\0\0\0' > "$1/save_binary_fuzz/empty-sections"
# and the earlier formats' starts, refused at their build's name: format 1's first
# string, format 2's second
printf 'version\0[game]\n{\n}\n\0map.qmf\0map.qmf\0' > "$1/save_binary_fuzz/earlier-format"
printf 'Tarnel binary save, format 2\0version\0[game]\n{\n}\n\0map.qmf\0map.qmf\0' > "$1/save_binary_fuzz/format-2"
"$2/save_fuzz_seeds" "$1/save_world_binary_fuzz" "$1/save_archive_fuzz"
# an edit that gave a path square a speed that is no number
printf '\233\267\051\000\000\000\267' > "$1/save_world_binary_fuzz/nan-speed"
# and small hand-made archives with the engine's entry names (an AI entry, a height
# map of the wrong length, a Lua entry), and an empty one
python3 - "$1/save_archive_fuzz" <<'PY'
import sys, zipfile
out = sys.argv[1]
with zipfile.ZipFile(out + "/entries.qlsf", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("Tarnel/startscript.0", "[game]\n{\n}\n")
    z.writestr("Tarnel/aidata.0.0", b"\x01\x02")
    z.writestr("Tarnel/heightmap.0", b"\x00" * 16)
    z.writestr("rules/state.lua", "return {}")
with zipfile.ZipFile(out + "/empty.qlsf", "w") as z:
    pass
PY
