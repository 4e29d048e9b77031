// The command list of the unsynced API: both registries, synced first, each by
// lower-case name, stored from key 0.
#include "Game/Lua/LuaUICommand.h"
#include "Game/GameCommands.h"
#include "lib/lua/LuaTestUtil.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lualib.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
// Execute is never called in this test; the listing is built from what registration stores, so its
// return value has no effect.
class CTestUnsynced : public IUnsyncedActionExecutor {
public:
	using IUnsyncedActionExecutor::IUnsyncedActionExecutor;
	bool Execute(const UnsyncedAction&) const override { return true; }
};
class CTestSynced : public ISyncedActionExecutor {
public:
	using ISyncedActionExecutor::ISyncedActionExecutor;
	bool Execute(const SyncedAction&) const override { return true; }
};

TEST(LuaUICommandTest, SyncedFirstFromKeyZero)
{
	SyncedGameCommands* synced = SyncedGameCommands::CreateInstance();
	UnsyncedGameCommands* unsynced = UnsyncedGameCommands::CreateInstance();
	// Plain byte order would put "Zeta" first, as 'Z' sorts before 'a', so adding it first and
	// expecting alpha first checks the lower-case ordering. The third argument comes back as the
	// cheat field.
	synced->AddActionExecutor(synced->AllocActionExecutor<CTestSynced>("Zeta", "z", true));
	synced->AddActionExecutor(synced->AllocActionExecutor<CTestSynced>("alpha", "a"));
	unsynced->AddActionExecutor(unsynced->AllocActionExecutor<CTestUnsynced>("Beta", "b"));
	// This name equals the synced "alpha" once lower-cased, and the listing must keep both.
	unsynced->AddActionExecutor(unsynced->AllocActionExecutor<CTestUnsynced>("Alpha", "forwarder"));

	const CTestLuaState state;
	lua_State* L = state;
	// The script needs tostring from the base library and table.concat from the table library.
	for (lua_CFunction opener : {luaopen_base, luaopen_table}) {
		lua_pushcfunction(L, opener);
		lua_call(L, 0, 0);
	}
	lua_register(L, "GetUICommands", LuaUICommand::GetUICommands);
	// The length operator counts from key 1, so four entries stored under keys 0 to 3 give 3.
	const std::string listing = EvalLua(L, R"(
		local list, out = GetUICommands(), {}
		for i = 0, 3 do
			local e = list[i]
			out[#out + 1] = e.command .. ':' .. e.description .. ':' .. tostring(e.synced) .. ':' .. tostring(e.cheat)
		end
		return table.concat(out, ' '), #list, list[4] == nil
	)");
	// Counted before the registries are destroyed and asserted afterwards, so a failing assertion
	// cannot leave them behind.
	const size_t counts = synced->NumActionExecutors() + unsynced->NumActionExecutors();
	SyncedGameCommands::DestroyInstance();
	UnsyncedGameCommands::DestroyInstance();
	ASSERT_EQ(counts, 4u) << "the test registries must hold only the test's commands";
	EXPECT_EQ(listing, "alpha:a:true:false Zeta:z:true:true Alpha:forwarder:false:false Beta:b:false:false\t3\ttrue");
}
} // namespace
