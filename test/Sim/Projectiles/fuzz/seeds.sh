#!/usr/bin/env bash
# Seeds of the projectile handler package program, written by its seed tool.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
"$2/projectile_handler_package_seed" "$1/projectile_handler_package_fuzz"
