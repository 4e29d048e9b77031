// Shared by the TDF parser's tests, fuzz program and benchmark: a start script of
// a real game's shape, and a tree dump that ignores the order of the hash maps.
#pragma once

#include "System/TdfParser.h"

#include <map>
#include <string>

/// Every value as "path\key=value" and every section as "path\[name]", one per line,
/// sorted within each section.
inline void DumpTdfSorted(const TdfParser::TdfSection& section, const std::string& path, std::string& out)
{
	const std::map<std::string, std::string> values(section.values.begin(), section.values.end());
	for (const auto& [key, value] : values)
		out += path + key + "=" + value + "\n";
	std::map<std::string, const TdfParser::TdfSection*> sections;
	for (const auto& [name, sub] : section.sections)
		sections[name] = sub.get();
	for (const auto& [name, sub] : sections) {
		out += path + "[" + name + "]\n";
		DumpTdfSorted(*sub, path + name + "\\", out);
	}
}

inline std::string SortedTdfTree(const TdfParser& parser)
{
	std::string out;
	DumpTdfSorted(*parser.GetRootSection(), "", out);
	return out;
}

/// Written as lobbies write them (mixed-case keys, tabs, blank lines, comments): host
/// settings, players with passwords, teams, AIs with options, ally teams with start boxes,
/// mod and map options and unit restrictions. About 23 lines per player (a quarter of them with an AI) plus 60 more.
inline std::string SampleStartScript(int players)
{
	const int allyTeams = 2;
	const int ais = players / 4;
	const auto num = [](int n) { return std::to_string(n); };
	std::string s = "// written by a lobby\n[GAME]\n{\n";
	s += "\tMapName=Twin Rivers v2.1;\n\tGameType=Quenor Wars 104.0.3;\n\tHostIP=192.168.0.10;\n";
	s += "\tHostPort=8452;\n\tIsHost=1;\n\tMyPlayerName=Player0;\n\tStartPosType=2;\n";
	s += "\tRandomSeed=123456789;\n\tGameID=6f1c0b4a9e2d7c3b5a8f0e1d2c3b4a59;\n";
	s += "\tNumPlayers=" + num(players) + ";\n\tNumTeams=" + num(players + ais) + ";\n";
	s += "\tNumAllyTeams=" + num(allyTeams) + ";\n\tNumRestrictions=3;\n\n";
	for (int p = 0; p < players; ++p) {
		s += "\t[PLAYER" + num(p) + "]\n\t{\n";
		s += "\t\tName=Player" + num(p) + ";\n\t\tPassword=00" + num(4711 * (p + 1)) + "9;\n";
		s += "\t\tTeam=" + num(p) + ";\n\t\tSpectator=" + num(p % 9 == 8 ? 1 : 0) + ";\n";
		s += "\t\tCountryCode=de;\n\t\tRank=" + num(p % 7) + ";\n\t\tSkill=(" + num(10 + p) + ".5);\n";
		s += "\t}\n\t[TEAM" + num(p) + "]\n\t{\n";
		s += "\t\tTeamLeader=" + num(p) + ";\n\t\tAllyTeam=" + num(p % allyTeams) + ";\n";
		s += "\t\tRGBColor=0.1 0." + num(p % 10) + " 0.9;\n\t\tSide=Northern Alliance;\n\t\tHandicap=0;\n\t}\n";
	}
	for (int a = 0; a < ais; ++a) {
		const int team = players + a;
		s += "\t[AI" + num(a) + "]\n\t{\n\t\tName=Bot" + num(a) + ";\n\t\tShortName=GrayHost;\n";
		s += "\t\tVersion=0.9.2;\n\t\tTeam=" + num(team) + ";\n\t\tHost=0;\n";
		s += "\t\t[Options]\n\t\t{\n\t\t\tdifficulty=hard;\n\t\t\tprofile=eco/rush;\n\t\t}\n\t}\n";
		s += "\t[TEAM" + num(team) + "]\n\t{\n\t\tTeamLeader=0;\n\t\tAllyTeam=" + num(team % allyTeams) + ";\n";
		s += "\t\tRGBColor=0.5 0.5 0.5;\n\t\tSide=Southern League;\n\t}\n";
	}
	for (int a = 0; a < allyTeams; ++a) {
		s += "\t[ALLYTEAM" + num(a) + "]\n\t{\n\t\tNumAllies=0;\n";
		s += "\t\tStartRectLeft=" + num(a == 0 ? 0 : 150) + ";\n\t\tStartRectTop=0;\n";
		s += "\t\tStartRectRight=" + num(a == 0 ? 50 : 200) + ";\n\t\tStartRectBottom=200;\n\t}\n";
	}
	s += "\t/* options chosen in the battle room */\n\t[MODOPTIONS]\n\t{\n";
	s += "\t\tstartmetal=1000;\n\t\tstartenergy=1000;\n\t\tmaxunits=1500;\n\t\tgamemode=2;\n";
	s += "\t\tdeathmode=com;\n\t\tfixedallies=1;\n\t\tcomm.speed=1.25;\n";
	s += "\t\tmotd=Welcome! Rules: http://example.org/rules;\n\t}\n";
	s += "\t[MAPOPTIONS]\n\t{\n\t\twaterlevel=0;\n\t\tweather=rain;\n\t}\n";
	s += "\t[RESTRICT]\n\t{\n\t\tUnit0=nukesilo;\n\t\tLimit0=0;\n\t\tUnit1=antinuke;\n\t\tLimit1=2;\n";
	s += "\t\tUnit2=bigbertha;\n\t\tLimit2=1;\n\t}\n}\n";
	return s;
}
