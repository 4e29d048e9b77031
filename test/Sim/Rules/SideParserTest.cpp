/*
 * Checks how SideParser reads the list of sides from a game's gamedata/sidedata.lua. Each test
 * mounts Lua text as a game archive through the fixture, calls Load on one SideParser and compares
 * its side list, its lookups, its errorLog or the captured log. A script that fails to run makes
 * Load return false and fills errorLog, while a bad entry is only logged and left out.
 */
#include "Sim/Rules/SideParser.h"

#include "Records/Setup/GameSetup.h"
#include "SimTestUtil.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
class SideParserTest : public CGameContentTest {
protected:
	/// Loads the sides of a game whose "gamedata/sidedata.lua" is `chunk` (none when null).
	bool Load(const char* chunk, bool withBaseContent = false)
	{
		std::map<std::string, std::string> files;
		// A null chunk leaves the game without the file, so only the base content can supply one.
		if (chunk != nullptr)
			files["gamedata/sidedata.lua"] = chunk;
		Mount(files, withBaseContent);
		return sides.Load();
	}

	// Puts each side on one line as case name, lower-case name and start unit, for example
	// "Blue/blue/bluebase", so a whole list is compared at once, order included.
	std::vector<std::string> SideNames() const
	{
		std::vector<std::string> names;
		for (const SideParser::Data& side : sides.sideInfo)
			names.push_back(side.caseName + "/" + side.sideName + "/" + side.startUnit);
		return names;
	}

	SideParser sides;
};
} // namespace

TEST_F(SideParserTest, NamesKeepTheirCaseAndLookupsIgnoreIt)
{
	ASSERT_TRUE(Load("return { { name = 'Blue', startUnit = 'BlueBase' }, { name = 'RED', startUnit = 'redbase' } }"));
	EXPECT_EQ(SideNames(), (std::vector<std::string>{"Blue/blue/bluebase", "RED/red/redbase"}));
	EXPECT_EQ(sides.GetSideName(0), "blue");
	// The u suffix marks the argument as an index. A plain 0 is also a null pointer constant and
	// could match the overload that takes a name.
	EXPECT_EQ(sides.GetCaseName(0u), "Blue");
	EXPECT_EQ(sides.GetStartUnit(1u), "redbase");
	EXPECT_EQ(sides.GetStartUnit("BLUE"), "bluebase");
	EXPECT_EQ(sides.GetCaseName("red"), "RED");
	ASSERT_NE(sides.FindSide("bLuE"), nullptr);
	EXPECT_EQ(sides.FindSide("bLuE")->caseName, "Blue");

	const std::string fallback = "none";
	// Two sides are loaded, so the valid indices are 0 and 1. Index 2 is the first one past the
	// end, and an unknown name gets the fallback in the same way.
	EXPECT_EQ(sides.GetSideName(5, fallback), "none");
	EXPECT_EQ(sides.GetCaseName(2u, fallback), "none");
	EXPECT_EQ(sides.GetStartUnit("green", fallback), "none");
	EXPECT_EQ(sides.GetCaseName("green"), "");
	EXPECT_EQ(sides.FindSide("green"), nullptr);
	EXPECT_EQ(sides.errorLog, "");
}

TEST_F(SideParserTest, BadEntriesAreLoggedAndSkipped)
{
	CLogCapture capture;
	ASSERT_TRUE(Load("return {"
	                 "  { name = 'Blue', startUnit = 'BlueBase' },"
	                 "  { startUnit = 'x' },"
	                 "  { name = 'Green' },"
	                 "  { name = 'blue', startUnit = 'other' },"
	                 "  'not a table',"
	                 "  { name = 'Red', startUnit = 'RedBase' },"
	                 "}"));
	EXPECT_EQ(SideNames(), (std::vector<std::string>{"Blue/blue/bluebase", "Red/red/redbase"}));
	// Entries are numbered from 1, as in Lua. Names are compared in lower case, so 'blue' repeats
	// 'Blue', and an entry that is not a table counts as one without a name.
	EXPECT_EQ(capture.Texts(),
	          (std::vector<std::string>{"Error: Missing side name: 2", "Error: Missing side start unit: green",
	                                    "Error: Duplicate side name: blue", "Error: Missing side name: 5"}));
}

TEST_F(SideParserTest, AGapEndsTheList)
{
	// The list is read from index 1 upwards until an index is missing. Index 3 is absent, so 4 is
	// not reached, and the entry with a text key is not part of the sequence.
	ASSERT_TRUE(Load("return { [1] = { name = 'A', startUnit = 'a' }, [2] = { name = 'B', startUnit = 'b' },"
	                 "         [4] = { name = 'D', startUnit = 'd' }, extra = { name = 'E', startUnit = 'e' } }"));
	EXPECT_EQ(SideNames(), (std::vector<std::string>{"A/a/a", "B/b/b"}));
}

TEST_F(SideParserTest, AFileThatFailsToRunIsAnError)
{
	EXPECT_FALSE(Load("error('no sides')"));
	EXPECT_EQ(sides.errorLog, "Side-Parser: [pcall] error 2 (\"[string \"gamedata/sidedata.lua\"]:1: no sides\") in "
	                          "gamedata/sidedata.lua");
	EXPECT_TRUE(sides.sideInfo.empty());

	// a later load that succeeds clears the error and starts a fresh list
	ASSERT_TRUE(Load("return { { name = 'A', startUnit = 'a' } }"));
	EXPECT_EQ(sides.errorLog, "");
	ASSERT_TRUE(Load("return { { name = 'B', startUnit = 'b' } }"));
	EXPECT_EQ(SideNames(), std::vector<std::string>{"B/b/b"});

	// With no file in the game and no base content, the load fails. The base content's own file
	// makes the same call succeed with an empty list.
	EXPECT_FALSE(Load(nullptr, false));
	EXPECT_NE(sides.errorLog.find("Side-Parser: "), std::string::npos);
}

TEST_F(SideParserTest, TheBaseContentGivesAGameWithoutSidesNone)
{
	ASSERT_TRUE(Load(nullptr, true)) << sides.errorLog;
	EXPECT_TRUE(sides.sideInfo.empty());
}

TEST_F(SideParserTest, SidesMayDependOnTheGameOptions)
{
	CGameSetup setup;
	setup.modOptions["start"] = "Fortress";
	const CGameSetup* savedSetup = gameSetup;
	gameSetup = &setup;
	// The result is kept instead of asserted at once, because a failing ASSERT_TRUE leaves the
	// function and would skip putting gameSetup back.
	const bool loaded = Load("return { { name = 'Blue', startUnit = Tarnel.GetModOptions().start } }");
	gameSetup = savedSetup;
	ASSERT_TRUE(loaded) << sides.errorLog;
	EXPECT_EQ(sides.GetStartUnit(0u), "fortress");
}
