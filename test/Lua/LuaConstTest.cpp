// The constant tables CMD, CMDTYPE, COB, SFX, GL, Engine, Game and Platform.
#include "LuaHosting/LuaConstCMD.h"
#include "LuaHosting/LuaConstCOB.h"
#include "LuaHosting/LuaConstEngine.h"
#include "LuaHosting/LuaConstGL.h"
#include "LuaHosting/LuaConstGame.h"
#include "LuaUnsynced/LuaConstPlatform.h"
#include "LuaSynced/LuaFillerRegistry.h"
#include "LuaHosting/LuaLibs.h"
#include "LuaHostTestUtil.h"
#include "System/FontHandler.h"
#include "System/Platform/Misc.h"

#include <gtest/gtest.h>

namespace {
// Fills Lua tables through the engine's own PushEntries functions and checks them by running short
// scripts whose results are compared as text. The fixture installs most tables as globals in its
// constructor; the Platform test adds its own. Values that depend on the font setting are fixed
// when a table is filled, so tests that change that setting must fill a table again to see the
// effect. The derived fixture repeats the set-up in a synced state, where machine-dependent values
// must not show.
class LuaConstTest : public testing::Test {
protected:
	// The synced flag goes to the state before any table is filled, because fillers give different
	// values for a synced state.
	explicit LuaConstTest(bool synced = false) : L(synced)
	{
		LuaLibs::OpenSynced(L);
		Install("CMD", LuaConstCMD::PushEntries);
		Install("CMDTYPE", LuaConstCMDTYPE::PushEntries);
		Install("COB", LuaConstCOB::PushEntries);
		Install("SFX", LuaConstSFX::PushEntries);
		Install("GL", LuaConstGL::PushEntries);
		Install("Engine", LuaConstEngine::PushEntries);
		Install("Game", LuaConstGame::PushEntries);
		// Counts the keys of a table, or only those whose type is named by kind. Counting string
		// and number keys separately shows how many names have a reverse entry.
		EvalLua(L, "function count(t, kind) local n = 0; for k in pairs(t) do "
		           "if kind == nil or type(k) == kind then n = n + 1 end end; return n end");
	}

	// Creates a table, lets the filler write into it and then pops it into the global. Installing
	// under a name already in use replaces the old table.
	void Install(const char* name, bool (*push)(lua_State*))
	{
		lua_newtable(L);
		EXPECT_TRUE(push(L));
		lua_setglobal(L, name);
	}

	// Several results from one script arrive separated by tabs, and a missing value reads as
	// "nil".
	void Check(std::initializer_list<std::pair<const char*, const char*>> cases)
	{
		for (const auto& [code, expected] : cases)
			EXPECT_EQ(EvalLua(L, code), expected) << code;
	}

	CEngineLuaState L;
};
} // namespace

TEST_F(LuaConstTest, CommandTablesMapBothWaysExceptAliasesAndNamedConstants)
{
	// DGUN and MANUALFIRE both give 105, but CMD[105] can hold only one name, MANUALFIRE. Plain
	// constants have no reverse entry either: FIRESTATE_NONE is -1, yet CMD[-1] is nil. That is
	// why there are 60 string keys and only 39 number keys.
	Check({
	    {"return CMD[105], CMD.DGUN, CMD.MANUALFIRE", "MANUALFIRE\t105\t105"},
	    {"return CMD[20], CMD.LOOPBACKATTACK, CMD.ATTACK", "ATTACK\t20\t20"},
	    {"return CMD[10], CMD.IDLEMODE, CMD[145]", "MOVE\t145\tIDLEMODE"},
	    {"return CMD[3], CMD[-1], CMD.OPT_SHIFT, CMD.FIRESTATE_NONE", "nil\tnil\t32\t-1"},
	    {"return count(CMD, 'string'), count(CMD, 'number')", "60\t39"},
	    {"return CMDTYPE[20], CMDTYPE[15], CMDTYPE.NUMBER", "ICON_BUILDING\tnil\t23"},
	    {"return count(CMDTYPE, 'string'), count(CMDTYPE, 'number')", "15\t15"},
	});
}

TEST_F(LuaConstTest, CobAndSfxTablesHoldTheScriptValues)
{
	// The second script searches by value, so it fails if any name at all holds 21.
	Check({
	    {"return COB.UPRIGHT, COB.GROUND_WATER_HEIGHT, COB.PIECE_PITCH, count(COB)", "79\t78\t140\t78"},
	    {"for k, v in pairs(COB) do if v == 21 then return k end end; return 'none'", "none"},
	    {"return SFX.GLOBAL, SFX.RECURSIVE, SFX.EXPLODE == SFX.EXPLODE_ON_HIT, SFX.FALL, SFX.VTOL, count(SFX)",
	     "16384\t16384\ttrue\t0\t0\t20"},
	});
}

