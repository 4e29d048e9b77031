// The rules and Gaia handles' life cycle and additions, the calls between
// handles, and the end of a handle that killed itself.
#include "LuaSynced/LuaInterCall.h"
#include "Lua/LuaRulesTestUtil.h"
#include "LuaUnsynced/LuaUI.h"
#include "System/Log/LogCapture.h"
#include "lib/lua/include/lualib.h"
#include "LuaUnsynced/LuaUnsyncedHandle.h"

namespace {
class LuaRulesTest : public CLuaRulesTest {};

// A user interface for the proxies to reach.
class CTestLuaUI : public CLuaUI {
public:
	explicit CTestLuaUI(const std::string& code) : CLuaUI(SBareHandle{})
	{
		// The bare handle starts without the libraries, so the base functions are opened by hand
		// before the code is loaded. The opener is an ordinary Lua C function and has to be called
		// through Lua.
		lua_pushcfunction(L, luaopen_base);
		lua_call(L, 0, 0);
		LoadCode(L, code, "ui.lua");
	}
	~CTestLuaUI() override { KillLua(false); }
};
} // namespace

TEST_F(LuaRulesTest, RulesLoadOnceAndFreeCompletely)
{
	// Freeing with nothing loaded is allowed and reports false.
	EXPECT_FALSE(CLuaRules::FreeHandler());
	ASSERT_TRUE(LoadRules("function Shutdown() end", "x = 1"));
	CLuaRules* first = luaRules;
	EXPECT_TRUE(CLuaRules::LoadHandler(false, LuaUnsyncedHalf::Make));
	EXPECT_EQ(luaRules, first) << "a second load keeps the handle";
	// Eval joins several results with tabs. The -2 equals Script.ALL_ACCESS_TEAM, so the rules may
	// select for every team.
	EXPECT_EQ(Eval(Synced(), "return Script.GetSelectTeam(), Script.GetName()"), "-2\tLuaRules");
	// The unsynced half takes the order right after the synced one, 101 after 100.
	EXPECT_EQ(luaRules->GetSyncedHandle().GetOrder(), 100);
	EXPECT_EQ(luaRules->GetUnsyncedHandle()->GetOrder(), 101);

	EXPECT_TRUE(CLuaRules::FreeHandler());
	EXPECT_EQ(luaRules, nullptr);
	EXPECT_TRUE(eventHandler.GetClients().empty());
}

TEST_F(LuaRulesTest, RulesAddHelperAIPermissionAndObjectRendering)
{
	ASSERT_TRUE(LoadRules("x = 0", "x = 1"));
	const CLogCapture capture;
	EXPECT_EQ(Eval(Synced(), "Script.PermitHelperAIs(true) return 1"), "1");
	// The flag is the inverse of the Lua argument: permitting with true clears noHelperAIs.
	EXPECT_FALSE(gs->noHelperAIs);
	EXPECT_TRUE(Contains(capture.AllText(), "LuaRules has enabled helper AIs"));
	EXPECT_EQ(Eval(Synced(), "Script.PermitHelperAIs(false) return 1"), "1");
	EXPECT_TRUE(gs->noHelperAIs);
	// The argument must be a real boolean, so a number is refused although Lua would treat 1 as
	// true.
	EXPECT_TRUE(
	    Contains(Eval(Synced(), "return pcall(Script.PermitHelperAIs, 1)"), "Incorrect argument to PermitHelperAIs()"));

	EXPECT_EQ(Eval(Synced(), "return Tarnel.UnitRendering, Script.GetSynced()"), "nil\ttrue");
	// The rendering tables exist only in the unsynced half and PermitHelperAIs only in the synced
	// one. The 17 counts the functions in UnitRendering and changes with them. A call in the
	// middle of a return list is cut to one value, so a function without results shows as nil.
	EXPECT_EQ(Eval(Unsynced(), "local n = 0 for k, f in pairs(Tarnel.UnitRendering) do n = n + 1 end "
	                           "return n, Tarnel.FeatureRendering.SetFeatureLuaDraw(1, true), Script.PermitHelperAIs"),
	          "17\tnil\tnil");
}

