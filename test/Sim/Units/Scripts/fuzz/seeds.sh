#!/usr/bin/env bash
# Seeds of the COB script program: small files from the tests' COB writer.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
# The seed directories are made here: the smoke run may not have made them (a
# program left out of a build, or this script run by hand).
mkdir -p "$1/cob_script_fuzz"
"$2/cob_fuzz_seeds" "$1/cob_script_fuzz"
