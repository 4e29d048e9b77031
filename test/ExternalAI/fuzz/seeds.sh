#!/usr/bin/env bash
# Seeds of the AI info fuzz program: the engine's own interface info, an AI's info
# and options, each input three files joined by "--next--" lines.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
out="$1/ai_info_fuzz"
mkdir -p "$out"
root="$3"
ai_info='return {
  {key = "shortName", value = "F", desc = "machine name"},
  {key = "version", value = "1"},
  {key = "interfaceShortName", value = "F"},
  {key = "interfaceVersion", value = 1},
  {key = "loadSupported", value = "yes"},
}'
options='return {
  {key = "aggression", name = "Aggression", type = "number", def = 0.5, min = 0, max = 1, step = 0.1},
  {key = "mode", name = "Mode", type = "list", def = "a", items = {{key = "a", name = "A"}, {key = "b", name = "B"}}},
  {key = "cheat", name = "Cheat", type = "bool", def = false},
}'
iface='return {{key = "shortName", value = "F"}, {key = "version", value = "1"}, {key = "supportsLookup", value = "no"}}'
printf '%s\n--next--\n%s\n--next--\n%s\n' "$iface" "$ai_info" "$options" >"$out/complete.lua"
printf '%s\n--next--\n%s\n' "$(cat "$root/AI/Interfaces/C/InterfaceInfo.lua")" "$ai_info" >"$out/engine-interface.lua"
printf 'return {{key = "shortName", value = "F G"}, {key = "version", value = "1_0"}}\n--next--\nreturn 7\n' >"$out/refused.lua"

# Seeds of the AI records fuzz program: a start script with an AI section, a Lua AI list and
# the messages that create an AI and kill it, joined by "--next--" lines.
out="$1/ai_records_fuzz"
mkdir -p "$out"
script='[GAME]
{
	GameType=Some Game 1;
	MapName=Some Map 1;
	IsHost=1;
	MyPlayerName=P;
	[PLAYER0]
	{
		Name=P;
		Team=0;
	}
	[TEAM0]
	{
		TeamLeader=0;
		AllyTeam=0;
	}
	[TEAM1]
	{
		TeamLeader=0;
		AllyTeam=1;
	}
	[ALLYTEAM0]
	{
	}
	[ALLYTEAM1]
	{
	}
	[AI0]
	{
		Name=Bot;
		ShortName=Steward;
		Version=0.1;
		Team=1;
		Host=0;
		[Options]
		{
			ratio=1.5;
		}
	}
}'
lua_ais="return {'Alpha', {name = 'Beta', desc = 'fast', version = '2'}, {desc = 'x'}, 'Gamma'}"
printf '%s\n--next--\n%s\n--next--\n' "$script" "$lua_ais" >"$out/complete.txt"
# created: AI 3 for team 1 hosted by player 0, then dying and dead
printf '\106\010\000\003\001Bot\107\000\003\062\107\000\003\074' >>"$out/complete.txt"
printf '[GAME]\n{\n\t[AI0]\n\t{\n\t\tShortName=../../x;\n\t\tTeam=300;\n\t\tHost=0;\n\t}\n}\n--next--\nreturn 7\n' >"$out/refused.txt"
