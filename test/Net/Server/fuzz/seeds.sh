#!/usr/bin/env bash
# Seeds of the game server's programs: messages of a game and datagrams of
# clients joining, written by the engine's own code.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
"$2/server_fuzz_seeds" "$1/server_packet_fuzz" "$1/server_datagram_fuzz"
