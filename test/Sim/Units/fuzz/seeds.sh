#!/usr/bin/env bash
# Seeds of the give-units program: the command's argument forms.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
s="$1/give_units_fuzz"
printf 'all @100,0,100' >"$s/all.txt"
printf '5 tank @100,0,100' >"$s/amount.txt"
printf 'tank 2 @1,2,3' >"$s/team.txt"
printf '3 post 1 @500,0,500' >"$s/four.txt"
printf 'rock @64,0,64' >"$s/feature.txt"
printf '2 tank x @1,2,3' >"$s/badteam.txt"
