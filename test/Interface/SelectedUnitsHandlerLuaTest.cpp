// The unsynced Lua API's group functions over the control groups: putting a
// unit into a group, the numbers a script may name, the group list and counts,
// and the engine's box-selection switch.
#include "Game/SelectionTestUtil.h"
#include "LuaUnsynced/LuaUnsyncedCtrl.h"
#include "LuaUnsynced/LuaUnsyncedRead.h"

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

namespace {
class SelectedUnitsHandlerLuaTest : public CSelectionWorldTest {
protected:
	template <typename Api> static lua_CFunction Find(std::string_view name)
	{
		for (const SUnsyncedApiEntry& e : Api::Entries()) {
			if (name == e.name)
				return e.func;
		}
		return nullptr;
	}
	/// Calls the function with the numbers as arguments; the number of results.
	int Call(lua_CFunction f, std::initializer_list<double> args)
	{
		lua_settop(state, 0);
		for (const double a : args)
			lua_pushnumber(state, a);
		return f(state);
	}
	void TearDown() override
	{
		owned.reset();
		CSelectionWorldTest::TearDown();
	}
	// made once the world has set the memory pools up
	std::unique_ptr<CEngineLuaState> owned;
	lua_State* state = nullptr;
};
} // namespace

TEST_F(SelectedUnitsHandlerLuaTest, ScriptsPutUnitsIntoGroupsAndReadThem)
{
	owned = std::make_unique<CEngineLuaState>();
	owned->context.fullCtrl = true;
	owned->context.ctrlTeam = CEventClient::AllAccessTeam;
	state = *owned;
	const lua_CFunction setGroup = Find<LuaUnsyncedCtrl>("SetUnitGroup");
	const lua_CFunction count = Find<LuaUnsyncedRead>("GetGroupUnitsCount");
	const lua_CFunction list = Find<LuaUnsyncedRead>("GetGroupList");
	ASSERT_TRUE(setGroup != nullptr && count != nullptr && list != nullptr);

	CUnit* a = Spawn("tank", 100, 100);
	CUnit* enemy = Spawn("tank", 200, 100, 2);
	struct Case {
		double unit, group;
		int inGroup; ///< the number of a's group afterwards, -1 for none
		const char* why;
	};
	for (const Case& c : {Case{double(a->id), 3, 3, "into group 3"}, Case{double(a->id), 10, 3, "no group 10 yet"},
	                      Case{double(a->id), -2, 3, "another negative number"},
	                      Case{double(a->id), -1, -1, "-1 takes it out"}, Case{double(a->id), 4, 4, "into group 4"},
	                      Case{double(enemy->id), 4, 4, "a group takes only its own team's units"}}) {
		SCOPED_TRACE(c.why);
		Call(setGroup, {c.unit, c.group});
		EXPECT_EQ(uiGroupHandlers[0].GroupOf(a->id), c.inGroup);
	}
	ASSERT_EQ(Call(count, {4}), 1);
	EXPECT_EQ(lua_tonumber(state, -1), 1.0);
	ASSERT_EQ(Call(list, {}), 2);
	EXPECT_EQ(lua_tonumber(state, -1), 1.0) << "one group listed";
	lua_rawgeti(state, -2, 4);
	EXPECT_EQ(lua_tonumber(state, -1), 1.0) << "group 4 holds one unit";

	const lua_CFunction setBox = Find<LuaUnsyncedCtrl>("SetBoxSelectionByEngine");
	ASSERT_NE(setBox, nullptr);
	lua_settop(state, 0);
	lua_pushboolean(state, false);
	setBox(state);
	EXPECT_FALSE(selectedUnitsHandler.boxSelectionByEngine);
	selectedUnitsHandler.boxSelectionByEngine = true;
}

TEST_F(SelectedUnitsHandlerLuaTest, NoGroupTakesTheUnitOutOfItsGroupAndKeepsItOut)
{
	owned = std::make_unique<CEngineLuaState>();
	owned->context.fullCtrl = true;
	owned->context.ctrlTeam = CEventClient::AllAccessTeam;
	state = *owned;
	const lua_CFunction setGroup = Find<LuaUnsyncedCtrl>("SetUnitGroup");
	const lua_CFunction setNoGroup = Find<LuaUnsyncedCtrl>("SetUnitNoGroup");
	ASSERT_TRUE(setGroup != nullptr && setNoGroup != nullptr);

	CUnit* a = Spawn("tank", 100, 100);
	Call(setGroup, {double(a->id), 3});
	ASSERT_EQ(uiGroupHandlers[0].GroupOf(a->id), 3);
	// the flag as Lua passes it: a boolean, or another value that must be refused
	const auto noGroup = [this, setNoGroup](double unit, int flag) {
		lua_settop(state, 0);
		lua_pushcfunction(state, setNoGroup);
		lua_pushnumber(state, unit);
		if (flag < 0)
			lua_pushstring(state, "yes");
		else
			lua_pushboolean(state, flag);
		const bool raised = lua_pcall(state, 2, 0, 0) != 0;
		lua_settop(state, 0);
		return raised;
	};
	struct Case {
		double unit;
		int flag;      ///< 0 false, 1 true, -1 a string
		int joinGroup; ///< a group SetUnitGroup is then asked for, -1 for none
		bool raises;
		bool noGroupAfter;
		int inGroup;
		const char* why;
	};
	for (const Case& c : {
	         Case{double(a->id), 0, -1, false, false, 3, "false leaves the unit in its group"},
	         Case{double(a->id), 1, -1, false, true, -1, "true takes it out"},
	         Case{double(a->id), 1, 4, false, true, -1, "and no group takes it while the flag holds"},
	         Case{double(a->id), -1, -1, true, true, -1, "a flag that is no boolean raises"},
	         Case{99999.0, -1, -1, false, true, -1, "an unknown unit is not even read further"},
	         Case{double(a->id), 0, 4, false, false, 4, "cleared, a group takes it again"},
	     }) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(noGroup(c.unit, c.flag), c.raises);
		if (c.joinGroup >= 0)
			Call(setGroup, {double(a->id), double(c.joinGroup)});
		EXPECT_EQ(a->noGroup, c.noGroupAfter);
		EXPECT_EQ(uiGroupHandlers[0].GroupOf(a->id), c.inGroup);
	}
}
