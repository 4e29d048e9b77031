// The application control, timer and game-state functions of the unsynced API:
// the writable-path checks, timers and their differences, the draw-frame halves,
// the checksum text, reload requests, and the share and start-position requests
// with their guards, over a recording of what would reach the server.
#include "Game/AppGraphics.h"
#include "Game/GameControllerTextInput.h"
#include "Game/Players/Player.h"
#include "Game/Players/PlayerHandler.h"
#include "Game/Players/PlayerRoster.h"
#include "Records/Setup/GameSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "LuaHosting/LuaMemPool.h"
#include "LuaUnsynced/LuaUnsyncedCtrl.h"
#include "LuaUnsynced/LuaUnsyncedRead.h"
#include "Lua/ScriptHandle.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Transport/RawPacket.h"
#include "System/Threading/LoadLock.h"
#include "Rendering/GlobalRendering.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Config/ConfigHandler.h"
#include "System/Sync/SyncChecker.h"
#include "TestTempDir.h"
#include "lib/lua/LuaTestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {
// The bytes of each packet the code under test tried to send, in order. It lives at namespace
// scope, so the send hook reaches it without a capture, and SetUp has to empty it because it
// outlives each test.
std::vector<std::vector<std::uint8_t>> sent;

// Copies a packet's contents so that an expected packet, built by the same protocol class, can be
// compared byte for byte with a recorded one.
std::vector<std::uint8_t> Bytes(const CBaseNetProtocol::PacketType& packet)
{
	return {packet->data, packet->data + packet->length};
}

// Fixture around process-wide engine state: local player, game frame, teams, players, hooks and
// setup. SetUp gives these known values and replaces sending with a recorder, so a test can run
// Lua and then look at flags, globals or recorded packets. TearDown puts back the hooks, the setup
// pointer and the working directory it saved.
class LuaUnsyncedGameStateTest : public testing::Test {
protected:
	void SetUp() override
	{
		cwd = std::filesystem::current_path();
		// Relative paths made by the API now land in the temporary directory. TearDown leaves it
		// again before the dir member is destroyed.
		std::filesystem::current_path(dir.Path());
		ConfigHandler::InstantiateWithLocations({dir.Path("tarnelsettings.cfg")}, false);
		CGlobalRendering::InitStatic();
		LuaMemPool::InitStatic(true);
		handle = std::make_unique<CScriptHandle>("", "ui", false, 2000, &InstallUnsyncedApi);

		// Saved before the replacement goes in, since TearDown hands exactly these back.
		savedHooks = InstalledHooks<SLuaLocalPlayerHooks>();
		SLuaLocalPlayerHooks hooks;
		// Takes the place of sending to the server: the packet's bytes are copied into the list
		// and nothing goes out.
		hooks.send = [](std::shared_ptr<const netcode::RawPacket> packet) {
			sent.emplace_back(packet->data, packet->data + packet->length);
		};
		InstallHooks(hooks);
		sent.clear();

		savedSetup = gameSetup;
		// Reload requests write their script into this object, where the tests read it back.
		gameSetup = &gLocalGameSetup;
		gu->ResetState();
		gu->myPlayerNum = 0;
		gu->myTeam = 0;
		gu->myAllyTeam = 0;
		gu->spectating = false;
		// A running game. Share requests are refused at frame -1, so the tests need a frame from
		// after the start.
		gs->frameNum = 10;
		gs->noHelperAIs = false;
		gs->useLuaGaia = false;

		CGameSetup setup;
		setup.teamStartingData.assign(2, TeamBase());
		setup.teamStartingData[0].teamAllyteam = 0;
		setup.teamStartingData[1].teamAllyteam = 1;
		setup.allyStartingData.assign(2, AllyTeam());
		// Each ally team is allied with itself alone, so teams 0 and 1 are on opposing sides.
		for (int a = 0; a < 2; ++a) {
			setup.allyStartingData[a].allies.assign(2, false);
			setup.allyStartingData[a].allies[a] = true;
		}
		setup.maxUnitsPerTeam = 100;
		teamHandler.ResetState();
		teamHandler.LoadFromSetup(&setup);
		// Two different shares, so a packet shows which resource was changed and which kept its
		// value.
		teamHandler.Team(0)->resShare = {0.25f, 0.75f};
		playerHandler.ResetState();
		CPlayer me;
		me.playerNum = 0;
		me.team = 0;
		me.active = true;
		// The player's ready state is what a start position request sends when the script gives
		// none.
		me.readyToStart = true;
		playerHandler.AddPlayer(me);
	}

