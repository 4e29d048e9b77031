#!/usr/bin/env bash
# Seeds of the sound programs: a WAV, an Ogg Vorbis and an MP3 file made by the
# seed tool, each behind the byte that selects its reader.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
mkdir -p "$1/sound_file_fuzz" "$1/music_stream_fuzz"
"$2/sound_fuzz_seeds" "$1/sound_file_fuzz" "$1/music_stream_fuzz"