TEST_F(LuaConstTest, GlTableHoldsTheEnumerantValues)
{
	// GL_ALL_BARRIER_BITS is 4294967295, which single precision cannot hold; the nearest value is
	// 4294967296. The nil for DEPTH_TEST shows that the table carries a selection of enumerants.
	Check({
	    {"return GL.TRIANGLES, GL.SRC_ALPHA, GL.TEXTURE_2D", "4\t770\t3553"},
	    {"return GL.COLOR_ATTACHMENT0_EXT, GL.COLOR_ATTACHMENT0, GL.TRANSFORM_FEEDBACK_BARRIER_BIT",
	     "36064\t36064\t2048"},
	    {"return GL.ALL_ATTRIB_BITS, GL.ALL_BARRIER_BITS == 4294967296", "-1\ttrue"},
	    {"return GL.POINT, GL.POINTS, GL.LINE, GL.LINES", "6912\t0\t6913\t1"},
	    {"return count(GL), GL.DEPTH_TEST", "276\tnil"},
	    {"for k in pairs(GL) do if k:find('^GL_') then return k end end; return 'none'", "none"},
	});
}

TEST_F(LuaConstTest, EngineTableDescribesTheBuild)
{
	Check({
	    {"return Engine.gameSpeed, Engine.maxCustomPaletteID", "30\t1791"},
	    {"return Engine.FeatureSupport.gunshipCruiseAltitudeMultiplier, Engine.FeatureSupport.noAutoShowMetal",
	     "1.5\tfalse"},
	    {"return Engine.wordSize", "64"},
	    {"return type(Engine.version), type(Engine.versionFull), Engine.buildFlags", "string\tstring\t"},
	    {"local c = Engine.textColorCodes; return c.Color:byte(), c.ColorAndOutline:byte(), c.Reset:byte()",
	     "255\t254\t8"},
	});
	// A process-wide setting, put back right after the fill so that other tests are not affected.
	// The first Engine table was filled earlier and keeps 255, while Engine2 gets 17 and 18.
	fontHandler.disableOldColorIndicators = true;
	lua_newtable(L);
	LuaConstEngine::PushEntries(L);
	lua_setglobal(L, "Engine2");
	fontHandler.disableOldColorIndicators = false;
	Check({{"local c = Engine2.textColorCodes; return c.Color:byte(), c.ColorAndOutline:byte()", "17\t18"},
	       {"return Engine.textColorCodes.Color:byte()", "255"}});
}

TEST_F(LuaConstTest, GameTableHoldsLimitsAndCodesWithoutAMapOrGame)
{
	// No map or game is loaded, so their fields are absent rather than zero, while the fixed
	// limits are still there.
	Check({
	    {"return Game.maxTeams, Game.maxPlayers, Game.squareSize, Game.footprintScale", "255\t251\t8\t2"},
	    {"return Game.mapX, Game.mapName, Game.gravity, Game.mapChecksum, Game.gameName", "nil\tnil\tnil\tnil\tnil"},
	    {"return Game.envDamageTypes.Kamikaze, Game.envDamageTypes.KilledByLua, count(Game.envDamageTypes)",
	     "-18\t-21\t21"},
	    {"return Game.speedModClasses.Boat == Game.speedModClasses.Ship, Game.collisionFlags.noUnits", "true\t11"},
	    {"return Game.scriptNotifyTypes.HitLimit, Game.textColorCodes.Reset:byte()", "2\t8"},
	});
}

class LuaConstSyncedTest : public LuaConstTest {
protected:
	LuaConstSyncedTest() : LuaConstTest(true) {}
};

TEST_F(LuaConstSyncedTest, SyncedStatesSeeNoWordSize)
{
	// A synced script gets 0 although the native word size is 8, so it cannot branch on the
	// machine it runs on.
	Check({{"return Engine.wordSize", "0"}});
	EXPECT_EQ(Platform::NativeWordSize(), 8);
}

TEST_F(LuaConstSyncedTest, SyncedStatesSeeOnlyValuesEveryMachineShares)
{
	// a local font setting must not reach synced code through either table
	fontHandler.disableOldColorIndicators = true;
	// The constructor filled both tables before the setting changed. Without filling them again,
	// the checks below would pass without testing anything.
	Install("Engine", LuaConstEngine::PushEntries);
	Install("Game", LuaConstGame::PushEntries);
	fontHandler.disableOldColorIndicators = false;
	Check({
	    {"return Engine.versionFull == Engine.version, Engine.buildFlags", "true\t"},
	    {"return Engine.textColorCodes.Color:byte(), Game.textColorCodes.ColorAndOutline:byte()", "255\t254"},
	});
}

TEST_F(LuaConstTest, PlatformTableDescribesTheMachineWithoutGraphicsWhenHeadless)
{
	EXPECT_EQ(LuaFillerRegistry::Get(LuaFillerSlot::ConstPlatform), &LuaConstPlatform::PushEntries)
	    << "the table is installed in its slot while the program starts";
	// The fixture does not install this table, so it is filled here.
	Install("Platform", LuaConstPlatform::PushEntries);
	// The expected values tie this test to a headless build on 64-bit x86 Linux.
	Check({
	    {"return Platform.isHeadless, Platform.hasSyncChecksums, Platform.osFamily", "true\ttrue\tLinux"},
	    {"return Platform.architecture, Platform.cpuLogicalCores >= 1, Platform.totalRAM > 0", "x86_64\ttrue\ttrue"},
	    {"return type(Platform.osName), type(Platform.hwConfig), type(Platform.sysInfoHash)", "string\tstring\tstring"},
	    {"return Platform.gpu, Platform.glVersion, Platform.availableVideoModes", "nil\tnil\tnil"},
	});
}
