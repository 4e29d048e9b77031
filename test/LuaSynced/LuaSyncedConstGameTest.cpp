// The world's groups of the Game constant table on the unit world: the unit
// limit, the map's size and information, the mod rules, the armour and
// category lists and the start script's values.
#include "Records/Setup/GameSetup.h"
#include "LuaHosting/LuaConstGame.h"
#include "Lua/LuaSyncedApiTestUtil.h"
#include "Map/ReadMap.h"
#include "Sim/Rules/DamageArrayHandler.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Units/CategoryHandler.h"

// Runs Lua snippets against a Game table that each test fills at the moment it chooses. What the
// world holds when FillGame runs is what the snippets see.
class CLuaSyncedConstGameTest : public CLuaApiTest {
protected:
	void TearDown() override
	{
		// modInfo is global and outlives the fixture, so a test's changes are undone here before
		// the world goes.
		modInfo.ResetState();
		CLuaApiTest::TearDown();
	}

	/// A fresh Game table in the handle, filled from the world as it is now.
	void FillGame()
	{
		lua_State* L = handle->State();
		// PushEntries writes into the table on top of the stack, and lua_setglobal then pops it
		// and replaces any earlier Game table.
		lua_newtable(L);
		ASSERT_TRUE(LuaConstGame::PushEntries(L));
		lua_setglobal(L, "Game");
	}

	// Several return values come back from Run as one text joined by tabs, so an expected text
	// holds a tab between each pair of values.
	void Check(std::initializer_list<std::pair<const char*, std::string>> cases)
	{
		for (const auto& [code, expected] : cases)
			EXPECT_EQ(Run(code), expected) << code;
	}
};

TEST_F(CLuaSyncedConstGameTest, MapAndUnitGroupsFollowTheWorld)
{
	FillGame();
	// The map is counted in squares: 64 squares make one unit of mapX, and a square is 8 long in
	// mapSizeX. With 128 squares mapX would be 2 and mapSizeX 1024.
	const int squares = mapDims.mapx;
	Check({
	    {"return Game.mapX, Game.mapY", std::to_string(squares / 64) + "\t" + std::to_string(mapDims.mapy / 64)},
	    {"return Game.mapSizeX, Game.mapSizeZ", std::to_string(squares * 8) + "\t" + std::to_string(mapDims.mapy * 8)},
	    {"return type(Game.maxUnits), Game.maxUnits > 0, type(Game.windMax), Game.mapDamage",
	     "number\ttrue\tnumber\ttrue"},
	    {"return type(Game.mapName), type(Game.gravity), Game.gravity > 0", "string\tnumber\ttrue"},
	    {"return Game.startPosType ~= nil, Game.ghostedBuildings ~= nil, Game.demoPlayName", "true\ttrue\tnil"},
	    // no mod archive was loaded: the whole mod group stays away
	    {"return Game.gameName, Game.modVersion, Game.constructionDecay", "nil\tnil\tnil"},
	});
}

TEST_F(CLuaSyncedConstGameTest, ArmorTypesMapBothWaysFromZeroAndCategoriesCountTheirPositions)
{
	// The names go in with capitals and a leading blank, but the table lists them as `tank` and
	// `ship`; looking up SHIP finds nothing.
	CCategoryHandler::Instance()->GetCategory("Tank");
	CCategoryHandler::Instance()->GetCategory(" SHIP");
	// A mask with every bit set asks for the names of all categories, those added above among
	// them.
	const auto categories = CCategoryHandler::Instance()->GetCategoryNames(~0u);
	FillGame();
	const auto& names = damageArrayHandler.GetTypeNames();
	ASSERT_FALSE(names.empty());
	// The loop visits the number keys, follows each to its name and back, and counts them. The
	// count must equal the number of type names, so a gap or a pair that does not lead back fails.
	Check({
	    {"return Game.armorTypes[0]", names[0]},
	    {"return Game.armorTypes[Game.armorTypes[0]]", "0"},
	    {"local n = 0; for k, v in pairs(Game.armorTypes) do if type(k) == 'number' then n = n + 1; "
	     "if Game.armorTypes[v] ~= k then return 'broken at ' .. k end end end; return n",
	     std::to_string(names.size())},
	    {"return Game.tarnelCategories.tank ~= Game.tarnelCategories.ship, Game.tarnelCategories.SHIP", "true\tnil"},
	});
	// The value is the position of a category and not its bit mask: the third name gives 2, not 4.
	for (size_t i = 0; i < categories.size(); ++i)
		EXPECT_EQ(Run("return Game.tarnelCategories['" + categories[i] + "']"), std::to_string(i));
}

TEST_F(CLuaSyncedConstGameTest, ModRulesAppearOnceTheGameIsLoaded)
{
	// Filled in by hand in place of a loaded mod. This has to happen before FillGame, which copies
	// the values.
	modInfo.filename = "tanks.qdz";
	modInfo.humanName = "Tanks";
	modInfo.humanNameVersioned = "Tanks 1.2";
	modInfo.shortName = "TK";
	modInfo.version = "1.2";
	// The factor has several resources, but Lua gets its energy part as a single number. The
	// transport flag set below reads as 1 and its unset neighbour as 0, while constructionDecay
	// stays a boolean.
	modInfo.resurrectEnergyCostFactor.energy = 0.25f;
	modInfo.transportShip = true;
	setup.hostDemo = true;
	// Lua sees the demo's name without its folder and its ending.
	setup.demoName = "demos/20260101_match.tdf";
	FillGame();
	Check({
	    {"return Game.gameName, Game.gameShortName, Game.gameVersion, Game.modVersion", "Tanks\tTK\t1.2\t1.2"},
	    {"return Game.resurrectEnergyCostFactor, Game.transportShip, Game.transportAir", "0.25\t1\t0"},
	    {"return Game.constructionDecay, Game.allowEnginePlayerlist", "true\ttrue"},
	    {"return Game.demoPlayName", "20260101_match"},
	});
}

TEST_F(CLuaSyncedConstGameTest, AFilledTableKeepsItsValuesWhenTheWorldChanges)
{
	// The order is the point here: the table is filled while no mod is set, and the later change
	// to modInfo must not show. The check on mapX proves that the table itself is still there.
	FillGame();
	modInfo.filename = "late.qdz";
	EXPECT_EQ(Run("return Game.gameName, Game.mapX ~= nil"), "nil\ttrue");
}
