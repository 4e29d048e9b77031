// The synced registry's executors over the message loop's unit world: each
// runs as the received command messages run it, and changes exactly what its
// command names (or, refused, nothing).
#include "NetClientTestUtil.h"

#include "Game/GameCommands.h"
#include "Game/InMapDraw.h"
#include "Game/Players/Player.h"
#include "LuaSynced/LuaHandle.h"
#include "Net/Protocol/Action.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/World/GlobalSynced.h"

#include <clocale>
#include <string>
#include <vector>

namespace {
// Builds the synced registry over the network client world and opens every test with cheats on at
// frame 0. Tests change plain globals directly as well as by command, so TearDown assigns the
// defaults back itself. GoogleTest calls it even after an ASSERT has ended the test body early, so
// a half-finished test does not leak these switches into the next one.
class SyncedActionsTest : public CNetClientTest {
protected:
	void ShapeWorld(SSimWorldSpec& world) override
	{
		CNetClientTest::ShapeWorld(world);
		// The globallos test reads losHandler, so sight is added to what the base shape asked for.
		// Or-ing keeps the base's own services; a plain assignment would drop them.
		world.services |= SimServices({ESimService::Sight});
	}
	void SetUp() override
	{
		CNetClientTest::SetUp();
		SyncedGameCommands::CreateInstance()->AddDefaultActionExecutors();
		gs->cheatEnabled = true;
		gs->frameNum = 0;
	}
	void TearDown() override
	{
		// Undone in reverse order: the registry goes before the world that its executors act on.
		SyncedGameCommands::DestroyInstance(false);
		gs->cheatEnabled = false;
		gs->noHelperAIs = false;
		gs->editDefsEnabled = false;
		CLuaHandle::SetDevMode(false);
		unitDefHandler->SetNoCost(false);
		game->noSpectatorChat = false;
		game->playing = false;
		inMapDrawer->SetSpecMapDrawingAllowed(true);
		gu->myPlayerNum = 0;
		CNetClientTest::TearDown();
	}
	// Takes the same entry as a received command: the line is parsed into an Action and handed
	// over with the sender's number. Tests pass 255 for the server, which is no player and has no
	// team.
	void Run(const std::string& line, int player = 0) { game->ActionReceived(Action(line), player); }
};
} // namespace

TEST_F(SyncedActionsTest, SwitchesFollowTheOnOffRuleAndReportTheirState)
{
	struct Case {
		const char* line;
		// A lambda without captures converts to this plain function pointer. It is called after
		// the command ran, so it reads the new state and not the one from when the table was
		// built.
		bool (*value)();
		bool expected;
		const char* logged;
	};
	// The rows build on each other and must keep their order. An argument sets the switch, so a
	// second "cheat off" stays off, while a bare command flips it: "nohelp" goes from false to
	// true. "cheat yes" has to come before nocost, devlua and editdefs, which are refused without
	// cheats. nospecdraw is inverted: 1 makes the allowed flag false.
	const Case cases[] = {
	    {"cheat off", [] { return gs->cheatEnabled; }, false, "Cheating is disabled!"},
	    {"cheat off", [] { return gs->cheatEnabled; }, false, "Cheating is disabled!"},
	    {"cheat yes", [] { return gs->cheatEnabled; }, true, "Cheating is enabled!"},
	    {"nohelp", [] { return gs->noHelperAIs; }, true, "LuaUI control is enabled!"},
	    {"nohelp 0", [] { return gs->noHelperAIs; }, false, "LuaUI control is disabled!"},
	    {"nospecdraw 1", [] { return inMapDrawer->GetSpecMapDrawingAllowed(); }, false,
	     "[SetSpecMapDrawingAllowed] spectator map-drawing is disabled"},
	    {"nospecdraw", [] { return inMapDrawer->GetSpecMapDrawingAllowed(); }, true,
	     "[SetSpecMapDrawingAllowed] spectator map-drawing is enabled"},
	    {"nocost on", [] { return unitDefHandler->GetNoCost(); }, true,
	     "Everything-for-free (no resource costs for building) is enabled!"},
	    {"nospectatorchat", [] { return ::game->noSpectatorChat; }, true, "Spectators chat is disabled!"},
	    {"devlua 0", [] { return CLuaHandle::GetDevMode(); }, false,
	     "Lua dev-mode (can cause desyncs if enabled) is disabled!"},
	    {"editdefs", [] { return gs->editDefsEnabled; }, true, "Unit-, Feature- & Weapon-Def editing is enabled!"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.line);
		// Without this the second "cheat off" would pass on the message left by the first.
		capture.Clear();
		Run(c.line, 255);
		EXPECT_EQ(c.value(), c.expected);
		EXPECT_TRUE(Logged(c.logged)) << capture.AllText();
	}
}

