#!/usr/bin/env bash
# Seeds of the command package program, written by its seed tool.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
"$2/command_package_seed" "$1/command_package_fuzz"