TEST_F(LuaRulesTest, RulesNeedBothEntryFiles)
{
	// Only the draw file is present, and the load must fail without leaving a half-built handle in
	// luaRules.
	MapArchives({{"LuaRules/draw.lua", "x = 1"}});
	EXPECT_FALSE(CLuaRules::LoadFreeHandler(false, LuaUnsyncedHalf::Make));
	EXPECT_EQ(luaRules, nullptr);
}

TEST_F(LuaRulesTest, AHandleBuiltWithoutAnUnsyncedMakerNeverLoads)
{
	MapArchives({{"LuaRules/main.lua", "x = 1"}, {"LuaRules/draw.lua", "y = 2"}},
	            {{"LuaGaia/main.lua", "x = 1"}, {"LuaGaia/draw.lua", "y = 2"}});
	// Without this Gaia would be refused for another reason, and the check of the maker would
	// never be reached.
	gs->useLuaGaia = true;
	// A maker that is present but returns no half. The loop also passes a null maker, and both
	// must end the same way.
	const auto noHalf = [](CSplitLuaHandle*, const std::string&, int) { return std::unique_ptr<CUnsyncedLuaHandle>(); };
	for (const UnsyncedHalfMaker maker :
	     {static_cast<UnsyncedHalfMaker>(nullptr), static_cast<UnsyncedHalfMaker>(noHalf)}) {
		const CLogCapture capture;
		EXPECT_FALSE(CLuaRules::LoadFreeHandler(false, maker));
		EXPECT_FALSE(CLuaGaia::LoadFreeHandler(false, maker));
		EXPECT_EQ(luaRules, nullptr);
		EXPECT_EQ(luaGaia, nullptr);
		// The synced half may already have been built when the maker fails, so this checks that
		// none of it stays on the bus.
		EXPECT_TRUE(eventHandler.GetClients().empty());
		EXPECT_TRUE(Contains(capture.AllText(), "no unsynced Lua layer to build the unsynced half"));
	}
	// the same archives load once the builder hands the unsynced layer's maker in
	EXPECT_TRUE(CLuaRules::LoadFreeHandler(false, LuaUnsyncedHalf::Make));
	EXPECT_TRUE(CLuaRules::FreeHandler());
}

TEST_F(LuaRulesTest, GaiaLoadsFromTheMapWhenTheGameUsesIt)
{
	// Passed as the second argument of MapArchives, which puts the files in the map's archive and
	// not in the game's.
	const Files gaiaFiles = {{"LuaGaia/main.lua", "x = 1"}, {"LuaGaia/draw.lua", "y = 2"}};
	gs->useLuaGaia = false;
	MapArchives({}, gaiaFiles);
	EXPECT_FALSE(CLuaGaia::CanLoadHandler());
	EXPECT_FALSE(CLuaGaia::LoadHandler(false, LuaUnsyncedHalf::Make));
	EXPECT_EQ(luaGaia, nullptr) << "nothing is built for a game without Gaia";

	gs->useLuaGaia = true;
	ASSERT_TRUE(CLuaGaia::LoadFreeHandler(false, LuaUnsyncedHalf::Make));
	lua_State* L = luaGaia->GetSyncedHandle().GetLuaState();
	// Unlike the rules, Gaia may select only for its own team, and it has no PermitHelperAIs.
	EXPECT_EQ(Eval(L, "return Script.GetSelectTeam(), Script.PermitHelperAIs, Script.GetName()"),
	          std::to_string(teamHandler.GaiaTeamID()) + "\tnil\tLuaGaia");
	EXPECT_EQ(luaGaia->GetSyncedHandle().GetOrder(), 300);
	EXPECT_TRUE(CLuaGaia::FreeHandler());
}

