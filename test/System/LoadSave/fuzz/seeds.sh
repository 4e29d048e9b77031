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
