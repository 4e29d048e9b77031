#!/usr/bin/env bash
# Seeds of the pre-game programs: message sequences (flag byte, u16 length, the
# message) of a joining client, and recorded start scripts of replays.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail

# A record: flag byte, u16 length, the bytes given as printf escapes.
record() {
	local n=$1 bytes=$2
	printf "\\x00\\x$(printf %02x $((n & 255)))\\x$(printf %02x $((n >> 8)))$bytes"
}
m="$1/pregame_message_fuzz"
{
	record 8 '\x4b\x08\x00\x02\x01\x00Al'
	record 2 '\x05\x00'
	record 0 ''
	record 5 '\x03\x05\x00bye'
} >"$m/joined-then-number"
{
	record 3 '\x42\x03\x00'
	record 2 '\xc8\x01'
	record 3 '\x34\x03\x00'
} >"$m/short-and-unknown"

r="$1/replay_script_fuzz"
cat >"$r/recorded.txt" <<'TDF'
[GAME]
{
	MapName=Twin Rivers v2.1;
	GameType=Quenor Wars 104.0.3;
	HostIP=192.168.0.10;
	HostPort=8452;
	SourcePort=0;
	OnlyLocal=0;
	IsHost=1;
	[PLAYER0] { Name=Ann; Team=0; }
	[PLAYER] { Name=Odd; }
	[TEAM0] { TeamLeader=0; AllyTeam=0; }
	[ALLYTEAM0] { NumAllies=0; }
	[MODOPTIONS] { maxspeed=3; MinSpeed=0.3; }
}
TDF
printf '[game]{[modoptions]{}[player12345]{}}\n' >"$r/bare.txt"
