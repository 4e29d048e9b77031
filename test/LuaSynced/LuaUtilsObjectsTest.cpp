// What a Lua state may learn about units, features, projectiles and
// attackers, by its read rights: no access, all access, an allied reader and an
// enemy reader who sees a unit in sight, on radar, or not at all.
#include "LuaSynced/LuaUtilsObjects.h"

#include "Lua/LuaHostTestUtil.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureDef.h"
#include "Sim/Projectiles/PlainProjectiles.h"
#include "Sim/Teams/TeamHandler.h"
#include "Records/Command.h"
#include "Sim/Units/CommandAI/CommandDescription.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/World/CollisionVolume.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// One unit, number 30 of team 2 and ally team 1, read through a Lua state whose rights each test
// sets before it asks. The unit's def 5 names def 4 as its decoy, so the number a call gives back
// tells which of the two the reader was shown.
class LuaUtilsObjectsTest : public testing::Test {
protected:
	LuaUtilsObjectsTest()
	{
		decoyOf.id = 4;
		def.id = 5;
		def.decoyDef = &decoyOf;
		unit.id = 30;
		unit.unitDef = &def;
		unit.team = 2;
		unit.allyteam = 1;
	}

	// Only -2 turns full read on. Every other number, -1 included, leaves it off, so both fields
	// change together and no right is carried over from an earlier case.
	void Read(int allyTeam)
	{
		state.context.readAllyTeam = allyTeam;
		state.context.fullRead = (allyTeam == -2);
	}
	/// The values PushAttackerInfo pushes, as text.
	std::string AttackerInfo()
	{
		// The stack is emptied first because the loop below reads the pushed values at the fixed
		// places 1 to 3.
		lua_settop(state.L, 0);
		LuaUtils::PushAttackerInfo(state.L, &unit);
		std::string text;
		// Nil is tested before the conversion: lua_tostring gives a null pointer for nil, which
		// must not be added to a string. A unit on radar only thus reads "30 nil 2": unit, def,
		// team.
		for (int i = 1; i <= 3; ++i)
			text += std::string(i > 1 ? " " : "") + (lua_isnil(state.L, i) ? "nil" : lua_tostring(state.L, i));
		lua_settop(state.L, 0);
		return text;
	}

	CEngineLuaState state{true};
	UnitDef decoyOf;
	UnitDef def;
	CUnit unit;
};
} // namespace

