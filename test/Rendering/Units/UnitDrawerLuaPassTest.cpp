// The rules' DrawUnit over the unit drawer's own loop: the loop opens one pass, so the
// unsynced half's bound is armed at the first unit and stays armed, counting on, until
// the loop ends, instead of being armed and lifted around each unit.
#include "LuaSynced/LuaHandleSynced.h"
#include "LuaSynced/LuaRules.h"
#include "Rendering/GLRecorder.h"
#include "Rendering/Units/UnitDrawerFixture.h"
#include "System/Config/ConfigHandler.h"
#include "System/FileSystem/VFSHandler.h"
#include "TestTempDir.h"
#include "lib/lua/include/lua.h"
#include "LuaUnsynced/LuaUnsyncedHandle.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {
lua_State* drawState = nullptr;
// The half's step budget as the drawer places each unit, before the unit's DrawUnit.
std::vector<long long> budgets;
void MultMatrixBudget(const GLfloat*)
{
	budgets.push_back(lua_getstepbudget(drawState));
}

class UnitDrawerLuaPassTest : public UnitDrawerTest {
protected:
	void SetUp() override
	{
		UnitDrawerTest::SetUp();
		ConfigHandler::InstantiateWithLocations({settings.Path("settings.cfg")}, false);
	}
	void TearDown() override
	{
		CLuaRules::FreeHandler();
		ConfigHandler::Deallocate();
		UnitDrawerTest::TearDown();
	}
	CTempDir settings;
};

TEST_F(UnitDrawerLuaPassTest, TheRulesDrawUnitShareOneBoundOverTheUnitLoop)
{
	AddDirArchive({"rules.qdd", "Rules 1", 1, {}},
	              {{"LuaRules/main.lua", "x = 1"},
	               {"LuaRules/draw.lua", "calls = 0 function DrawUnit(id) calls = calls + 1 return false end"}});
	CVFSHandler::GetGlobalInstance()->AddArchive("Rules 1", false);
	ASSERT_TRUE(CLuaRules::LoadFreeHandler(false, LuaUnsyncedHalf::Make));
	drawState = luaRules->GetUnsyncedHandle()->GetLuaState();

	CUnitDrawer::SelectImplementation(true, true, true);
	CGLRecorder rec;
	StubOpaquePassGL(rec);
	GL_FAKE(rec, MultMatrixf, &MultMatrixBudget);

	constexpr int count = 30;
	SpawnLuaDrawnTanks(count);
	ASSERT_FALSE(HasFatalFailure());
	Update({0, true});

	budgets.clear();
	CUnitDrawer::GetDrawer()->DrawOpaquePass(false, false, false);
	ASSERT_EQ(budgets.size(), static_cast<std::size_t>(count));
	EXPECT_EQ(budgets[0], LLONG_MAX) << "armed by the half's first call";
	for (std::size_t i = 1; i < budgets.size(); ++i)
		EXPECT_LT(budgets[i], budgets[i - 1]) << "unit " << i << ": the loop's calls share one budget";
	EXPECT_EQ(lua_getstepbudget(drawState), LLONG_MAX) << "lifted when the loop ends";
	EXPECT_FALSE(eventHandler.InObjectDrawPass());

	lua_getglobal(drawState, "calls");
	EXPECT_EQ(lua_tonumber(drawState, -1), static_cast<float>(count));
	lua_pop(drawState, 1);
}
} // namespace
