/*
 * Builds start scripts as a tree of TDF sections and prints the tree to a string.
 * CreateMinimalSetupSections lays down the local player's side. Both public builders then fetch
 * GAME again from the same root and add their own part to it: a mod option, or the opponent with
 * team 1 and ally team 1.
 */
#include "Game/StartScriptGen.h"

#include "ExternalAI/AIScriptHandler.h"
#include "Records/Setup/SkirmishAIData.h"
#include "System/Config/ConfigHandler.h"
#include "System/FileSystem/ArchiveNameResolver.h"

#include <sstream>

namespace {
std::string Print(const TdfParser::TdfSection& root)
{
	std::ostringstream text;
	root.print(text);
	return text.str();
}

/// Writes the opponent into GAME; true when it is an AI, whose team the local player leads.
bool AddOpponent(TdfParser::TdfSection& game, const std::string& opponent,
                 const StartScriptGen::TestScriptLookup& lookup)
{
	// A test-script title wins over a short name, and an empty opponent never reaches the lookup.
	if (const SkirmishAIData* data = opponent.empty() ? nullptr : lookup(opponent)) {
		TdfParser::TdfSection* ai = game.construct_subsection("AI0");
		ai->add_name_value("Name", "Enemy");
		ai->add_name_value("ShortName", data->shortName);
		ai->add_name_value("Version", data->version);
		ai->AddPair("Host", 0);
		ai->AddPair("Team", 1);
		return true;
	}
	// Text that matches no title is taken as a short name without a check, and no Version is
	// written for it.
	if (!opponent.empty()) {
		TdfParser::TdfSection* ai = game.construct_subsection("AI0");
		ai->add_name_value("Name", "AI: " + opponent);
		ai->add_name_value("ShortName", opponent);
		ai->AddPair("Host", 0);
		ai->AddPair("Team", 1);
		return true;
	}
	TdfParser::TdfSection* player = game.construct_subsection("PLAYER1");
	player->add_name_value("Name", "Enemy");
	player->AddPair("Team", 1);
	return false;
}

// The title is tested before the record is fetched, and the pointer refers to a record the caller
// does not own.
const SkirmishAIData* InstalledTestScript(const std::string& title)
{
	const CAIScriptHandler& handler = CAIScriptHandler::Instance();
	return handler.IsSkirmishAITestScript(title) ? &handler.GetSkirmishAIData(title) : nullptr;
}
} // namespace

namespace StartScriptGen {

void CreateMinimalSetupSections(TdfParser::TdfSection& root, const std::string& mapName, const std::string& gameName)
{
	const std::string playerName = configHandler->GetString("name");

	TdfParser::TdfSection* g = root.construct_subsection("GAME");
	g->add_name_value("MapName", mapName);
	g->add_name_value("GameType", gameName);
	g->AddPair("IsHost", 1);
	g->add_name_value("MyPlayerName", playerName);

	TdfParser::TdfSection* player = g->construct_subsection("PLAYER0");
	player->add_name_value("Name", playerName);
	player->AddPair("Team", 0);
	TdfParser::TdfSection* team = g->construct_subsection("TEAM0");
	team->AddPair("TeamLeader", 0);
	team->AddPair("AllyTeam", 0);
	g->construct_subsection("ALLYTEAM0")->AddPair("NumAllies", 0);
}

std::string CreateMinimalSetup(const std::string& game, const std::string& map)
{
	TdfParser::TdfSection root;
	// Names are resolved here, while CreateDefaultSetup writes them as given. The two also take
	// game and map in opposite order, and since both are strings a swap would compile.
	CreateMinimalSetupSections(root, ArchiveNameResolver::GetMap(map), ArchiveNameResolver::GetGame(game));
	root.construct_subsection("GAME")->construct_subsection("MODOPTIONS")->AddPair("MinimalSetup", 1);
	return Print(root);
}

std::string CreateDefaultSetup(const std::string& map, const std::string& game, const std::string& opponent,
                               const std::string& callerPlayerName)
{
	// Passes the installed AIs as the lookup, so both overloads build the script by one path.
	return CreateDefaultSetup(map, game, opponent, callerPlayerName, InstalledTestScript);
}

std::string CreateDefaultSetup(const std::string& map, const std::string& game, const std::string& opponent,
                               const std::string& /*callerPlayerName*/, const TestScriptLookup& lookup)
{
	TdfParser::TdfSection root;
	CreateMinimalSetupSections(root, map, game);
	TdfParser::TdfSection* g = root.construct_subsection("GAME");
	const bool aiOpponent = AddOpponent(*g, opponent, lookup);

	TdfParser::TdfSection* team = g->construct_subsection("TEAM1");
	// TeamLeader is a player number: an AI's team is led by player 0, the one that hosts it, and a
	// human opponent's by PLAYER1.
	team->AddPair("TeamLeader", aiOpponent ? 0 : 1);
	team->AddPair("AllyTeam", 1);
	g->construct_subsection("ALLYTEAM1")->AddPair("NumAllies", 0);
	return Print(root);
}

} // namespace StartScriptGen