TEST_F(LuaRulesTest, GaiaWithOnlyADrawFileFailsToLoad)
{
	MapArchives({}, {{"LuaGaia/draw.lua", "y = 2"}});
	// CanLoadHandler is the weaker check and accepts a lone draw file. The load itself also needs
	// main.lua and fails.
	EXPECT_TRUE(CLuaGaia::CanLoadHandler());
	EXPECT_FALSE(CLuaGaia::LoadFreeHandler(false, LuaUnsyncedHalf::Make));
	EXPECT_EQ(luaGaia, nullptr);
}

TEST_F(LuaRulesTest, ProxiesReachHandlesWhileTheyExist)
{
	// Both halves define Three with different results, so the values show which half a proxy has
	// reached.
	ASSERT_TRUE(LoadRules("function Three() return 1, 2, 3 end function None() end",
	                      "function Three() return 'a', 'b', 'c' end"));
	const CTestLuaUI ui("function Hello(x) return 'hello ' .. x end");
	// Calling a proxy without arguments asks whether its handle exists, and with a name whether
	// that function can be called. A missing handle gives zero results and not nil, which is why
	// select('#', ...) is used. The expected text need only be contained in the result, so error
	// messages are given in part.
	const struct {
		bool synced;
		const char* code;
		const char* expected;
	} cases[] = {
	    {true, "return Script.LuaRules.Three()", "1\t2\t3"},
	    {true, "return select('#', Script.LuaRules.None())", "0"},
	    {true, "return Script.LuaRules(), Script.LuaRules('Three'), Script.LuaRules('Missing')", "true\ttrue\tfalse"},
	    {true, "return Script.LuaRules('CollectGarbage')", "true"},
	    {true, "return select('#', Script.LuaGaia()), select('#', Script.LuaGaia.Three())", "0\t0"},
	    {false, "return Script.LuaRules.Three()", "a\tb\tc"},
	    {false, "return Script.LuaUI.Hello('you')", "hello you"},
	    {false, "return select(2, pcall(function() return Script.LuaUI[1] end))",
	     "Script.XYZ: only strings allowed got number"},
	    {false, "return getmetatable(Script.LuaGaia)", "can't touch this"},
	    {false, "return select(2, pcall(Script.LuaRules, {}))", "bad argument #2"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.code);
		EXPECT_TRUE(Contains(Eval(c.synced ? Synced() : Unsynced(), c.code), c.expected))
		    << Eval(c.synced ? Synced() : Unsynced(), c.code);
	}

	// A state that outlives the rules handle holds a function fetched from its proxy.
	lua_State* uiState = ui.GetLuaState();
	// PushEntriesUnsynced adds its entries to the table on top of the stack, so the table is
	// pushed first and named afterwards.
	lua_newtable(uiState);
	LuaInterCall::PushEntriesUnsynced(uiState);
	lua_setglobal(uiState, "Proxies");
	Eval(uiState, "rulesThree = Proxies.LuaRules.Three");
	EXPECT_EQ(Eval(uiState, "return Proxies.LuaRules(), rulesThree()"), "true\ta\tb\tc");
	CLuaRules::FreeHandler();
	// The function kept in rulesThree looks for the handle when it is called, so after the free it
	// returns nothing and does not reach into the destroyed state.
	EXPECT_EQ(Eval(uiState, "return select('#', Proxies.LuaRules()), select('#', rulesThree())"), "0\t0");
}

TEST_F(LuaRulesTest, AHalfThatKilledItselfIsFreedAfterTheFrame)
{
	ASSERT_TRUE(LoadRules("function GameFrame(f) if f == 2 then Script.Kill('enough') end end", "x = 1"));
	eventHandler.GameFrame(1);
	// Nothing has asked for an end yet, so the call reports false and keeps the handle.
	EXPECT_FALSE(CLuaRules::FreeHandlerIfKilled());
	eventHandler.GameFrame(2);
	ASSERT_NE(luaRules, nullptr) << "the handle outlives the call-in that killed it";
	// Only the synced half was killed, yet the handle as a whole counts as killed and both halves
	// are freed together.
	EXPECT_TRUE(luaRules->IsKilled());
	EXPECT_TRUE(CLuaRules::FreeHandlerIfKilled());
	EXPECT_EQ(luaRules, nullptr);
	EXPECT_TRUE(eventHandler.GetClients().empty());
}

