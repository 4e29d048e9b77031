#!/usr/bin/env bash
# Seeds of the COB script program: small files from the tests' COB writer.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
"$2/cob_fuzz_seeds" "$1/cob_script_fuzz"