TEST_F(SyncedActionsTest, GodModeClampsAnArgumentAndMirrorsWithout)
{
	struct Case {
		int before;
		const char* line;
		int after;
		const char* logged;
	};
	// The mode is two bits, 1 for allied and 2 for enemy teams, so 3 is all. An argument is
	// clamped to 0..3 (7 gives 3, -2 gives 0) and read up to the first non-digit ("1x" gives 1).
	// Without an argument the result is 3 minus the old mode: 1 becomes 2, 0 becomes 3.
	const Case cases[] = {
	    {0, "godmode 7", 3, "[GodModeAction] god-mode enabled (all teams)"},
	    {3, "godmode -2", 0, "[GodModeAction] god-mode disabled"},
	    {1, "godmode", 2, "[GodModeAction] god-mode enabled (enemy teams)"},
	    {0, "godmode", 3, "[GodModeAction] god-mode enabled (all teams)"},
	    {0, "godmode 1x", 1, "[GodModeAction] god-mode enabled (allied teams)"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.line);
		gs->godMode = c.before;
		capture.Clear();
		Run(c.line, 255);
		EXPECT_EQ(gs->godMode, c.after);
		EXPECT_TRUE(Logged(c.logged));
	}
	// These checks see the last row's mode, 1, so appending a row to the table can change what
	// they should expect.
	EXPECT_TRUE(playerHandler.Player(1)->CanControlTeam(0)) << "the players' teams follow the new mode";
	EXPECT_FALSE(playerHandler.Player(1)->CanControlTeam(2)) << "allied teams only";
}

TEST_F(SyncedActionsTest, GlobalLosTogglesOneOrEveryAllyTeamAndNamesABadOne)
{
	const int n = teamHandler.AllyTeamCount();
	// The checks below need ally teams 0 and 1 to exist.
	ASSERT_GE(n, 2);
	capture.Clear();
	// Ids run from 0 to n - 1, so n is the first bad one.
	Run("globallos " + std::to_string(n), 255);
	EXPECT_TRUE(Logged("[GlobalLosActionExecutor] bad allyteam " + std::to_string(n)));
	Run("globallos -1", 255);
	// The id is reported as an unsigned 32-bit number, so -1 shows up as 4294967295.
	EXPECT_TRUE(Logged("[GlobalLosActionExecutor] bad allyteam 4294967295"));
	for (int a = 0; a < n; ++a)
		EXPECT_FALSE(losHandler->HasGlobalLOS(a));

	Run("globallos 1", 255);
	EXPECT_TRUE(Logged("[GlobalLosActionExecutor] global LOS toggled for allyteam 1"));
	EXPECT_FALSE(losHandler->HasGlobalLOS(0));
	EXPECT_TRUE(losHandler->HasGlobalLOS(1));
	// The bare command flips ally teams one by one and does not set them all alike: from 0 off and
	// 1 on it goes to 0 on and 1 off.
	Run("globallos", 255);
	EXPECT_TRUE(Logged("[GlobalLosActionExecutor] global LOS toggled for all allyteams"));
	EXPECT_TRUE(losHandler->HasGlobalLOS(0));
	EXPECT_FALSE(losHandler->HasGlobalLOS(1));
	Run("globallos", 255);
}