TEST_F(LuaRulesTest, AKilledHandleLogsItsEndAtItsNextFrame)
{
	ASSERT_TRUE(LoadRules("function GameFrame(f) ran = f end", "x = 1"));
	// The frames go straight to the synced half, because a killed handle gets no more events from
	// the bus and would never reach its report.
	luaRules->GetSyncedHandle().GameFrame(1);
	Eval(Synced(), "Script.Kill('enough')");
	// Started after the kill, so the line found below comes from the next frame.
	const CLogCapture capture;
	luaRules->GetSyncedHandle().GameFrame(2);
	EXPECT_TRUE(Contains(capture.AllText(), "[GameFrame] disabled LuaRules: enough"));
	EXPECT_EQ(Eval(Synced(), "return ran"), "1") << "no Lua runs after the kill";
	EXPECT_TRUE(CLuaRules::FreeHandlerIfKilled());
}

TEST_F(LuaRulesTest, LuaMessagesReachTheHandlesTheirScriptAndModeName)
{
	ASSERT_TRUE(LoadRules("function RecvLuaMsg(msg, player) got = (got or '') .. #msg .. '@' .. player end", "x = 1"));
	const CTestLuaUI ui("function RecvLuaMsg(msg, player) got = (got or '') .. msg .. '@' .. player .. ' ' end");
	// Makes player 2 a spectating sender for the cases below.
	playerHandler.players[2].StartSpectating();
	// Script 2000 addresses the user interface and 100 the synced rules. The mode selects the
	// audience, and `spectating` and `fullView` describe the local reader, not the sender.
	const struct {
		int player;
		int script;
		int mode;
		bool spectating;
		bool fullView;
		bool delivered;
		const char* why;
	} cases[] = {
	    {1, 2000, 0, false, false, true, "mode 0 reaches everyone"},
	    {1, 2000, 'a', false, false, false, "to allies: the sender's ally team is not ours"},
	    {1, 2000, 'a', false, true, true, "a spectator with the full view reads everything"},
	    {2, 2000, 'a', false, false, false, "from a spectator to spectators only"},
	    {2, 2000, 'a', true, false, true, "from a spectator, read by a spectator"},
	    {0, 2000, 'a', false, false, true, "from an ally"},
	    {1, 2000, 's', false, false, false, "to spectators, read by a player"},
	    {1, 2000, 's', true, false, true, "to spectators, read by a spectator"},
	    {1, 2000, 'x', true, true, false, "an unknown mode"},
	    {1, 101, 0, true, true, false, "an unknown script"},
	    {7, 2000, 0, true, true, false, "a sender that is no player of the game"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		gu->spectating = c.spectating;
		gu->spectatingFullView = c.fullView;
		// `got` grows with each delivery, so any change means that the message arrived. It is
		// never reset between cases, hence the reading before and after.
		const std::string before = Eval(ui.GetLuaState(), "return got");
		CLuaHandle::HandleLuaMsg(c.player, c.script, c.mode, {'h', 'i'});
		const std::string after = Eval(ui.GetLuaState(), "return got");
		EXPECT_EQ(after != before, c.delivered) << after;
	}
	// The synced rules get every byte of the message, zeros included.
	CLuaHandle::HandleLuaMsg(1, 100, 0, {'a', 0, 'b'});
	// Player 7 does not exist, so this message is dropped. Had it arrived, `got` would read
	// "3@11@7" and not "3@1".
	CLuaHandle::HandleLuaMsg(7, 100, 0, {'a'});
	EXPECT_EQ(Eval(Synced(), "return got"), "3@1");
}