	void TearDown() override
	{
		// The reverse of SetUp: the handle goes while the memory pool it was created after still
		// exists.
		handle.reset();
		LuaMemPool::KillStatic();
		CGlobalRendering::KillStatic();
		ConfigHandler::Deallocate();
		InstallHooks(savedHooks);
		playerHandler.ResetState();
		teamHandler.ResetState();
		gameSetup = savedSetup;
		// The script and the two flags are written by the reload and quit calls and would
		// otherwise still be set in the next test.
		gLocalGameSetup.reloadScript.clear();
		gu->globalReload.store(false);
		gu->globalQuit.store(false);
		gs->frameNum = 0;
		std::filesystem::current_path(cwd);
	}

	// Puts the control and read functions into one global table, as the handle's set-up callback.
	static void InstallUnsyncedApi(lua_State* L)
	{
		lua_newtable(L);
		LuaUnsyncedCtrl::PushEntries(L);
		LuaUnsyncedRead::PushEntries(L);
		lua_setglobal(L, "Tarnel");
	}

	/// The results joined by tabs, or "error: " and the message without the chunk position.
	std::string Run(const std::string& code)
	{
		// Cuts the position from a raised error: [string "..."]:1: bad argument #1 keeps only "bad
		// argument #1" after "error: ". Messages without that prefix pass through unchanged.
		const std::string result = EvalLua(handle->State(), code);
		const std::string::size_type at = result.find("]:1: ");
		return (result.starts_with("error: [string ") && at != std::string::npos) ? "error: " + result.substr(at + 5)
		                                                                          : result;
	}

	CTempDir dir;
	std::filesystem::path cwd;
	std::unique_ptr<CScriptHandle> handle;
	SLuaLocalPlayerHooks savedHooks;
	const CGameSetup* savedSetup = nullptr;
};
} // namespace

