#!/usr/bin/env bash
# Seeds of the model reader programs: small sound files written by the tests' writers.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
"$2/model_fuzz_seeds" "$1/q3o_model_fuzz" "$1/3do_model_fuzz"