TEST_F(LuaUtilsObjectsTest, UnitRulesFollowTheReader)
{
	// Each row gives the reader, the sight byte and what every query must answer. With byte 2 the
	// unit is visible but untyped, so its def is pushed as nil. With 2 | 4 | 8 it is typed though
	// not in sight, and def 4 is pushed. Only the allied and the full reader get the real def 5.
	const struct {
		int readAllyTeam;
		unsigned char status;
		bool visible, inLos, typed, ally, enemy;
		int shownDef;
		const char* attacker;
		const char* why;
	} cases[] = {
	    {-1, 0xFF, false, false, false, false, true, 4, "nil nil nil", "no access sees nothing, is shown the decoy"},
	    {-2, 0, true, true, true, true, false, 5, "30 5 2", "all access sees everything as it is"},
	    {1, 0, true, true, true, true, false, 5, "30 5 2", "an ally sees its own units"},
	    {0, 0, false, false, false, false, true, 4, "nil nil nil", "an enemy that sees nothing"},
	    {0, 2, true, false, false, false, true, 4, "30 nil 2", "an enemy with the unit on radar only"},
	    {0, 2 | 4 | 8, true, false, true, false, true, 4, "30 4 2", "on radar ever since it was in sight"},
	    {0, 1, true, true, true, false, true, 4, "30 4 2", "in sight: typed, but shown the decoy's original"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		Read(c.readAllyTeam);
		// The byte belongs to ally team 0 alone. The row for reader -1 therefore holds 0xFF beside
		// it and must still see nothing, and the allied row holds 0 and must still see everything.
		unit.StoreLosStatus(0, c.status);
		EXPECT_EQ(LuaUtils::IsUnitVisible(state.L, &unit), c.visible);
		EXPECT_EQ(LuaUtils::IsUnitInLos(state.L, &unit), c.inLos);
		EXPECT_EQ(LuaUtils::IsUnitTyped(state.L, &unit), c.typed);
		EXPECT_EQ(LuaUtils::IsAllyUnit(state.L, &unit), c.ally);
		EXPECT_EQ(LuaUtils::IsEnemyUnit(state.L, &unit), c.enemy);
		EXPECT_EQ(LuaUtils::EffectiveUnitDef(state.L, &unit)->id, c.shownDef);
		EXPECT_EQ(AttackerInfo(), c.attacker);
	}
}

TEST_F(LuaUtilsObjectsTest, ObjectsWithoutOwnerAndReadersOutsideTheTable)
{
	CFeature feature;
	CPlainProjectile projectile;
	// The projectile belongs to ally team 1, so reader 1 sees it by allegiance and reader 0 would
	// need sight of it.
	projectile.allyteamID = 1;
	Read(-1);
	EXPECT_FALSE(LuaUtils::IsFeatureVisible(state.L, &feature));
	EXPECT_FALSE(LuaUtils::IsProjectileVisible(state.L, &projectile));
	Read(-2);
	EXPECT_TRUE(LuaUtils::IsFeatureVisible(state.L, &feature));
	EXPECT_TRUE(LuaUtils::IsProjectileVisible(state.L, &projectile));
	Read(1);
	EXPECT_TRUE(LuaUtils::IsProjectileVisible(state.L, &projectile));
	Read(0);
	EXPECT_FALSE(LuaUtils::IsProjectileVisible(state.L, &projectile)) << "no sight handler: nothing is in sight";

	// An ally team beyond the status bytes is no reason to read past them.
	Read(100000);
	// Every byte that exists is set to 0xFF. Any of them read by mistake would make the unit
	// visible, so a false answer shows that reader 100000 was turned away by the range.
	for (std::size_t a = 0; a < unit.losStatus.size(); ++a)
		unit.StoreLosStatus(static_cast<int>(a), 0xFF);
	EXPECT_FALSE(LuaUtils::IsUnitVisible(state.L, &unit));
	EXPECT_EQ(AttackerInfo(), "nil nil nil");
}

// The seven values are the unit, its def, its team, the command's id, its parameters, its options
// and its tag, in that order.
TEST_F(LuaUtilsObjectsTest, UnitAndCommandPushSevenValues)
{
	Command command(10);
	command.PushParam(1.5f);
	command.SetOpts(32);
	EXPECT_EQ(LuaUtils::PushUnitAndCommand(state.L, &unit, command), 7);
	// lua_setglobal pops the top value, so the last three are taken off in reverse: tag, options,
	// params. The four plain numbers stay on the stack.
	lua_setglobal(state.L, "tag");
	lua_setglobal(state.L, "options");
	lua_setglobal(state.L, "params");
	ASSERT_EQ(lua_gettop(state.L), 4);
	// The four numbers are checked in one sum: 30 * 1000 + 5 * 100 + 2 * 10 + 10 = 30530.
	EXPECT_EQ(lua_tointeger(state.L, 1) * 1000 + lua_tointeger(state.L, 2) * 100 + lua_tointeger(state.L, 3) * 10 +
	              lua_tointeger(state.L, 4),
	          30000 + 500 + 20 + 10);
	lua_settop(state.L, 0);
	// Option bits 32 arrive twice, as the named flag shift and unchanged in coded. The tag was
	// never set and reads 0.
	EXPECT_EQ(EvalLua(state.L, "return params[1], options.shift, options.coded, tag"), "1.5\ttrue\t32\t0");
}

TEST_F(LuaUtilsObjectsTest, AllegianceCodesDependOnFullRead)
{
	// Three teams make 0 to 2 the valid numbers, so 2 passes and 3 is refused even with full read.
	teamHandler.teams.resize(3);
	// Full read turns the codes -3 and -5 into -1. Without it -3 is kept as it is, while -5 is an
	// error.
	const struct {
		const char* value;
		bool fullRead;
		const char* expected;
	} cases[] = {
	    {"nil", false, "-1"},
	    {"-3", false, "-3"},
	    {"-3", true, "-1"},
	    {"-5", true, "-1"},
	    {"-5", false, "Bad teamID in test (-5)"},
	    {"2", false, "2"},
	    {"3", true, "Bad teamID in test (3)"},
	};
	// The parser reads its argument from the stack of a C function and may raise a Lua error, so
	// it is wrapped in one and called from a Lua chunk, where EvalLua turns the error into text.
	lua_register(state.L, "Allegiance", [](lua_State* L) {
		lua_pushnumber(L, static_cast<lua_Number>(LuaUtils::ParseAllegiance(L, "test", 1)));
		return 1;
	});
	for (const auto& c : cases) {
		SCOPED_TRACE(c.value);
		Read(c.fullRead ? -2 : 0);
		const std::string result = EvalLua(state.L, std::string("return Allegiance(") + c.value + ")");
		// Errors carry the chunk's position before the message.
		EXPECT_TRUE(result == c.expected || result.find(std::string("]:1: ") + c.expected) != std::string::npos)
		    << result;
	}
	// The team handler is global and would hand its three teams on to later tests.
	teamHandler.teams.clear();
}

TEST_F(LuaUtilsObjectsTest, EffectiveLosAllyTeamKeepsAReaderToItsOwnView)
{
	// Valid ally teams are 0 to 2. Without an argument, or with nil, reader 2 gets its own number;
	// -1 is accepted from it, but -2 only from a full reader.
	teamHandler.allyTeams.resize(3);
	const struct {
		int readAllyTeam;
		bool fullRead;
		const char* value;
		const char* expected;
	} cases[] = {
	    {2, false, "", "2"},
	    {2, false, "nil", "2"},
	    {2, false, "-1", "-1"},
	    {2, false, "2", "2"},
	    {2, false, "5", "bad argument #1 to 'EffectiveLos' (Invalid allyTeam)"},
	    {2, false, "-2", "bad argument #1 to 'EffectiveLos' (Invalid allyTeam)"},
	    {-2, true, "-2", "-2"},
	    {-2, true, "1", "1"},
	    {-2, true, "3", "bad argument #1 to 'EffectiveLos' (Invalid allyTeam)"},
	    {-2, true, "-3", "bad argument #1 to 'EffectiveLos' (Invalid allyTeam)"},
	};
	lua_register(state.L, "EffectiveLos", [](lua_State* L) {
		lua_pushnumber(L, static_cast<lua_Number>(LuaUtils::GetEffectiveLosAllyTeam(L, 1)));
		return 1;
	});
	for (const auto& c : cases) {
		SCOPED_TRACE(c.value);
		state.context.readAllyTeam = c.readAllyTeam;
		state.context.fullRead = c.fullRead;
		const std::string result = EvalLua(state.L, std::string("return EffectiveLos(") + c.value + ")");
		// Errors come with a prefix and are searched for the message, while numbers must match the
		// whole text.
		const bool isError = std::string(c.expected).starts_with("bad argument");
		EXPECT_TRUE(isError ? result.find(c.expected) != std::string::npos : result == c.expected) << result;
	}
	teamHandler.allyTeams.clear();
}

TEST_F(LuaUtilsObjectsTest, DescriptionsModelsAndVolumesBecomeTables)
{
	SCommandDescription cd;
	// The icon name comes out as the field texture. Queueing is not set here, so the expected true
	// is the default of the description.
	cd.id = 10;
	cd.name = "Move";
	cd.iconname = "move.png";
	cd.params = {"first", "second"};
	LuaUtils::PushCommandDesc(state.L, cd);
	lua_setglobal(state.L, "cd");
	EXPECT_EQ(EvalLua(state.L, "return cd.id, cd.name, cd.texture, cd.queueing, #cd.params, cd.params[2]"),
	          "10\tMove\tmove.png\ttrue\t2\tsecond");

	// Neither def has a model. Draw type 1 still gives a height of 40 and a radius of 20, while
	// the untouched def gives 0.
	FeatureDef tree;
	tree.drawType = 1;
	FeatureDef none;
	LuaUtils::PushModelHeight(state.L, &tree, false);
	LuaUtils::PushModelRadius(state.L, &tree, false);
	LuaUtils::PushModelHeight(state.L, &none, false);
	LuaUtils::PushFeatureModelDrawType(state.L, &tree);
	ASSERT_EQ(lua_gettop(state.L), 4);
	EXPECT_EQ(lua_tonumber(state.L, 1), 40.0f);
	EXPECT_EQ(lua_tonumber(state.L, 2), 20.0f);
	EXPECT_EQ(lua_tonumber(state.L, 3), 0.0f);
	EXPECT_STREQ(lua_tostring(state.L, 4), "tree");
	lua_settop(state.L, 0);

	CollisionVolume volume;
	// Parses nine arguments into a volume and pushes that volume as a table, so one call from Lua
	// checks both directions.
	lua_register(state.L, "Shape", [](lua_State* L) {
		CollisionVolume v;
		LuaUtils::ParseColVolData(L, 1, &v);
		LuaUtils::PushColVolTable(L, &v);
		return 1;
	});
	EXPECT_EQ(EvalLua(state.L, "local t = Shape(1, 1, 1, 0, 2, 0, 2, 0, 1) "
	                           "return t.type, t.offsetY, t.defaultToSphere"),
	          "box\t2\ttrue");
	// The seventh argument must be a number: the string raises an error, which EvalLua returns
	// with "error: " in front.
	EXPECT_TRUE(EvalLua(state.L, "return Shape(1, 1, 1, 0, 0, 0, 'x', 0, 1)").rfind("error: ", 0) == 0);
	// This variant pushes ten separate values instead of one table, and its return value is their
	// count.
	EXPECT_EQ(LuaUtils::PushColVolData(state.L, &volume), 10);
	lua_settop(state.L, 0);
}
