/*
 * Tests how MapParser picks a map's Lua configuration, runs it and answers questions about it. The
 * fixture tests first mount archives with chosen files, then construct a parser on a map path, and
 * then read validity, the root table, start positions and the error log. The mount has to come
 * first, because the parser looks its files up in the global VFS. The error log changes with calls
 * on the parser, so the order of the checks within a test is part of what is tested.
 */
#include "LuaHosting/MapParser.h"

#include "Records/Setup/GameSetup.h"
#include "LuaHosting/LuaTable.h"
#include "MapTestUtil.h"
#include "System/float3.h"

#include <gtest/gtest.h>

namespace {
class MapParserTest : public CMapContentTest {};

/// Installs a game setup for the test's lifetime.
class CScopedGameSetup {
public:
	// Keeps only the address, so the setup passed in must outlive this object; a temporary would
	// leave `gameSetup` dangling.
	explicit CScopedGameSetup(const CGameSetup& setup) { gameSetup = &setup; }
	// Goes back to gLocalGameSetup, not to the pointer found at construction, so nested instances
	// would not restore the outer setup.
	~CScopedGameSetup() { gameSetup = &gLocalGameSetup; }
	CScopedGameSetup(const CScopedGameSetup&) = delete;
	CScopedGameSetup& operator=(const CScopedGameSetup&) = delete;
};
} // namespace

TEST(MapParser, LegacyConfigNameReplacesOnlyTheQmfExtension)
{
	// The extension matches in either case while the rest of the path keeps its spelling:
	// "maps/Land.QMF" becomes "maps/Land.qmd". A ".qmf" inside a folder name is not an extension
	// and stays.
	const struct {
		const char* path;
		const char* expected;
	} cases[] = {
	    {"maps/land.qmf", "maps/land.qmd"}, {"maps/Land.QMF", "maps/Land.qmd"}, {"land.qmf", "land.qmd"},
	    {"maps/land.txt", "maps/land.txt"}, {"maps/land", "maps/land"},         {"maps.qmf/land", "maps.qmf/land"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.path);
		EXPECT_EQ(MapParser::GetMapConfigName(c.path), c.expected);
	}
}

TEST_F(MapParserTest, ConfigurationSeesTheMapFileAndTheMapOptions)
{
	CGameSetup setup;
	setup.mapOptions.insert("size", "7");
	// Declared after `setup`, so it is destroyed first and the global pointer is reset while the
	// setup still exists.
	const CScopedGameSetup installed(setup);
	Mount({{"mapinfo.lua", "local o = Tarnel.GetMapOptions()\n"
	                       "return {name = Map.fileName, full = Map.fullName, cfg = Map.configFile, size = o.size}"}});

	MapParser parser("maps/Desert Pass.qmf");
	ASSERT_TRUE(parser.IsValid()) << parser.GetErrorLog();
	const LuaTable root = parser.GetRoot();
	EXPECT_EQ(root.Get("name", ""), "Desert Pass.qmf");
	EXPECT_EQ(root.Get("full", ""), "maps/Desert Pass.qmf");
	EXPECT_EQ(root.Get("cfg", ""), "maps/Desert Pass.qmd");
	EXPECT_EQ(root.Get("size", ""), "7");
}

