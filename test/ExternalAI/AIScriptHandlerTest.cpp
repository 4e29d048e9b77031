// The player-versus-AI test games: titles from the installed AIs' keys, sorted
// by title, found by exact title only.
#include "ExternalAI/AIScriptHandler.h"

#include "ExternalAI/SkirmishAIKey.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

TEST(AIScriptHandler, TitlesNameEachAIAndSortAsBytes)
{
	const std::set<SkirmishAIKey> keys = {{"B", "1.0"}, {"A", "0.5"}, {"A", ""}, {"a", "2"}};
	const CAIScriptHandler::ScriptList scripts = CAIScriptHandler::MakeScripts(keys);
	std::vector<std::string> titles;
	for (const auto& [title, data] : scripts) {
		titles.push_back(title);
		EXPECT_EQ(data.team, -1);
		EXPECT_EQ(data.name, "no name");
		EXPECT_EQ(data.status, 10);
	}
	EXPECT_EQ(titles, (std::vector<std::string>{"Player vs. AI: A ", "Player vs. AI: A 0.5", "Player vs. AI: B 1.0",
	                                            "Player vs. AI: a 2"}));
	EXPECT_EQ(scripts[2].second.shortName, "B");
	EXPECT_EQ(scripts[2].second.version, "1.0");
}

TEST(AIScriptHandler, OnlyTheExactTitleIsAScript)
{
	// the catalogue of this test program has no AI installed: the list is empty
	const CAIScriptHandler& handler = CAIScriptHandler::Instance();
	EXPECT_FALSE(handler.IsSkirmishAITestScript("Player vs. AI: E 0.5"));
	try {
		(void)handler.GetSkirmishAIData("T ");
		FAIL() << "no such script";
	} catch (const std::runtime_error& e) {
		EXPECT_STREQ(e.what(), "start-script \"T \" does not exist");
	}
}
