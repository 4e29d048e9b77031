#!/usr/bin/env bash
# Seeds of the team setup program: a lobby's start script and a small hand-written one.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
# The seed directories are made here: the smoke run may not have made them (a
# program left out of a build, or this script run by hand).
mkdir -p "$1/team_setup_fuzz"
t="$1/team_setup_fuzz"
if [ -d "$t" ]; then
	cat >"$t/teams.txt" <<'TDF'
[GAME]
{
	StartPosType=2;
	[PLAYER0] { Name=Ann; Team=0; }
	[PLAYER1] { Name=Bob; Team=1; }
	[TEAM0] { TeamLeader=0; AllyTeam=0; RGBColor=0.5 1 0; Side=Northern; Handicap=25; StartPosX=100; }
	[TEAM1] { TeamLeader=1; AllyTeam=1; Advantage=0.5; }
	[TEAM2] { TeamLeader=1; AllyTeam=1; IncomeMultiplier=2; Clan=x; }
	[ALLYTEAM0] { NumAllies=1; Ally0=1; StartRectLeft=0.1; StartRectRight=0.4; }
	[ALLYTEAM1] { NumAllies=0; StartRectTop=0.6; StartRectBottom=1; }
	[MODOPTIONS] { MaxUnits=500; LuaGaia=1; }
}
TDF
	cat >"$t/lobby.txt" <<'TDF'
[GAME]
{
	NumTeams=3;
	NumAllyTeams=2;
	[PLAYER0] { Name=Ann; Team=0; Password=x; }
	[AI0] { Name=Ann; ShortName=Bot; Team=2; Host=0; }
	[TEAM0] { TeamLeader=0; AllyTeam=0; RGBColor=0.1 0.2 0.9; Side=Southern League; Handicap=0; }
	[TEAM1] { TeamLeader=0; AllyTeam=1; RGBColor=1e30 -1 nan; }
	[TEAM2] { TeamLeader=0; AllyTeam=1; StartPosX=-99999999999; StartPosZ=4e9; }
	[ALLYTEAM0] { NumAllies=99999999; StartRectLeft=0; StartRectRight=200; }
	[ALLYTEAM1] { StartRectLeft=nan; StartRectTop=-inf; }
	[MODOPTIONS] { MaxUnits=-7; }
}
TDF
fi

# Seeds of the resource-spot cache program: a 32 x 16 map's width and height, then an
# empty search, two spots, and a count beyond the data.
mkdir -p "$1/resource_map_cache_fuzz"
c="$1/resource_map_cache_fuzz"
printf '\x20\x10\x00\x00\x00\x00\x00\x00\x00\x00' >"$c/empty.bin"
printf '\x20\x10\x02\x00\x00\x00\x00\x00\xc0\x3f\x00\x00\x18\x43\x00\x00\x80\x3f\x00\x00\x18\x43\x00\x00\x00\x41\x00\x00\x10\x41\x00\x00\xc0\x41' >"$c/two.bin"
printf '\x20\x10\x03\x00\x00\x00\x00\x00\x80\x3f\x00\x00\x00\x41\x00\x00\x10\x41\x00\x00\xc0\x41' >"$c/short.bin"
