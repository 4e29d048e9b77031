#!/usr/bin/env bash
# Seeds of the replay programs: replays recorded by the engine's recorder.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
"$2/replay_fuzz_seeds" "$1/replay_reader_fuzz" "$1/replay_serve_fuzz"
