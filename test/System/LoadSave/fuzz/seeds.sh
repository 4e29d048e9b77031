#!/usr/bin/env bash
# Seeds of the replay programs: replays recorded by the engine's recorder, inflated
# for the programs that compress their input, as files (whole and cut short) for
# the streaming one.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
"$2/replay_fuzz_seeds" "$1/replay_reader_fuzz" "$1/replay_serve_fuzz" --files "$1/replay_stream_fuzz"