TEST_F(MapParserTest, WhichConfigurationRuns)
{
	const struct {
		std::map<std::string, std::string> mapFiles;
		bool helper;
		bool valid;
		const char* name;
		const char* error;
		const char* why;
	} cases[] = {
	    {{{"mapinfo.lua", "return {name = 'own'}"}}, true, true, "own", "", "the map's own configuration wins"},
	    {{{"maps/old.qmf", "x"}}, true, true, "old", "", "the map helper serves a map without one"},
	    {{{"maps/old.qmf", "x"}},
	     false,
	     false,
	     "",
	     "could not open file: maphelper/mapinfo.lua",
	     "neither file: invalid with the parser's message"},
	    {{{"mapinfo.lua", "return {"}}, false, false, "", "[loadbuf] error", "a syntax error"},
	    {{{"mapinfo.lua", "return 5"}}, false, true, "", "", "no table: valid and empty"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		Mount(c.mapFiles, {}, c.helper);
		MapParser parser("maps/old.qmf");
		EXPECT_EQ(parser.IsValid(), c.valid);
		// Compares only as many characters as the case gives, since the rest of a Lua message may
		// vary. An empty expectation therefore matches anything here, and IsValid carries the
		// check. This has to run before GetRoot, which wipes the log.
		EXPECT_EQ(parser.GetErrorLog().substr(0, std::string(c.error).size()), c.error);
		EXPECT_EQ(parser.GetRoot().Get("name", ""), c.name);
		EXPECT_EQ(parser.GetErrorLog(), "") << "GetRoot clears the error log";
	}
}

TEST_F(MapParserTest, MapHelperTurnsALegacyConfigIntoTheConfiguration)
{
	// a stand-in text parser: the helper only relies on ParseText's contract
	SetBaseFiles({{"gamedata/parse_tdf.lua",
	               "return {ParseText = function(text) return {MAP = {Description = text, Gravity = 80,\n"
	               "  ATMOSPHERE = {MaxWind = 3}, TEAM0 = {StartPosX = 10, StartPosZ = 20},\n"
	               "  team1 = {startposx = '30', startposz = 40}}} end}"}});
	// Mounts the map, the base archive with the text parser, and the map helper together; the map
	// has no mapinfo.lua, so the helper's one runs.
	Mount({{"maps/old.qmf", "x"}, {"maps/old.qmd", "legacy text"}}, {}, true);

	MapParser parser("maps/old.qmf");
	ASSERT_TRUE(parser.IsValid()) << parser.GetErrorLog();
	const LuaTable root = parser.GetRoot();
	// The chunk wrote `Description`, `ATMOSPHERE` and `TEAM0`, yet lower-case lookups find them.
	EXPECT_EQ(root.Get("description", ""), "legacy text");
	EXPECT_EQ(root.Get("gravity", 0), 80);
	EXPECT_EQ(root.SubTable("atmosphere").Get("maxwind", 0), 3);
	EXPECT_EQ(root.Get("mapfile", ""), "maps/old.qmf");
	float3 pos(1.0f, 2.0f, 3.0f);
	ASSERT_TRUE(parser.GetStartPos(1, pos));
	// Team 1 gave x as the string '30', which still converts to a number; y keeps the 2 it came in
	// with.
	EXPECT_EQ(pos, float3(30.0f, 2.0f, 40.0f));
	ASSERT_TRUE(parser.GetStartPos(0, pos));
	EXPECT_EQ(pos, float3(10.0f, 2.0f, 20.0f));
}

TEST_F(MapParserTest, StartPositionsPerTeam)
{
	Mount({{"mapinfo.lua", "return {teams = {[0] = {startPos = {x = 100, z = 200}}, [2] = {startPos = {x = 5}},\n"
	                       "  [3] = {startPos = {x = 'abc', z = true}}}}"}});
	MapParser parser("maps/m.qmf");

	const struct {
		int team;
		bool found;
		float3 expected;
		const char* error;
		const char* why;
	} cases[] = {
	    {0, true, {100.0f, 7.0f, 200.0f}, "", "both coordinates; y untouched"},
	    {1,
	     false,
	     {1.0f, 7.0f, 2.0f},
	     "[MapParser] start-position for team 1 not defined in the map's config",
	     "a team the map does not describe"},
	    {2, true, {5.0f, 7.0f, 2.0f}, "", "z kept where the table lacks it"},
	    {3, true, {1.0f, 7.0f, 2.0f}, "", "a word or a boolean keeps the coordinate"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		// A fresh position for each case, with three different values, shows which coordinates
		// were written: team 2 has only x = 5, so (1, 7, 2) becomes (5, 7, 2).
		float3 pos(1.0f, 7.0f, 2.0f);
		EXPECT_EQ(parser.GetStartPos(c.team, pos), c.found);
		EXPECT_EQ(pos, c.expected);
		EXPECT_EQ(parser.GetErrorLog(), c.error) << "each call clears the earlier message";
	}
}

TEST_F(MapParserTest, StartPositionsOfAnArrayStartAtTeamOneAndAnInvalidParserReportsItsError)
{
	// A Lua list without explicit keys starts at index 1, so its first entry belongs to team 1 and
	// team 0 has none.
	Mount({{"mapinfo.lua", "return {teams = {{startPos = {x = 1, z = 2}}}}"}});
	MapParser listed("maps/m.qmf");
	float3 pos;
	EXPECT_FALSE(listed.GetStartPos(0, pos));
	EXPECT_TRUE(listed.GetStartPos(1, pos));

	Mount({{"mapinfo.lua", "error('broken')"}});
	MapParser broken("maps/m.qmf");
	EXPECT_FALSE(broken.GetStartPos(4, pos));
	// rfind with position 0 can match only at the start, which makes this a prefix test; the text
	// after it is left open.
	EXPECT_EQ(broken.GetErrorLog().rfind("[MapParser] can not get start-position for team 4: [pcall] error 2", 0), 0u)
	    << broken.GetErrorLog();
}
