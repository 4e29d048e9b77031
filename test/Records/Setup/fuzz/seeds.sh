#!/usr/bin/env bash
# Seeds of the start-script program: a lobby's script with players, AIs, teams,
# restrictions and options, and two small ones with renumbered and odd values.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
# The seed directories are made here: the smoke run may not have made them (a
# program left out of a build, or this script run by hand).
mkdir -p "$1/start_script_fuzz"
s="$1/start_script_fuzz"
cat >"$s/lobby.txt" <<'TDF'
// written by a lobby
[GAME]
{
	MapName=Twin Rivers v2.1;
	GameType=Quenor Wars 104.0.3;
	HostIP=192.168.0.10;
	HostPort=8452;
	IsHost=1;
	MyPlayerName=Ann;
	StartPosType=1;
	NumRestrictions=2;
	MUTATOR0=fast;
	[PLAYER0] { Name=Ann; Password=0012345; Team=0; Rank=3; CountryCode=de; }
	[PLAYER3] { Name=Bob; Spectator=1; }
	[AI1] { Name=Ann; ShortName=GrayHost; Version=0.9; Team=4; Host=0; [Options] { difficulty=hard; } }
	[TEAM0] { TeamLeader=0; AllyTeam=0; RGBColor=0.1 0.2 0.9; Side=Northern; Handicap=10; }
	[TEAM4] { TeamLeader=0; AllyTeam=2; StartPosX=100; StartPosZ=300; }
	[ALLYTEAM0] { NumAllies=1; Ally0=2; StartRectLeft=0.1; }
	[ALLYTEAM2] { NumAllies=0; }
	[RESTRICT] { Unit0=nukesilo; Limit0=0; Unit1=antinuke; Limit1=2; }
	[MODOPTIONS] { MaxUnits=500; LuaGaia=0; MaxSpeed=3; }
	[MAPOPTIONS] { weather=rain; }
}
TDF
printf '[game]{mapseed=5;startpostype=-1;[player7]{name=x;team=12;}[team12]{teamleader=7;allyteam=3;}[allyteam3]{numallies=-9;}}\n' >"$s/renumbered.txt"
printf '[GAME]{NumRestrictions=999999999;NumAllies=5;[PLAYER0]{Name=;}[TEAM255]{}[AI0]{Team=-1;}}\n' >"$s/odd.txt"