TEST_F(SyncedActionsTest, AtmGivesTheIssuersTeamTheAmountTimesItsIncomeMultiplier)
{
	struct Case {
		const char* line;
		float amount;
	};
	CTeam* team = teamHandler.Team(1);
	// A multiplier other than 1 shows that the gift passes through it: "atm 250x" must add 500.
	team->incomeMultiplier = 2.0f;
	// A bare atm gives 1000, a negative amount counts as 0, trailing letters are ignored, and a
	// number too large for an int stops at 2147483647.
	for (const Case& c : {Case{"atm", 1000.0f}, Case{"atm -50", 0.0f}, Case{"atm 250x", 250.0f},
	                      Case{"atm 99999999999", 2147483647.0f}}) {
		SCOPED_TRACE(c.line);
		team->res = SResourcePack(0.0f, 0.0f);
		// The largest gift here is about 4.3e9, far below this storage, so a storage limit cannot
		// clip the result.
		team->resStorage = SResourcePack(1e12f, 1e12f);
		Run(c.line, 1);
		EXPECT_FLOAT_EQ(team->res.metal, 2.0f * c.amount);
		EXPECT_FLOAT_EQ(team->res.energy, 2.0f * c.amount);
	}
	team->res = SResourcePack(0.0f, 0.0f);
	Run("atm", 255);
	EXPECT_EQ(team->res.metal, 0.0f) << "the server's number has no team";
	team->incomeMultiplier = 1.0f;
}

TEST_F(SyncedActionsTest, DestroyAndRemoveKillByIdAndReportWhatIsNoUnit)
{
	CUnit* a = Spawn("tank", 400.0f, 400.0f, 0);
	CUnit* b = Spawn("tank", 500.0f, 400.0f, 1);
	ASSERT_NE(a, nullptr);
	ASSERT_NE(b, nullptr);
	// "abc" is read as id 0. Whether that is a wrong id depends on whether a unit holds id 0,
	// possibly one just spawned, so this is noted before anything dies.
	const bool unitZero = unitHandler->GetUnit(0) != nullptr;
	capture.Clear();
	// One command takes several ids, and a wrong one does not end the list: the id after "abc" is
	// still looked up and reported.
	Run("destroy " + std::to_string(a->id) + " abc 99999999");
	EXPECT_TRUE(a->isDead);
	EXPECT_TRUE(Logged("[Destroy] unitIDs: " + std::to_string(a->id) + " abc 99999999"));
	EXPECT_EQ(Logged("[Destroy] Wrong unitID: 0"), !unitZero);
	EXPECT_TRUE(Logged("[Destroy] Wrong unitID: 99999999"));

	Run("remove " + std::to_string(b->id));
	EXPECT_TRUE(b->isDead);
	EXPECT_TRUE(b->deathScriptFinished) << "remove skips it";

	capture.Clear();
	Run("remove");
	EXPECT_TRUE(Logged("not enough arguments (\"/Remove <unitID:int...>\")"));
	// -1 is kept as it is, while 4294967296 is clamped to the largest int. If it wrapped around to
	// 0 it could hit a real unit.
	Run("destroy -1 4294967296");
	EXPECT_TRUE(Logged("[Destroy] Wrong unitID: -1"));
	EXPECT_TRUE(Logged("[Destroy] Wrong unitID: 2147483647"));
}

