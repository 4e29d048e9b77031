#!/usr/bin/env bash
# Seeds of the pre-game programs: message sequences (flag byte, u16 length, the
# message) of a joining client, and recorded start scripts of replays.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
# The seed directories are made here: the smoke run may not have made them (a
# program left out of a build, or this script run by hand).
mkdir -p "$1/client_messages_fuzz" "$1/pregame_message_fuzz" "$1/replay_script_fuzz" "$1/synced_actions_fuzz" "$1/selection_filter_fuzz" "$1/map_draw_message_fuzz"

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

# Seeds of the game's message loop: a record per message (flag 1 runs the loop after it).
c="$1/client_messages_fuzz"
run() {
	local n=$1 bytes=$2
	printf "\\x01\\x$(printf %02x $((n & 255)))\\x$(printf %02x $((n >> 8)))$bytes"
}
{
	run 5 '\x01\x01\x00\x00\x00'
	run 1 '\x02'
	run 12 '\x1a\x00\x01\x00\x00\x48\x43\x00\x00\xc0\x7f'
	run 5 '\x33\x00\x01\x02\x00'
	run 4 '\x35\x02\x00\x01'
	run 8 '\x07\x08\x01\xfe\x68\x69\x0a\x00'
} >"$c/frames-share-team-chat"
{
	run 6 '\x0c\x06\x00\x00\x00\x00'
	run 21 '\x0b\x15\x00\x00\x0a\x00\x00\x00\xe8\x03\x00\x00\x20\x01\x00\x00\x00\x00\x00\xc8\x42'
	run 23 '\x10\x17\x00\x01\x00\x02\x01\x00\x00\xc8\x42\x00\x00\x20\x41\x05\x00\xd0\x07\x00\x00\x01\x00'
	run 10 '\x46\x0a\x01\x03\x02\x62\x6f\x74\x0a\x00'
	run 4 '\x47\x01\x03\x3c'
} >"$c/orders-and-ais"
{
	run 27 '\x49\x1b\x00\x01\x00\x02\x01\x00\x00\xc8\x42\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
	run 27 '\x49\x1b\x00\x01\x00\x02\x03\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x96\x43\x00\x00\x20\x41\x00\x00\x96\x43'
} >"$c/ai-cheats"
{
	run 51 '\x0f\x33\x00\x00\xff\x00\x0a\x00\x00\x00\x00\x00\x00\x11\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xff\xff'
	run 9 '\x4b\x09\x00\xfb\x00\x00\x78\x79\x00'
	run 8 '\x31\x08\x00\x01\x28\x68\x69\x00'
	run 7 '\x3d\x07\x00\x01\x78\x9c\x03'
} >"$c/limits"
{
	run 7 '\x07\x07\x01\xfc\x68\x69\x00'
	run 7 '\x07\x07\x02\xfd\x68\x69\x00'
	run 7 '\x07\x07\xff\xfe\x68\x69\x00'
	run 7 '\x07\x07\x01\x00\x68\x69\x00'
	run 7 '\x07\x07\x09\x02\x68\x69\x00'
	run 17 '\x36\x11\x00\x01\x00\x00\x00\x6c\x75\x61\x72\x75\x6c\x65\x00\x78\x00'
	run 11 '\x36\x0b\x00\x07\x00\x00\x00\x61\x00\x62\x00'
	run 11 '\x36\x0b\x00\xff\xff\xff\xff\x61\x00\x62\x00'
} >"$c/chat-and-actions"

# Seeds of the synced registry: a record per command (flag bit 0 cheats, bit 1 before
# the first frame, bit 2 playing), the sender byte and the command line.
s="$1/synced_actions_fuzz"
cmd() {
	local flags=$1 sender=$2 line=$3
	local n=$((${#line} + 1))
	printf "\\x$(printf %02x "$flags")\\x$(printf %02x $((n & 255)))\\x$(printf %02x $((n >> 8)))\\x$(printf %02x "$sender")%s" "$line"
}
{
	cmd 1 255 'cheat'
	cmd 1 0 'give 2 tank @100,0,100'
	cmd 1 1 'give all 2 @1e30,-5,nan'
	cmd 1 0 'destroy 0 1 abc 99999999 -1'
	cmd 1 2 'remove 3 4'
	cmd 1 0 'atm 99999999999'
	cmd 5 0 'take'
	cmd 1 255 'godmode 7'
	cmd 1 255 'globallos -1'
	cmd 1 255 'nocost'
} >"$s/cheats"
{
	cmd 0 255 'skip start'
	cmd 0 255 'skip start 900'
	cmd 0 255 'skip end'
	cmd 1 255 'desync'
	cmd 2 1 'luarules reload'
	cmd 1 1 'luagaia scallins'
	cmd 0 2 'unknown words here'
	cmd 0 9 'cheat'
} >"$s/rules-and-fallback"

# Seeds of the select language: one command a line ('u' tokens, 'c' cycling, 'g' group words).
f="$1/selection_filter_fuzz"
cat >"$f/bindings.txt" <<'SEL'
sAllMap++_ClearSelection_SelectAll+
sAllMap+_Builder_Idle+_ClearSelection_SelectOne+
sAllMap+_Not_Builder_Not_Commander_InPrevSel_Not_InHotkeyGroup+_SelectAll+
sAllMap+_InPrevSel+_ClearSelection_SelectAll+
sVisible+_IdMatches_tank_IdMatches_post+_SelectNum_5+
sFromMouseC_300+_RelativeHealth_50_Not_Category_tank+_ClearSelection_SelectPart_50+
sPrevSelection+_RulesParamEquals_role_3_WeaponRange_100+_SelectClosestToCursor+
SEL
cat >"$f/tokens-and-groups.txt" <<'SEL'
u+0 +2 -2 clear +4
g3 set
g3 focus 2.5abc
g3
sAllMap+_InGroup_3+_ClearSelection_SelectNum_2000000000+
c
crestore
g3 selecttoggle
SEL

# Seeds of the map-draw messages: a head (viewer, spectator bits, ally listings), then
# records of a flag byte (bit 0 Lua drawing allowed, bit 1 show all), a length byte and
# the message.
d="$1/map_draw_message_fuzz"
mark() {
	local flags=$1 n=$2 bytes=$3
	printf "\\x$(printf %02x "$flags")\\x$(printf %02x "$n")$bytes"
}
{
	printf '\x00\x10\x07'
	mark 1 16 '\x20\x10\x01\x00\xe8\x03\x00\x00\xd0\x02\x00\x00\x00\x68\x69\x00'
	mark 0 21 '\x20\x15\x02\x02\x10\x00\x00\x00\x20\x00\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x01'
	mark 3 12 '\x20\x0c\x04\x01\xe8\x03\x00\x00\xd0\x02\x00\x00'
	mark 1 12 '\x20\x0c\x00\x01\xe8\x03\x00\x00\xd0\x02\x00\x00'
} >"$d/point-line-erase"
{
	printf '\x84\x00\x00'
	mark 0 16 '\x20\x10\x03\x00\x01\x00\x00\x00\x01\x00\x00\x00\x01\x61\x62\x63'
	mark 0 12 '\x20\x0c\x02\x03\x00\x00\x00\x00\x00\x00\x00\x00'
	mark 0 8 '\x20\x08\x01\x02\x01\x00\x00\x00'
	mark 0 4 '\x20\xff\xff\x01'
} >"$d/broken-and-unknown"
