#!/usr/bin/env bash
# Seeds of the network programs: built messages, and a session of datagrams with
# their real checksums, written by the engine's own code.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
"$2/net_fuzz_seeds" "$1/net_packet_reader_fuzz" "$1/net_datagram_fuzz"
