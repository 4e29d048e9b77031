#!/usr/bin/env bash
# Seeds of the network programs: built messages, and a session of datagrams with
# their real checksums, written by the engine's own code.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
# The seed directories are made here: the smoke run may not have made them (a
# program left out of a build, or this script run by hand).
mkdir -p "$1/net_datagram_fuzz" "$1/net_packet_reader_fuzz"
"$2/net_fuzz_seeds" "$1/net_packet_reader_fuzz" "$1/net_datagram_fuzz"