TEST_F(SyncedActionsTest, CheatOnlyCommandsAreRefusedAlikeWithCheatsOff)
{
	gs->cheatEnabled = false;
	CUnit* a = Spawn("tank", 400.0f, 400.0f, 0);
	// Counted after the spawn, so the unit that "destroy 0" or "remove 0" might hit is included.
	const size_t units = unitHandler->GetActiveUnits().size();
	const float metal = teamHandler.Team(0)->res.metal;
	for (const char* line : {"give tank @100,0,100", "destroy 0", "atm", "godmode", "globallos", "nocost", "remove 0",
	                         "reloadcob tank", "reloadcegs", "devlua", "editdefs", "desync"}) {
		SCOPED_TRACE(line);
		capture.Clear();
		for (const int player : {0, 1, 255})
			Run(line, player);
		// One refusal for each of the three senders: the server's number gets no exemption from
		// the cheat rule.
		EXPECT_EQ(LoggedCount("cannot be executed (cheats required)!"), 3u);
		EXPECT_TRUE(Logged("(synced) cannot be executed"));
	}
	EXPECT_FALSE(a->isDead);
	EXPECT_EQ(unitHandler->GetActiveUnits().size(), units);
	EXPECT_EQ(teamHandler.Team(0)->res.metal, metal);
	EXPECT_EQ(gs->godMode, 0);
	capture.Clear();
	// The command name is matched without regard to case, and the refusal prints the registered
	// spelling.
	Run("GiVe tank @1,0,1");
	EXPECT_TRUE(Logged("Chat command /Give (synced) cannot be executed (cheats required)!"));
}

TEST_F(SyncedActionsTest, GivePlacesUnitsForTheIssuersTeamOnly)
{
	const size_t before = unitHandler->GetActiveUnits().size();
	Run("give 2 tank @600,0,600", 1);
	ASSERT_EQ(unitHandler->GetActiveUnits().size(), before + 2);
	// Checks all active units and not just the new ones, so the world must start without units of
	// another team.
	for (const CUnit* u : unitHandler->GetActiveUnits())
		EXPECT_EQ(u->team, 1);
	// 255 is the server and 7 belongs to no player here, so there is no team to give the unit to.
	Run("give tank @600,0,600", 255);
	Run("give tank @600,0,600", 7);
	EXPECT_EQ(unitHandler->GetActiveUnits().size(), before + 2) << "no player, no units";
}

TEST_F(SyncedActionsTest, GivePositionsReadAlikeUnderADecimalCommaLocale)
{
	const char* comma = nullptr;
	for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"}) {
		// setlocale returns null and changes nothing when the locale is not installed. On success
		// it takes effect at once, so the search stops at the first hit.
		if (std::setlocale(LC_NUMERIC, name) != nullptr) {
			comma = name;
			break;
		}
	}
	if (comma == nullptr)
		GTEST_SKIP() << "no decimal-comma locale on this machine";
	const size_t before = unitHandler->GetActiveUnits().size();
	// A parser that follows the locale would stop at the point in "600.5", and this client would
	// then place the unit differently from the others.
	Run("give tank @600.5,0,700.25", 0);
	// Restored before the ASSERT, which may leave the function; otherwise later tests would run
	// with a decimal comma.
	std::setlocale(LC_NUMERIC, "C");
	ASSERT_EQ(unitHandler->GetActiveUnits().size(), before + 1) << "the position read as on every other client";
}

TEST_F(SyncedActionsTest, DesyncMovesTheLocalClientOfTheIssuerTheOtherWay)
{
	CUnit* a = Spawn("tank", 400.0f, 400.0f, 0);
	CUnit* b = Spawn("tank", 500.0f, 400.0f, 0);
	ASSERT_TRUE(a != nullptr && b != nullptr);
	// Compared by id, as the order of spawning need not be the order of ids.
	CUnit* highest = (a->id > b->id) ? a : b;
	CUnit* other = (a->id > b->id) ? b : a;
	const float otherX = other->midPos.x;
	struct Case {
		int localPlayer;
		int issuer;
		float shift;
	};
	// One process plays several clients by changing its own player number. The unit moves by 2
	// only where the local player is the issuer, with the server's 255 counting as player 0. The
	// message is logged either way.
	for (const Case& c : {Case{0, 255, 2.0f}, Case{1, 255, 0.0f}, Case{1, 1, 2.0f}, Case{0, 1, 0.0f}}) {
		SCOPED_TRACE(testing::Message() << c.localPlayer << " " << c.issuer);
		gu->myPlayerNum = c.localPlayer;
		const float x = highest->midPos.x;
		capture.Clear();
		Run("desync", c.issuer);
		EXPECT_FLOAT_EQ(highest->midPos.x - x, c.shift);
		EXPECT_TRUE(Logged("Desyncing in frame 0."));
	}
	EXPECT_EQ(other->midPos.x, otherX) << "only the unit with the highest id";
}

