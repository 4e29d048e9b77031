#!/usr/bin/env bash
# Seeds of the game server's programs: messages of a game and datagrams of
# clients joining, written by the engine's own code; and command lines from the
# host and the autohost.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
# The seed directories are made here: the smoke run may not have made them (a
# program left out of a build, or this script run by hand).
mkdir -p "$1/server_command_fuzz" "$1/server_datagram_fuzz" "$1/server_packet_fuzz"
"$2/server_fuzz_seeds" "$1/server_packet_fuzz" "$1/server_datagram_fuzz"

# A record: flag byte, u16 length, the line.
record() {
	local flags=$1 line=$2 n=${#2}
	printf "\\x$(printf %02x "$flags")\\x$(printf %02x $((n & 255)))\\x$(printf %02x $((n >> 8)))%s" "$line"
}
commands="$1/server_command_fuzz"
{
	record 4 "forcestart"
	record 2 "kick bo"
	record 1 "/mute cid 0 1"
	record 0 "setmaxspeed 2.5"
	record 1 "/setminspeed 0.3"
	record 0 "nopause"
} >"$commands/host"
{
	record 1 "hello"
	record 1 "//slash"
	record 1 "/adduser Zed pw 0 3"
	record 1 "/pause 1"
	record 1 "/skip f+300"
	record 3 "/singlestep"
	record 1 "/specbynum 1"
	record 1 "/kill"
} >"$commands/autohost"
