// The unsynced API's tables as the windowed program links them, every library
// that provides functions included: no name is left without its function, and
// the loading screen's and the main menu's environments get every name of
// their subsets.
#include "LuaUnsynced/LuaIntro.h"
#include "LuaUnsynced/LuaMenu.h"
#include "Lua/LuaRulesTestUtil.h"
#include "LuaUnsynced/LuaUnsyncedCtrl.h"
#include "LuaUnsynced/LuaUnsyncedRead.h"

#include <string>

namespace {
class LuaUnsyncedTablesTest : public CLuaRulesTest {
protected:
	~LuaUnsyncedTablesTest() override
	{
		CLuaMenu::FreeHandler();
		CLuaIntro::FreeHandler();
	}
};

// How many names `Tarnel` holds, and whether each is a function.
constexpr const char* Census = "local n, all = 0, true "
                               "for k, v in pairs(Tarnel) do n = n + 1 all = all and type(v) == 'function' end "
                               "return n, all";
} // namespace

TEST_F(LuaUnsyncedTablesTest, EveryNameHasItsFunction)
{
	std::string missing;
	for (const SUnsyncedApiEntry& entry : LuaUnsyncedCtrl::Entries())
		missing += (entry.func == nullptr) ? std::string(" ") + entry.name : "";
	for (const SUnsyncedApiEntry& entry : LuaUnsyncedRead::Entries())
		missing += (entry.func == nullptr) ? std::string(" ") + entry.name : "";
	EXPECT_EQ(missing, "");
	EXPECT_EQ(LuaUnsyncedCtrl::Entries().size(), 168u);
	EXPECT_EQ(LuaUnsyncedRead::Entries().size(), 178u);
}

TEST_F(LuaUnsyncedTablesTest, IntroAndMenuGetTheirWholeSubsets)
{
	MapArchives({{"LuaIntro/main.lua", "x = 1"}, {"LuaMenu/main.lua", "x = 1"}});
	ASSERT_TRUE(CLuaIntro::LoadHandler());
	// 20 control, 32 read and 18 synced read functions
	EXPECT_EQ(EvalLua(luaIntro->GetLuaState(), Census), "70\ttrue");
	CLuaIntro::FreeHandler();
	ASSERT_TRUE(CLuaMenu::LoadHandler());
	// 30 control and 39 read functions, and the message to the interface
	EXPECT_EQ(EvalLua(luaMenu->GetLuaState(), Census), "70\ttrue");
}