TEST_F(SyncedActionsTest, SkipReadsItsFrameAndRefusesOtherWords)
{
	struct Case {
		const char* line;
		const char* logged;
	};
	// A missing frame means frame 0. The keyword is matched by its beginning, so "startx" still
	// starts a skip, while "stop" or no word at all gives the syntax message.
	for (const Case& c : {Case{"skip start 900", "Skipping to frame 900"}, Case{"skip start", "Skipping to frame 0"},
	                      Case{"skip startx", "Skipping to frame 0"}, Case{"skip end", "Skip finished"},
	                      Case{"skip stop", "/Skip: wrong syntax"}, Case{"skip", "/Skip: wrong syntax"}}) {
		SCOPED_TRACE(c.line);
		capture.Clear();
		Run(c.line, 255);
		EXPECT_TRUE(Logged(c.logged)) << capture.AllText();
	}
}

TEST_F(SyncedActionsTest, TakeGivesAlliedTeamsWithoutActivePlayersOnceTheGamePlays)
{
	CUnit* allied = Spawn("tank", 400.0f, 400.0f, 1);
	CUnit* enemy = Spawn("tank", 500.0f, 400.0f, 2);
	// Both teams lose their active player, so alliance is the only thing left that can tell them
	// apart.
	playerHandler.Player(1)->active = false;
	playerHandler.Player(2)->active = false;
	Run("take", 0);
	EXPECT_EQ(allied->team, 1) << "not before the game plays";

	game->playing = true;
	playerHandler.Player(0)->spectator = true;
	// SetUp turned cheats on, so they must go off here for the spectator to be refused. They stay
	// off for the last take, which shows that a playing ally needs none.
	gs->cheatEnabled = false;
	Run("take", 0);
	EXPECT_EQ(allied->team, 1) << "a spectator without cheats takes nothing";

	playerHandler.Player(0)->spectator = false;
	Run("take", 0);
	EXPECT_EQ(allied->team, 0);
	EXPECT_EQ(enemy->team, 2) << "only allies";
}

TEST_F(SyncedActionsTest, LuaEnvironmentsNeedCheatsAndAFrameForTheirKeywords)
{
	struct Case {
		bool cheats;
		int frame;
		const char* line;
		const char* logged;
	};
	// "LuaRules is not loaded" means the command got past the keyword checks. reloadunsynced gets
	// there without cheats, and so does "Reload", because keywords are matched by exact case.
	// Frame -1 stands for the time before the first game frame.
	const Case cases[] = {
	    {false, 0, "luarules reload", "synced luarules scripts require cheating to reload"},
	    {true, -1, "luarules reload", "cannot execute /luarules reload before first gameframe"},
	    {false, 0, "luarules disable", "synced luarules scripts require cheating to disable"},
	    {true, 0, "luarules scallins", "LuaRules is not loaded"},
	    {false, 0, "luarules reloadunsynced", "LuaRules is not loaded"},
	    {false, 0, "luarules Reload", "LuaRules is not loaded"},
	    {true, 0, "luagaia hello", "LuaGaia is not loaded"},
	};
	const bool useLuaGaia = gs->useLuaGaia;
	gs->useLuaGaia = true;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.line);
		gs->cheatEnabled = c.cheats;
		gs->frameNum = c.frame;
		capture.Clear();
		Run(c.line, 1);
		EXPECT_TRUE(Logged(c.logged)) << capture.AllText();
	}
	gs->useLuaGaia = false;
	capture.Clear();
	Run("luagaia hello", 1);
	EXPECT_FALSE(Logged("LuaGaia")) << "no gaia, nothing at all";
	// TearDown does not restore this one. The checks above are EXPECTs, which do not return, so
	// this line is reached even when they fail.
	gs->useLuaGaia = useLuaGaia;
}
