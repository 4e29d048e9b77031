#include "Game/StartScriptGen.h"

#include "System/Config/ConfigHandler.h"
#include "System/FileSystem/ArchiveNameResolver.h"
#include "System/TdfParser.h"

#include <sstream>

namespace StartScriptGen {

std::string CreateMinimalSetup(const std::string& game, const std::string& map)
{
	const std::string playerName = configHandler->GetString("name");

	TdfParser::TdfSection root;
	TdfParser::TdfSection* g = root.construct_subsection("GAME");
	g->add_name_value("MapName", ArchiveNameResolver::GetMap(map));
	g->add_name_value("GameType", ArchiveNameResolver::GetGame(game));
	g->AddPair("IsHost", 1);
	g->add_name_value("MyPlayerName", playerName);

	TdfParser::TdfSection* player = g->construct_subsection("PLAYER0");
	player->add_name_value("Name", playerName);
	player->AddPair("Team", 0);
	TdfParser::TdfSection* team = g->construct_subsection("TEAM0");
	team->AddPair("TeamLeader", 0);
	team->AddPair("AllyTeam", 0);
	g->construct_subsection("ALLYTEAM0")->AddPair("NumAllies", 0);
	g->construct_subsection("MODOPTIONS")->AddPair("MinimalSetup", 1);

	std::ostringstream text;
	root.print(text);
	return text.str();
}

} // namespace StartScriptGen