TEST_F(LuaUnsyncedGameStateTest, WritablePathsStayInsideTheDataDirectory)
{
	struct Case {
		const char* path;
		const char* result;
	};
	// The number in brackets tells which check refused the path: 1 a leading slash, backslash or
	// tilde, 2 leading white space, 3 two dots anywhere, even inside a name, 4 a colon, 5 a place
	// outside the handle's folder. "a/../b" gives 3, not 5, so the folder check comes after that
	// one. Backslashes are escaped for C++ and again for Lua: four in the source reach the
	// function as one. The repeated last row shows that an existing directory also counts as
	// success.
	const Case cases[] = {
	    {"/etc", "error: [CreateDir][1] invalid access: /etc"},
	    {"\\\\share", "error: [CreateDir][1] invalid access: \\share"},
	    {"~/x", "error: [CreateDir][1] invalid access: ~/x"},
	    {" x", "error: [CreateDir][2] invalid access:  x"},
	    {"\\tx", "error: [CreateDir][2] invalid access: \tx"},
	    {"a/../b", "error: [CreateDir][3] invalid access: a/../b"},
	    {"name..x", "error: [CreateDir][3] invalid access: name..x"},
	    {"C:x", "error: [CreateDir][4] invalid access: C:x"},
	    // the handle's own folder only: no file the engine reads at start-up is content's to plant
	    {"a/b/c", "error: [CreateDir][5] invalid access: a/b/c: it lies outside the folder \"ui/Config/\""},
	    {"LuaIntro", "error: [CreateDir][5] invalid access: LuaIntro: it lies outside the folder \"ui/Config/\""},
	    {"ui/Config/a/b", "true"},
	    {"ui/Config/a/b", "true"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(Run(std::string("return Tarnel.CreateDir('") + c.path + "')"), c.result) << c.path;
	EXPECT_TRUE(std::filesystem::is_directory(dir.Path("ui/Config/a/b")));
	// The refused "a/b/c" must not have left its first directory behind.
	EXPECT_FALSE(std::filesystem::exists(dir.Path("a")));

	// Extraction refuses the same paths before it looks for the file.
	EXPECT_EQ(Run("return Tarnel.ExtractModArchiveFile('../x')"),
	          "error: [ExtractModArchiveFile][3] invalid access: ../x");
	// Plain relative names pass the first four checks and are stopped by the folder check, whether
	// or not such a file exists.
	for (const char* planted : {"defaultstartscript.txt", "LuaIntro/main.lua", "games/x.qdz", "script.txt"}) {
		EXPECT_EQ(Run(std::string("return Tarnel.ExtractModArchiveFile('") + planted + "')"),
		          std::string("error: [ExtractModArchiveFile][5] invalid access: ") + planted +
		              ": it lies outside the folder \"ui/Config/\"");
	}
	// An allowed path gets as far as the archive lookup, so the error is now about the missing
	// file.
	EXPECT_EQ(Run("return Tarnel.ExtractModArchiveFile('ui/Config/nowhere.txt')"),
	          "error: file \"ui/Config/nowhere.txt\" not found in mod archive");
}

TEST_F(LuaUnsyncedGameStateTest, TimersDifferInSecondsMillisecondsAndFromMicroseconds)
{
	lua_State* L = handle->State();
	// A timer is a light userdata whose pointer value is itself the count, so a test can make one
	// from any number without a clock.
	lua_pushlightuserdata(L, reinterpret_cast<void*>(std::uintptr_t(5000)));
	lua_setglobal(L, "T1");
	lua_pushlightuserdata(L, reinterpret_cast<void*>(std::uintptr_t(2000)));
	lua_setglobal(L, "T2");
	// 5000 - 2000 = 3000 ms, given as 3 seconds, or as 3000 when the third argument is true.
	// Swapped timers give -3, so the difference is signed although the stored counts are not.
	EXPECT_EQ(Run("return Tarnel.DiffTimers(T1, T2), Tarnel.DiffTimers(T1, T2, true), Tarnel.DiffTimers(T2, T1)"),
	          "3\t3000\t-3");
	// The fourth argument says the counts are microseconds: 3000 of them are 0.003 seconds or 3
	// milliseconds.
	EXPECT_EQ(Run("return Tarnel.DiffTimers(T1, T2, false, true), Tarnel.DiffTimers(T1, T2, true, true)"), "0.003\t3");
	// Plain numbers are refused; only userdata counts as a timer.
	EXPECT_EQ(Run("return Tarnel.DiffTimers(1, 2)"), "error: Incorrect arguments to DiffTimers()");
	// Real clocks: a later timer is never behind an earlier one.
	EXPECT_EQ(Run("local a = Tarnel.GetTimer(); local b = Tarnel.GetTimer(); "
	              "local c = Tarnel.GetTimerMicros(); local d = Tarnel.GetTimerMicros(); "
	              "return Tarnel.DiffTimers(b, a) >= 0, Tarnel.DiffTimers(d, c, true, true) >= 0, type(a)"),
	          "true\ttrue\tuserdata");
}

TEST_F(LuaUnsyncedGameStateTest, TimersKeepTheirResolutionAfterHours)
{
	lua_State* L = handle->State();
	const tarnel_time saved = globalRendering->lastFrameStart;
	// Sets the frame start, fetches the frame timer through Lua and returns its raw count. The
	// timer goes through the global T because EvalLua gives back only text.
	const auto frameTimer = [&](std::int64_t nanos) {
		globalRendering->lastFrameStart = tarnel_time::FromNanoSecs(nanos);
		EXPECT_EQ(EvalLua(L, "T = Tarnel.GetFrameTimer()"), "");
		lua_getglobal(L, "T");
		const auto count = reinterpret_cast<std::uintptr_t>(lua_touserdata(L, -1));
		// Leaves the stack as it was before lua_getglobal, since the lambda runs once per row.
		lua_pop(L, 1);
		return count;
	};
	// Three hours are 10800000 ms, the base of the first three rows.
	const std::int64_t hours = 3 * 3600 * std::int64_t(1000000000);
	// Part milliseconds are cut off, not rounded: 1999999 ns past the base still gives 10800001,
	// and 2000000 ns gives 10800002. By the same rule 999999 ns gives 0, and a negative time gives
	// 0 rather than wrapping to a huge unsigned count.
	const struct {
		std::int64_t nanos;
		std::uintptr_t millis;
	} cases[] = {
	    {hours + 1000000, 10800001}, {hours + 1999999, 10800001}, {hours + 2000000, 10800002}, {999999, 0}, {-5, 0},
	};
	for (const auto& c : cases)
		EXPECT_EQ(frameTimer(c.nanos), c.millis) << c.nanos;
	globalRendering->lastFrameStart = saved;
}

TEST_F(LuaUnsyncedGameStateTest, MemoryReadsCountTheCallerAndEveryState)
{
	// The table big is still a live local when the second reading is taken, so a collection cannot
	// free it and hide the growth. The first value is the caller's own use, and the third must not
	// be smaller than it.
	EXPECT_EQ(Run("local t = {Tarnel.GetLuaMemUsage()} local big = {} for i = 1, 20000 do big[i] = i end "
	              "local u = {Tarnel.GetLuaMemUsage()} "
	              "return #t, u[1] > t[1], u[3] >= u[1], t[1] >= 0"),
	          "8\ttrue\ttrue\ttrue");
	EXPECT_EQ(Run("return select('#', Tarnel.GetSyncedGCInfo()), select('#', Tarnel.GetSyncedGCInfo(true))"), "0\t0")
	    << "no rules handle";
}

TEST_F(LuaUnsyncedGameStateTest, FrameCountersChecksumAndIdentity)
{
	// The frame number comes back as two 16-bit halves, the low one first: 65536 = 1 * 65536 + 0
	// gives 0 and 1.
	globalRendering->drawFrame = 65536;
	EXPECT_EQ(Run("return Tarnel.GetDrawFrame()"), "0\t1");
	globalRendering->drawFrame = 65537;
	EXPECT_EQ(Run("return Tarnel.GetDrawFrame()"), "1\t1");

	CSyncChecker::g_prevChecksum = 0xABCD;
	// The checksum is text: eight lower-case hex digits, padded with zeros on the left.
	EXPECT_EQ(Run("return Tarnel.GetPrevFrameSyncChecksum()"), "0000abcd");

	gu->myPlayerNum = 3;
	gu->myTeam = 1;
	gu->myAllyTeam = 1;
	gu->spectatingFullView = true;
	// Lua keeps all results of only the last call in a list, so GetSpectatingState stands last and
	// adds its three values.
	EXPECT_EQ(Run("return Tarnel.GetLocalPlayerID(), Tarnel.GetMyTeamID(), Tarnel.GetLocalAllyTeamID(), "
	              "Tarnel.GetSpectatingState()"),
	          "3\t1\t1\tfalse\ttrue\tfalse");

	// The empty menu name still counts as a value, hence the tab at the end.
	EXPECT_EQ(Run("return Tarnel.IsUserWriting(), Tarnel.GetMenuName()"), "false\t") << "no input line open, no menu";
	{
		// The application's front end with a Lua menu of that archive.
		class CMenuGraphics final : public IAppGraphics {
		public:
			bool InitWindow(const std::string&, bool, bool) override { return true; }
			void WaitWithSplash(const std::string&, const std::string&, const std::function<bool()>&) override {}
			void PumpEvents() override {}
			void BeginFrame() override {}
			void SwapBuffers(bool) override {}
			bool GenFontConfig() override { return false; }
			void InitFonts() override {}
			void CleanFonts() override {}
			void SaveWindowState() override {}
			void Kill() override {}
			std::string LuaMenuName() const override { return "Menu 1"; }
		} graphics;
		IAppGraphics::SetInstance(&graphics);
		EXPECT_EQ(Run("return Tarnel.GetMenuName()"), "Menu 1") << "the application's Lua menu";
		// Cleared inside the block, because the instance is a local that ends with it.
		IAppGraphics::SetInstance(nullptr);
	}
	gameTextInput.isWriting = true;
	EXPECT_EQ(Run("return Tarnel.IsUserWriting()"), "true");
	gameTextInput.isWriting = false;

	gs->wantedSpeedFactor = 2.0f;
	gs->speedFactor = 1.5f;
	gs->paused = true;
	// The wanted speed comes first, then the actual one, then the pause state.
	EXPECT_EQ(Run("return Tarnel.GetGameSpeed()"), "2\t1.5\ttrue");
	gs->paused = false;
	gs->speedFactor = gs->wantedSpeedFactor = 1.0f;

	gs->frameNum = -1;
	globalRendering->timeOffset = 0.0f;
	// Before the first frame the time is 0, not a negative fraction of a second.
	EXPECT_EQ(Run("return Tarnel.GetGameSecondsInterpolated()"), "0");
	gs->frameNum = 60;
	globalRendering->timeOffset = 0.0f;
	// 60 frames at 30 per second are 2 seconds, and an offset of 0 adds nothing.
	EXPECT_EQ(Run("return Tarnel.GetGameSecondsInterpolated()"), "2");
}

TEST_F(LuaUnsyncedGameStateTest, ReloadAndQuitOnlyRaiseFlags)
{
	// An empty script is a valid request: the flag goes up and the stored script stays empty.
	EXPECT_EQ(Run("Tarnel.Reload('')"), "");
	EXPECT_TRUE(gu->globalReload.load());
	EXPECT_EQ(gLocalGameSetup.reloadScript, "");
	// Lua converts a number where a string is expected, so 5 passes; nil does not and raises.
	EXPECT_EQ(Run("Tarnel.Restart(5, '[game]{}')"), "") << "a number stands for the unused argument";
	EXPECT_EQ(gLocalGameSetup.reloadScript, "[game]{}");
	EXPECT_NE(Run("Tarnel.Restart(nil, 'x')").find("error: bad argument #1"), std::string::npos);
	EXPECT_NE(Run("Tarnel.Start(nil, 'x')").find("error: bad argument #1"), std::string::npos);
	// Checked before Quit runs, to show that the reload requests did not raise the quit flag too.
	EXPECT_FALSE(gu->globalQuit.load());
	EXPECT_EQ(Run("Tarnel.Quit()"), "");
	EXPECT_TRUE(gu->globalQuit.load());
}

TEST_F(LuaUnsyncedGameStateTest, ShareAndStartRequestsReachTheServerWithTheirGuards)
{
	CBaseNetProtocol& proto = CBaseNetProtocol::Get();
	// Levels are clamped and the other resource keeps the team's current share.
	EXPECT_EQ(Run("Tarnel.SetShareLevel('metal', 2); Tarnel.SetShareLevel('energy', -1)"), "");
	ASSERT_EQ(sent.size(), 2u);
	// 2 is clamped to 1 for metal, and energy keeps the team's 0.75.
	EXPECT_EQ(sent[0], Bytes(proto.SendSetShare(0, 0, 1.0f, 0.75f)));
	// Metal is 0.25 here, not the 1 just asked for: a request only goes out and does not change
	// the team's own share.
	EXPECT_EQ(sent[1], Bytes(proto.SendSetShare(0, 0, 0.25f, 0.0f)));
	sent.clear();
	// An unknown resource is ignored without an error.
	EXPECT_EQ(Run("Tarnel.SetShareLevel('gold', 0.5)"), "");
	EXPECT_TRUE(sent.empty());

	EXPECT_EQ(Run("Tarnel.ShareResources(1, 'metal', 40); Tarnel.ShareResources(1, 'energy', 7)"), "");
	ASSERT_EQ(sent.size(), 2u);
	// Only the named resource carries an amount and the other is sent as 0; the third argument, 0,
	// means no units are shared.
	EXPECT_EQ(sent[0], Bytes(proto.SendShare(0, 1, 0, 40.0f, 0.0f)));
	EXPECT_EQ(sent[1], Bytes(proto.SendShare(0, 1, 0, 0.0f, 7.0f)));
	sent.clear();
	EXPECT_EQ(Run("Tarnel.ShareResources(1)"), "error: Incorrect arguments to ShareResources()");
	EXPECT_EQ(Run("Tarnel.ShareResources(1, 'gold')"),
	          "error: Incorrect third argument to ShareResources() for the specified resource");
	// With an amount given, an unknown resource is dropped quietly, as is team 9, which does not
	// exist; without one, the same name raised an error above.
	EXPECT_EQ(Run("Tarnel.ShareResources(1, 'gold', 3); Tarnel.ShareResources(9, 'metal', 3)"), "");
	EXPECT_EQ(Run("Tarnel.ShareResources(1e30, 'metal', 3); Tarnel.ShareResources(-1e30, 'units')"), "")
	    << "a team past the int range is no team";
	teamHandler.Team(1)->isDead = true;
	EXPECT_EQ(Run("Tarnel.ShareResources(1, 'units')"), "") << "a dead team gets nothing";
	EXPECT_TRUE(sent.empty());

	// Spectators, games without helper AIs and the time before the first frame share nothing.
	for (const auto& guard :
	     {+[] { gu->spectating = true; }, +[] { gs->noHelperAIs = true; }, +[] { gs->frameNum = -1; }}) {
		// All three conditions are cleared on each pass, so only the one that guard() sets can be
		// what stops the requests.
		gu->spectating = false;
		gs->noHelperAIs = false;
		gs->frameNum = 10;
		// The unary plus turns each lambda into a plain function pointer; otherwise the three
		// would have different types and could not share one list.
		guard();
		EXPECT_EQ(Run("Tarnel.SetShareLevel('metal', 0.5); Tarnel.ShareResources(0, 'metal', 1)"), "");
		EXPECT_TRUE(sent.empty());
	}
	// ... but a start position is asked for whenever, ready by default as the player is.
	EXPECT_EQ(Run("Tarnel.RequestStartPosition(10, 20, 30); Tarnel.RequestStartPosition(1, 2, 3, false)"), "");
	ASSERT_EQ(sent.size(), 2u);
	// The last guard left the frame at -1, so this also shows a request going out before the game
	// has begun. The third argument is the ready flag: 1 from the player by default, 0 when the
	// script passes false.
	EXPECT_EQ(sent[0], Bytes(proto.SendStartPos(0, 0, 1, 10.0f, 20.0f, 30.0f)));
	EXPECT_EQ(sent[1], Bytes(proto.SendStartPos(0, 0, 0, 1.0f, 2.0f, 3.0f)));
}

TEST_F(LuaUnsyncedGameStateTest, RosterListsActivePlayersWithoutChangingTheTablesOrder)
{
	// The new player's number is the current player count, so it matches the place in the table:
	// Gone is 1, Zed 2 and Loading 3.
	const auto add = [](const char* name, int team, bool active, bool spectator, float cpu, int ping) {
		CPlayer p;
		p.playerNum = playerHandler.NumPlayers();
		p.name = name;
		p.team = team;
		p.active = active;
		p.spectator = spectator;
		p.cpuUsage = cpu;
		p.ping = ping;
		playerHandler.AddPlayer(p);
	};
	playerHandler.Player(0)->name = "Me";
	add("Gone", 1, false, false, 0.0f, 0);
	add("Zed", 1, true, false, 0.5f, 250);
	add("Loading", 0, true, true, 0.0f, -1);
	// Chosen so that it differs from the order the first call asks for; otherwise a setting that
	// was not restored would go unnoticed.
	playerRoster.SetSortTypeByCode(PlayerRoster::PlayerName);

	const std::string listing = "local out = {} for i, e in ipairs(r) do out[i] = table.concat({e[1], e[2], e[3], "
	                            "e[4], tostring(e[5]), e[6], e[7]}, ',') end return table.concat(out, ' '), #r";
	// Each entry holds name, player number, team, ally team, spectator state, CPU use and ping.
	// Gone is inactive and left out. Ping is turned into seconds, 250 becoming 0.25, but with true
	// as second argument the -1 of Loading is passed on as it is.
	EXPECT_EQ(Run("r = Tarnel.GetPlayerRoster(2, true) " + listing),
	          "Me,0,0,0,false,0,0 Loading,3,0,0,true,0,-1 Zed,2,1,1,false,0.5,0.25\t3");
	EXPECT_EQ(playerRoster.GetSortType(), PlayerRoster::PlayerName) << "the GUI's order is restored";
	// Without arguments the order is the one set above, by name, and the -1 is converted like any
	// ping, to -0.001.
	EXPECT_EQ(Run("r = Tarnel.GetPlayerRoster() " + listing),
	          "Loading,3,0,0,true,0,-0.001 Me,0,0,0,false,0,0 Zed,2,1,1,false,0.5,0.25\t3");
	// An explicit nil raises, although leaving the argument out is allowed.
	EXPECT_NE(Run("return Tarnel.GetPlayerRoster(nil)").find("error: bad argument #1"), std::string::npos);

	playerHandler.Player(2)->currentStats.mouseClicks = 7;
	playerHandler.Player(2)->currentStats.numCommands = 3;
	// Five counters, with the mouse clicks second and the commands fourth.
	EXPECT_EQ(Run("return Tarnel.GetPlayerStatistics(2)"), "0\t7\t0\t3\t0");
	// Players 0 to 3 exist, so 4 is the first number past the end; like -1 it returns nothing.
	EXPECT_EQ(Run("return Tarnel.GetPlayerStatistics(4)"), "");
	EXPECT_EQ(Run("return Tarnel.GetPlayerStatistics(-1)"), "");
	EXPECT_EQ(Run("return Tarnel.GetPlayerTraffic(2)"), "-1") << "no game, no traffic";
}

TEST_F(LuaUnsyncedGameStateTest, YieldHandsTheLoadLockOverOnlyFromItsHolder)
{
	auto& impl = CLoadLock::loadLockImpl;
	// The lock has a form that does nothing and a real one, chosen for the whole process, so the
	// active form is kept and put back at the end.
	const std::size_t savedForm = impl.GetActive();
	impl.SetActive(impl.NoopIndex);
	EXPECT_EQ(Run("return Tarnel.Yield()"), "false") << "no threaded load";

	impl.SetActive(impl.RealIndex);
	EXPECT_EQ(Run("return Tarnel.Yield()"), "false") << "held by nobody: nothing to unlock";
	{
		std::atomic<bool> holding{false};
		std::atomic<bool> release{false};
		std::thread other([&] {
			// The thread keeps the lock until release is set. The main thread first waits for
			// holding, so Yield is certain to meet a lock that is taken by someone else.
			const CLoadLock::ScopedLock lock = CLoadLock::GetScopedLock();
			holding = true;
			while (!release)
				std::this_thread::yield();
		});
		while (!holding)
			std::this_thread::yield();
		EXPECT_FALSE(CLoadLock::HeldByThisThread());
		EXPECT_EQ(Run("return Tarnel.Yield()"), "false") << "another thread's lock is not this one's to give";
		// Must come before the join, which would otherwise wait for a thread that never leaves its
		// loop.
		release = true;
		other.join();
	}

	std::atomic<bool> waiterRan{false};
	{
		const CLoadLock::ScopedLock outer = CLoadLock::GetScopedLock();
		// The same thread takes the lock a second time without blocking, so it is recursive and
		// now has to be given up twice before anyone else gets in.
		CLoadLock::ScopedLock inner = CLoadLock::GetScopedLock();
		std::thread waiter([&] {
			const CLoadLock::ScopedLock lock = CLoadLock::GetScopedLock();
			waiterRan = true;
		});
		// True because this thread is a holder, even though giving up one of two levels lets
		// nobody through.
		EXPECT_EQ(Run("return Tarnel.Yield()"), "true");
		// Time for the waiter to start and reach the lock, so that a turn wrongly given to it
		// would show.
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		EXPECT_FALSE(waiterRan) << "held twice, one turn gives up only one";
		EXPECT_TRUE(CLoadLock::HeldByThisThread());

		// Held once: each Yield lets the waiter in; it gets there within a few turns.
		inner.unlock();
		// One Yield need not be enough, since this thread may take the lock back before the waiter
		// wakes; hence the loop, with a deadline so that a failure ends instead of hanging.
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (!waiterRan && std::chrono::steady_clock::now() < deadline) {
			ASSERT_EQ(Run("return Tarnel.Yield()"), "true");
			std::this_thread::sleep_for(std::chrono::microseconds(100));
		}
		EXPECT_TRUE(waiterRan) << "the waiter had its turn";
		EXPECT_TRUE(CLoadLock::HeldByThisThread()) << "and the lock came back";
		waiter.join();
	}
	EXPECT_FALSE(CLoadLock::HeldByThisThread());
	impl.SetActive(savedForm);
}

TEST_F(LuaUnsyncedGameStateTest, WithoutServerOrRecorderNoReplayIsNamed)
{
	// Counting the results tells no value at all from a returned nil, which would count as 1.
	EXPECT_EQ(Run("return select('#', Tarnel.GetReplayLength()), select('#', Tarnel.GetReplayFilePath()), "
	              "select('#', Tarnel.GetReplayRecordingFilePath())"),
	          "0\t0\t0");
}
