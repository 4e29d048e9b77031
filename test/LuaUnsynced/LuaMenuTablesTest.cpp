// The menu's and the loading screen's lists of API functions against the tables the
// windowed program's API fills: every listed name is there, and a name a table lacks
// is logged and, with strict names, fails the fill.
#include "LuaUnsynced/LuaMenuTables.h"

#include "Lua/LuaHostTestUtil.h"
#include "System/Log/LogCapture.h"
#include "lib/lua/include/lua.h"

#include <gtest/gtest.h>

#include <span>
#include <string>

namespace {
class LuaMenuTablesTest : public CPooledLuaTest {
protected:
	void TearDown() override
	{
		LuaMenuTables::SetStrictNames(true);
		CPooledLuaTest::TearDown();
	}
	/// Fills a fresh table from the slot with the names; whether the fill succeeded.
	bool Fill(LuaFillerSlot slot, std::span<const char* const> names, int* count = nullptr)
	{
		CEngineLuaState state;
		lua_newtable(state);
		const bool ok = LuaMenuTables::FillNamed(state, slot, names);
		if (count != nullptr) {
			*count = 0;
			for (lua_pushnil(state); lua_next(state, -2) != 0; lua_pop(state, 1))
				++*count;
		}
		return ok;
	}
};
} // namespace

TEST_F(LuaMenuTablesTest, EveryListedNameIsInTheTableItNames)
{
	LuaMenuTables::SetStrictNames(true);
	namespace M = LuaMenuTables::Menu;
	namespace I = LuaMenuTables::Intro;
	const struct {
		const char* list;
		LuaFillerSlot slot;
		std::span<const char* const> names;
	} lists[] = {
	    {"menu unsynced control", LuaFillerSlot::UnsyncedCtrl, M::UnsyncedCtrl},
	    {"menu unsynced read", LuaFillerSlot::UnsyncedRead, M::UnsyncedRead},
	    {"intro synced read", LuaFillerSlot::SyncedRead, I::SyncedRead},
	    {"intro unsynced control", LuaFillerSlot::UnsyncedCtrl, I::UnsyncedCtrl},
	    {"intro unsynced read", LuaFillerSlot::UnsyncedRead, I::UnsyncedRead},
	};
	for (const auto& l : lists) {
		SCOPED_TRACE(l.list);
		CLogCapture log;
		int count = 0;
		EXPECT_TRUE(Fill(l.slot, l.names, &count)) << log.AllText();
		EXPECT_EQ(count, int(l.names.size())) << "each name once";
	}
}

TEST_F(LuaMenuTablesTest, ANameTheTableLacksIsNeverSkippedInSilence)
{
	constexpr const char* Names[] = {"Echo", "NoSuchFunction"};
	for (const bool strict : {true, false}) {
		SCOPED_TRACE(strict ? "strict" : "lenient");
		LuaMenuTables::SetStrictNames(strict);
		CLogCapture log;
		int count = 0;
		EXPECT_EQ(Fill(LuaFillerSlot::UnsyncedCtrl, Names, &count), !strict);
		EXPECT_EQ(count, 1) << "the names it has are there";
		EXPECT_NE(log.AllText().find("lacks the listed \"NoSuchFunction\""), std::string::npos) << log.AllText();
	}
}
