/*
 * Turns a few choices into the text of a start script: names are stripped of script syntax,
 * optional blocks become empty strings when their choice is empty, and one format call joins the
 * pieces. The team count and the team blocks both come from the side table, so they cannot
 * disagree. Levels stands apart and only looks up an option in the list it is given.
 */
#include "Interface/Menu/DemoPlay.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace {
constexpr std::array<const char*, 2> Sides = {"Verdant", "Crimson"};

std::string Teams()
{
	std::string text;
	// Each team is alone in its alliance: i = 1 gives [TEAM1] with AllyTeam=1 and side Crimson,
	// then [ALLYTEAM1].
	for (std::size_t i = 0; i < Sides.size(); ++i) {
		text += fmt::format("\t[TEAM{0}]\n\t{{\n\t\tTeamLeader=0;\n\t\tAllyTeam={0};\n\t\tSide={1};\n\t}}\n"
		                    "\t[ALLYTEAM{0}]\n\t{{\n\t\tNumAllies=0;\n\t}}\n",
		                    i, Sides[i]);
	}
	return text;
}
} // namespace

namespace DemoPlay {

std::string ScriptSafeName(const std::string& name)
{
	std::string safe = name;
	std::erase_if(safe, [](char c) { return std::string_view(";{}[]=\r\n").find(c) != std::string_view::npos; });
	return safe;
}

std::string StartScript(const SChoice& choice)
{
	const std::string player = ScriptSafeName(choice.playerName);
	const std::string opponent = ScriptSafeName(choice.opponent);
	const std::string level =
	    choice.level.empty() ? "" : fmt::format("\t\t{}={};\n", LevelOption, ScriptSafeName(choice.level));
	// Tests the stripped name, so an opponent made only of dropped characters writes no AI block.
	// "Foo" gives Name=FooBot and ShortName=Foo on team 1.
	const std::string ai = opponent.empty() ? ""
	                                        : fmt::format("\t[AI0]\n\t{{\n\t\tName={0}Bot;\n\t\tShortName={0};\n"
	                                                      "\t\tTeam=1;\n\t\tHost=0;\n\t}}\n",
	                                                      opponent);
	// The order of the entries is the play command's: the two scripts compare as text.
	return fmt::format("[GAME]\n{{\n\tGameType={};\n\tMapName={};\n\tFixedRNGSeed={};\n"
	                   "\tGameStartDelay=4;\n\tStartPosType=0;\n\tNumTeams={};\n"
	                   "\t[MODOPTIONS]\n\t{{\n\t\ttime_limit=0;\n{}\t}}\n"
	                   "\tIsHost=1;\n\tOnlyLocal=1;\n\tMyPlayerName={};\n\tNumPlayers=1;\n"
	                   "\t[PLAYER0]\n\t{{\n\t\tName={};\n\t\tSpectator=0;\n\t\tTeam=0;\n\t}}\n"
	                   "{}{}}}\n",
	                   ScriptSafeName(choice.game), ScriptSafeName(choice.map), Seed, Sides.size(), level, player,
	                   player, Teams(), ai);
}

std::vector<OptionListItem> Levels(const std::vector<Option>& gameOptions)
{
	const auto it = std::ranges::find(gameOptions, std::string(LevelOption), &Option::key);
	if (it == gameOptions.end() || it->type != OptionType::List)
		return {};
	return it->list;
}

} // namespace DemoPlay
