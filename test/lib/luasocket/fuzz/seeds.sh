#!/usr/bin/env bash
# Seeds of the receive buffer program: pattern seed, count, prefix length, flags,
# then length-led pieces.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
# The seed directories are made here: the smoke run may not have made them (a
# program left out of a build, or this script run by hand).
mkdir -p "$1/luasocket_receive_fuzz"
s="$1/luasocket_receive_fuzz"
printf '\000\020\003\000\004ab\r\n\003cd\n\001x' >"$s/lines"
printf '\002\030\006\001\010012345678\0029\n' >"$s/counts"
