/*
 * Exercises a team's life: taking in and spending resources, sharing overflow with allies, closing
 * statistics rows, dying, handing over its belongings, choosing a start position and naming its
 * controller. Sharing and statistics are driven through teamHandler.GameFrame: each call deals
 * with the overflow of the frame, and the slow update, seen here at multiples of 30, shares stock
 * and accumulated overflow. Events are observed through a probe registered with the global event
 * handler. Teams, players, AIs and network link are global too, so each test sets up what it
 * depends on.
 */
#include "Sim/Teams/Team.h"

#include "Records/Setup/GlobalUnsynced.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/NetProtocol.h"
#include "Net/Transport/LocalConnection.h"
#include "Sim/SkirmishAIHooks.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "System/Log/LogCapture.h"
#include "TeamTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {
/// Answers the team events as each test sets, and notes what it saw.
class TeamEventProbe : public CEventClient {
public:
	// The client is added first and then subscribed to the events it overrides; a refused
	// subscription fails the test at once.
	TeamEventProbe() : CEventClient("TeamEventProbe", 0, true)
	{
		eventHandler.AddClient(this);
		for (const char* e : {"TeamDied", "ResourceExcess", "AllowResourceTransfer"})
			EXPECT_TRUE(eventHandler.InsertEvent(this, e)) << e;
	}
	// The event handler is global and outlives the probe, so it must not keep a pointer to it.
	~TeamEventProbe() override { eventHandler.RemoveClient(this); }

	void TeamDied(int teamID) override { died.push_back(teamID); }
	// Returning true tells the caller that the overflow is taken care of, so the teams do not
	// share it later.
	bool ResourceExcess(const std::map<int, SResourcePack>& excesses) override
	{
		lastExcess = excesses;
		return takeExcess;
	}
	bool AllowResourceTransfer(int, int, const char* type, float) override
	{
		// Metal is announced as "m"; any other type is answered as energy.
		return std::string(type) == "m" ? allowMetal : allowEnergy;
	}

	std::vector<int> died;
	std::map<int, SResourcePack> lastExcess;
	bool takeExcess = false;
	bool allowMetal = true;
	bool allowEnergy = true;
};

class TeamTest : public CTeamWorldTest {};
} // namespace

TEST_F(TeamTest, AddingClipsAtStorageAndUsingIsAllOrNothing)
{
	CTeam t;
	t.res = {999995.0f, 10.0f};
	// Only 5 of the 10 fit below the storage of 1000000. The income still counts the full 10, and
	// the other 5 become excess.
	t.AddMetal(10.0f, false);
	EXPECT_EQ(t.res.metal, 1000000.0f);
	EXPECT_EQ(t.resIncome.metal, 10.0f);
	EXPECT_EQ(t.resExcessThisFrame.metal, 5.0f);

	t.incomeMultiplier = 0.0f;
	// The second argument says whether the income multiplier applies.
	t.AddEnergy(50.0f, true);
	EXPECT_EQ(t.res.energy, 10.0f) << "a multiplier of 0 adds nothing";
	t.incomeMultiplier = 2.0f;
	t.resStorage.energy = 20.0f;
	// The multiplier doubles 10 to 20. On top of the 10 in stock that makes 30, so the storage of
	// 20 leaves 10 as excess.
	t.AddResources({0.0f, 10.0f}, true);
	EXPECT_EQ(t.res.energy, 20.0f);
	EXPECT_EQ(t.resExcessThisFrame, SResourcePack(5.0f, 10.0f)) << "each resource overflows into its own excess";

	// A failed use must change neither stock nor expense, so both are compared with this copy.
	const CTeam before = t;
	EXPECT_FALSE(t.UseResources({1.0f, 21.0f})) << "enough metal, too little energy";
	EXPECT_FALSE(t.UseEnergy(20.5f));
	EXPECT_EQ(t.res, before.res);
	EXPECT_EQ(t.resExpense, before.resExpense);
	// Spending exactly the 20 energy in stock is allowed.
	EXPECT_TRUE(t.UseResources({1.0f, 20.0f}));
	EXPECT_EQ(t.resExpense, SResourcePack(1.0f, 20.0f));
}

TEST_F(TeamTest, SlowUpdateSharesOverflowWithAlliesBelowTheirShareLevel)
{
	// Teams 0 and 1 are allies, 2 is not; all have a storage of 1000 metal.
	LoadTeams({0, 0, 1}, 2);
	for (int n = 0; n < 3; ++n)
		Team(n).resStorage = {1000.0f, 1000.0f};
	CTeam& a = Team(0);
	CTeam& b = Team(1);
	a.res.metal = 1000.0f;
	// Overflow saved from earlier frames joins the stock before sharing: 1000 + 200 = 1200.
	a.resDelayedShare.metal = 200.0f;
	b.res.metal = 500.0f;
	Team(2).res.metal = 0.0f;

	teamHandler.GameFrame(0);

	// Demand 990 - 500 = 490; fraction (1200 - 990) / 490; B gets 490 times that: 210.
	EXPECT_EQ(a.resPrevSent.metal, 0.0f) << "sent in this period, not the closed one";
	EXPECT_EQ(a.resSent.metal, 210.0f);
	EXPECT_EQ(a.res.metal, 990.0f);
	EXPECT_EQ(b.res.metal, 710.0f);
	EXPECT_EQ(b.resReceived.metal, 210.0f);
	EXPECT_EQ(Team(2).res.metal, 0.0f) << "an enemy gets nothing";
	EXPECT_EQ(a.statHistory.back().metalSent, 210.0f);
	EXPECT_EQ(b.statHistory.back().metalReceived, 210.0f);
	// Team 0 ends at 990, below its storage, so nothing is wasted.
	EXPECT_EQ(a.resPrevExcess.metal, 0.0f);
}

TEST_F(TeamTest, NoSharingWithDeadAlliesFullAlliesOrWithoutNativeSharing)
{
	struct Case {
		const char* name;
		bool allyDead;
		float allyStock;
		bool nativeSharing;
	};
	// In none of these cases can the overflow go anywhere. An ally at 990 of 1000 has already
	// reached its share level, so its demand is 0.
	const Case cases[] = {
	    {"dead ally", true, 0.0f, true},
	    {"ally at 99 %", false, 990.0f, true},
	    {"sharing off", false, 0.0f, false},
	};
	for (const Case& c : cases) {
		LoadTeams({0, 0}, 1);
		modInfo.nativeExcessSharing = c.nativeSharing;
		Team(0).resStorage = Team(1).resStorage = {1000.0f, 1000.0f};
		Team(0).res.metal = 1000.0f;
		Team(0).resDelayedShare.metal = 300.0f;
		Team(1).res.metal = c.allyStock;
		Team(1).isDead = c.allyDead;

		teamHandler.GameFrame(30);

		EXPECT_EQ(Team(1).res.metal, c.allyStock) << c.name;
		// Stock and saved overflow make 1300; 1000 stay and the other 300 are booked as excess.
		EXPECT_EQ(Team(0).res.metal, 1000.0f) << c.name << ": clipped to storage";
		EXPECT_EQ(Team(0).resPrevExcess.metal, 300.0f) << c.name;
		EXPECT_EQ(Team(0).statHistory.back().metalExcess, 300.0f) << c.name;
	}
}

TEST_F(TeamTest, AHugeSurplusFillsEachAllyTo99PercentAtMost)
{
	LoadTeams({0, 0, 0}, 1);
	for (int n = 0; n < 3; ++n)
		Team(n).resStorage = {1000.0f, 1000.0f};
	Team(0).res.energy = 1000.0f;
	Team(0).resDelayedShare.energy = 100000.0f;

	teamHandler.GameFrame(0);

	// Each ally's demand is 990, and the surplus is far larger than both together. The share is
	// therefore capped at the full demand and does not grow with the surplus.
	EXPECT_EQ(Team(1).res.energy, 990.0f);
	EXPECT_EQ(Team(2).res.energy, 990.0f);
	EXPECT_EQ(Team(0).res.energy, 1000.0f);
	// Of the 101000 in total the allies took 1980 and the storage keeps 1000, so 98020 are lost.
	EXPECT_FLOAT_EQ(Team(0).resPrevExcess.energy, 101000.0f - 1980.0f - 1000.0f);
}

TEST_F(TeamTest, FrameOverflowIsSharedNextSlowUpdateUnlessAHandlerTakesIt)
{
	for (const bool taken : {false, true}) {
		LoadTeams({0, 0}, 1);
		// Lives for one round of the loop, so the next round does not also report to this probe.
		TeamEventProbe probe;
		probe.takeExcess = taken;
		Team(0).resStorage = Team(1).resStorage = {1000.0f, 1000.0f};
		// Shares only what lies above its storage.
		Team(0).resShare.metal = 1.0f;
		Team(0).res.metal = 1000.0f;
		// The stock is full, so the whole 100 becomes this frame's excess.
		Team(0).AddMetal(100.0f, false);

		// Frame 1 has no slow update: the excess is offered to the event and, unless taken, saved
		// for later sharing.
		teamHandler.GameFrame(1);
		EXPECT_EQ(probe.lastExcess.size(), 2u);
		EXPECT_EQ(probe.lastExcess[0].metal, 100.0f);
		EXPECT_EQ(Team(0).resExcessThisFrame.metal, 0.0f);
		EXPECT_EQ(Team(0).resDelayedShare.metal, taken ? 0.0f : 100.0f);

		// Team 0 now has 1100 and keeps 1000, which leaves 100 for its ally. The share is computed
		// through a fraction, hence the comparison with rounding tolerance.
		teamHandler.GameFrame(30);
		EXPECT_FLOAT_EQ(Team(1).res.metal, taken ? 0.0f : 100.0f) << "taken: " << taken;
	}
}

TEST_F(TeamTest, HistoryClosesARowEvery450Frames)
{
	LoadTeams({0}, 1);
	CTeam& t = Team(0);
	ASSERT_EQ(t.statHistory.size(), 1u);
	t.resIncome.metal = 7.0f;

	// Frame 0 already closes the first row. The new row starts as a copy of the totals and carries
	// the frame at which it will be closed.
	teamHandler.GameFrame(0);
	ASSERT_EQ(t.statHistory.size(), 2u);
	EXPECT_EQ(t.statHistory[0].frame, 0);
	EXPECT_EQ(t.statHistory[1].frame, 450);
	EXPECT_EQ(t.statHistory[0].metalProduced, 7.0f) << "the closed period's income";
	EXPECT_EQ(t.statHistory[1].metalProduced, 7.0f) << "rows are running totals";

	// Runs the slow updates from 30 to 420, none of which may close a row.
	for (int frame = 30; frame < 450; frame += 30) {
		gs->frameNum = frame;
		teamHandler.GameFrame(frame);
	}
	EXPECT_EQ(t.statHistory.size(), 2u);
	gs->frameNum = 450;
	teamHandler.GameFrame(450);
	ASSERT_EQ(t.statHistory.size(), 3u);
	EXPECT_EQ(t.statHistory[1].frame, 450);
	EXPECT_EQ(t.statHistory[2].frame, 900);
}

TEST_F(TeamTest, UnitCountsAndStatisticsFollowAddAndRemove)
{
	CTeam t;
	// Counting does not need a unit, so null is accepted. Three additions and two removals leave
	// 1, and a captured unit is counted apart from one given away.
	t.AddUnit(nullptr, CTeam::AddBuilt);
	t.AddUnit(nullptr, CTeam::AddCaptured);
	t.AddUnit(nullptr, CTeam::AddGiven);
	t.RemoveUnit(nullptr, CTeam::RemoveDied);
	t.RemoveUnit(nullptr, CTeam::RemoveCaptured);
	const TeamStatistics& s = t.GetCurrentStats();
	EXPECT_EQ(t.numUnits, 1u);
	EXPECT_EQ(std::vector<int>(
	              {s.unitsProduced, s.unitsCaptured, s.unitsReceived, s.unitsDied, s.unitsOutCaptured, s.unitsSent}),
	          std::vector<int>({1, 1, 1, 1, 1, 0}));
}

TEST_F(TeamTest, DiedOnceSendsTheMessageStopsLocalAIsAndHandsOnTheLimit)
{
	LoadTeams({0, 0}, 1, 8000);
	TeamEventProbe probe;
	gu->myPlayerNum = 3;
	playerHandler.players.resize(2);
	playerHandler.players[1].team = 1;
	playerHandler.players[1].SetControlledTeams();
	// The last argument is the hosting player: the first AI belongs to player 3, the local one,
	// and the second to player 0.
	skirmishAIHandler.AddSkirmishAI("a", "Bot", 1, 3);
	skirmishAIHandler.AddSkirmishAI("b", "Bot", 1, 0);

	CNetProtocol link;
	link.InitLocalClient();
	netcode::CLocalConnection server;
	// Messages sent from here on go to the link, and the test reads them at the server end.
	clientNet = &link;
	Team(1).Died();
	// The second call must be without effect; the checks below allow one death event and exactly
	// two messages.
	Team(1).Died();
	// The link is a local object, so the global pointer must be cleared before it goes away.
	clientNet = nullptr;

	const std::shared_ptr<const netcode::RawPacket> sent = server.GetData();
	ASSERT_NE(sent, nullptr);
	const std::shared_ptr<const netcode::RawPacket> expected = CBaseNetProtocol::Get().SendTeamDied(3, 1);
	EXPECT_EQ(std::vector<uint8_t>(sent->data, sent->data + sent->length),
	          std::vector<uint8_t>(expected->data, expected->data + expected->length));
	// the AI hosted here is told to die on every client
	const std::shared_ptr<const netcode::RawPacket> dying = server.GetData();
	ASSERT_NE(dying, nullptr);
	const std::shared_ptr<const netcode::RawPacket> expectedDying = CBaseNetProtocol::Get().SendAIStateChanged(3, 0, 50);
	EXPECT_EQ(std::vector<uint8_t>(dying->data, dying->data + dying->length),
	          std::vector<uint8_t>(expectedDying->data, expectedDying->data + expectedDying->length));
	EXPECT_EQ(server.GetData(), nullptr) << "the second death sends nothing";
	EXPECT_EQ(probe.died, std::vector<int>({1}));
	EXPECT_TRUE(Team(1).isDead);
	EXPECT_EQ(skirmishAIHandler.GetLocalKillFlag(0), 2) << "hosted here";
	EXPECT_EQ(skirmishAIHandler.GetLocalKillFlag(1), -1) << "hosted by another player";
	EXPECT_TRUE(playerHandler.players[1].spectator);
	EXPECT_TRUE(playerHandler.players[1].controlledTeams.empty());
	// Only the players of the dead team become spectators.
	EXPECT_FALSE(playerHandler.players[0].spectator);
	EXPECT_EQ(Team(1).maxUnits, 0u);
	EXPECT_EQ(Team(0).maxUnits, 16000u);
}

TEST_F(TeamTest, ADeathCountsWithoutTheLinkAndTheAIsOfAFullProgram)
{
	LoadTeams({0, 0}, 1, 8000);
	TeamEventProbe probe;
	skirmishAIHandler.AddSkirmishAI("a", "Bot", 1, gu->myPlayerNum);
	const SSkirmishAIHooks ais = InstalledHooks<SSkirmishAIHooks>();
	// Empty hooks stand for a program without AIs. The installed ones are global, so they are
	// saved above and put back before the checks.
	InstallHooks(SSkirmishAIHooks{});
	Team(1).Died();
	Team(1).UpdateControllerName();
	InstallHooks(ais);

	EXPECT_TRUE(Team(1).isDead);
	EXPECT_EQ(probe.died, std::vector<int>({1}));
	EXPECT_EQ(Team(0).maxUnits, 16000u);
	// This AI is hosted locally; with the usual hooks its flag would be set, as in the test
	// before.
	EXPECT_EQ(skirmishAIHandler.GetLocalKillFlag(0), -1) << "no AI is reached";
	EXPECT_EQ(std::string(Team(1).controllerName).find("AI:"), std::string::npos);
}

TEST_F(TeamTest, GiveEverythingMovesStockLimitAndTheUnitsThatAccept)
{
	LoadTeams({0, 0}, 1, 500);
	TeamEventProbe probe;
	// Refusing one resource must not stop the metal, the units or the limit from moving.
	probe.allowEnergy = false;
	StartUnits();
	UnitDef plainDef;
	for (int id = 0; id < 5; ++id) {
		CUnit* u = unitHandler->NewUnit(&plainDef);
		u->id = id;
		u->team = 0;
		// Dead units refuse to change team.
		u->isDead = (id == 1 || id == 3);
		ASSERT_TRUE(unitHandler->AddUnit(u));
	}
	Team(0).res = {100.0f, 200.0f};
	Team(1).res = {10.0f, 20.0f};

	Team(0).GiveEverythingTo(1);

	EXPECT_EQ(Team(1).res, SResourcePack(110.0f, 20.0f)) << "the energy transfer was refused";
	EXPECT_EQ(Team(0).res, SResourcePack(0.0f, 200.0f));
	EXPECT_EQ(Team(0).numUnits, 2u);
	EXPECT_EQ(Team(1).numUnits, 3u);
	// Team 0 gives away 498 of its 500 and keeps 2 for the units that stayed. Team 1 rises to 998,
	// so the sum of both limits is still 1000.
	EXPECT_EQ(Team(0).maxUnits, 2u) << "the refused units keep their share of the limit";
	EXPECT_EQ(Team(1).maxUnits, 998u);
	EXPECT_EQ(unitHandler->GetUnitsByTeamAndDef(1, 0).size(), 3u);
	EXPECT_EQ(Team(1).GetCurrentStats().unitsReceived, 3);
	EXPECT_EQ(Team(0).GetCurrentStats().unitsSent, 3);

	// Started only now, so it holds just the warning of the next call. An unknown receiver must
	// leave the limits as they are.
	CLogCapture capture;
	Team(1).GiveEverythingTo(7);
	EXPECT_EQ(Team(1).maxUnits, 998u);
	EXPECT_EQ(capture.Texts(),
	          std::vector<std::string>({"Warning: [Team::GiveEverythingTo] team 7 does not exist, can't give units"}));
}

TEST_F(TeamTest, GivingEverythingToItselfChangesNothing)
{
	LoadTeams({0}, 1, 500);
	StartUnits();
	UnitDef plainDef;
	CUnit* unit = unitHandler->NewUnit(&plainDef);
	unit->team = 0;
	ASSERT_TRUE(unitHandler->AddUnit(unit));
	Team(0).res.metal = 5.0f;
	// Giver and receiver are the same object here, so moving anything could count it twice or lose
	// it.
	Team(0).GiveEverythingTo(0);
	EXPECT_EQ(Team(0).maxUnits, 500u);
	EXPECT_EQ(Team(0).numUnits, 1u);
	EXPECT_EQ(Team(0).res.metal, 5.0f);
}

TEST_F(TeamTest, StartPositionsAreClampedIntoTheStartBoxInWholeUnits)
{
	LoadTeams({0}, 1);
	AllyTeam& box = teamHandler.allyTeams[0];
	struct Case {
		float top, bottom, left, right;
		float3 in, out;
	};
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	// The box edges are fractions of a map 512 wide and 256 deep. In the second case x may run
	// from 128 to 256 and z from 128 to 256, so 500 becomes 256 and 20 becomes 128. Fractions are
	// cut, y is left alone, and a coordinate that is not a number goes to the lower edge.
	const Case cases[] = {
	    {0.0f, 1.0f, 0.0f, 1.0f, {10.7f, 5.0f, -3.0f}, {10.0f, 5.0f, 0.0f}},
	    {0.5f, 1.0f, 0.25f, 0.5f, {500.0f, 1.0f, 20.0f}, {256.0f, 1.0f, 128.0f}},
	    {0.0f, 1.0f, 0.0f, 1.0f, {nan, 0.0f, inf}, {0.0f, 0.0f, 256.0f}},
	    {0.0f, 1.0f, 0.0f, 1.0f, {-1e30f, 0.0f, 1e30f}, {0.0f, 0.0f, 256.0f}},
	    // edges from a script beyond any sense still give a defined answer
	    {nan, inf, -inf, 1e30f, {3.5f, 0.0f, 4.5f}, {3.0f, 0.0f, 4.0f}},
	};
	for (const Case& c : cases) {
		box.startRectTop = c.top;
		box.startRectBottom = c.bottom;
		box.startRectLeft = c.left;
		box.startRectRight = c.right;
		float3 pos = c.in;
		Team(0).ClampStartPosInStartBox(&pos);
		EXPECT_TRUE(pos.binarySame(c.out)) << pos.str() << " from " << c.in.str();
	}
}

TEST_F(TeamTest, DefaultStartPositionsSitNearTheBoxCentreOffsetPerTeam)
{
	LoadTeams({0, 0}, 1);
	setup.startPosType = 2;
	teamHandler.allyTeams[0].startRectLeft = 0.5f;
	// A position of zero counts as not chosen and is replaced.
	Team(0).startPos = float3();
	Team(1).startPos = float3(100.0f, 7.0f, 100.0f);
	teamHandler.SetDefaultStartPositions(&setup);
	// Centre (384, 128), offset (0 - 2) * 32.
	EXPECT_TRUE(Team(0).startPos.binarySame(float3(320.0f, 0.0f, 64.0f))) << Team(0).startPos.str();
	EXPECT_TRUE(Team(1).startPos.binarySame(float3(100.0f, 7.0f, 100.0f))) << "a chosen position stays";

	Team(1).startPos = float3(-5.0f, 7.0f, 100.0f);
	setup.startPosType = 1;
	teamHandler.SetDefaultStartPositions(&setup);
	EXPECT_EQ(Team(1).startPos.x, -5.0f) << "only when positions are chosen in game";
	setup.startPosType = 2;
	teamHandler.SetDefaultStartPositions(&setup);
	// The same centre with the offset for team 1: 384 + (1 - 2) * 32 = 352. The height is kept.
	EXPECT_EQ(Team(1).startPos.x, 352.0f) << "off the map: replaced";
	EXPECT_EQ(Team(1).startPos.y, 7.0f);
}

TEST_F(TeamTest, AddingAPlayerRevivesAndLeadsAnUnledTeam)
{
	LoadTeams({0, 0}, 1, 12000);
	// AddPlayer writes to the player's entry, so number 2 must exist.
	playerHandler.players.resize(3);
	Team(1).Died(false);
	EXPECT_EQ(Team(0).maxUnits, 24000u);
	Team(1).AddPlayer(2);
	EXPECT_FALSE(Team(1).isDead);
	EXPECT_EQ(Team(1).leader, 2);
	EXPECT_EQ(playerHandler.players[2].team, 1);
	// The limit inherited at the death is shared again: 24000 / 2 = 12000 for both.
	EXPECT_EQ(Team(0).maxUnits, 12000u);
	EXPECT_EQ(Team(1).maxUnits, 12000u);
}

TEST_F(TeamTest, ControllerNamesNameTheLeaderAndAppendTheAIs)
{
	LoadTeams({0, 0}, 1);
	playerHandler.players.resize(2);
	playerHandler.players[0].name = "Ann";
	playerHandler.players[0].team = 0;
	playerHandler.players[1].name = "Bob";
	playerHandler.players[1].team = 0;
	Team(0).leader = 0;
	Team(1).leader = 1;
	skirmishAIHandler.AddSkirmishAI("Helper", "Bot", 1, 0);
	skirmishAIHandler.ais[0].version = "0.9";
	// Longer than the name buffer, to show that the result is cut at 255 characters.
	skirmishAIHandler.AddSkirmishAI(std::string(300, 'x'), "Bot", 1, 1);
	skirmishAIHandler.ais[1].version = "1";

	Team(0).UpdateControllerName();
	EXPECT_STREQ(Team(0).controllerName, "Ann");
	Team(1).UpdateControllerName();
	const std::string name = Team(1).controllerName;
	// A search from the end that may only start at position 0 tests whether the name begins with
	// this text.
	EXPECT_EQ(name.rfind("Ann, AI: Bot 0.9 ('Helper'), AI: Bot 1 ('xxx", 0), 0u)
	    << "Bob plays on team 0 now, whose leader is Ann";
	EXPECT_EQ(name.size(), 255u);
	Team(1).leader = -1;
	Team(1).UpdateControllerName();
	// Without a leader the AIs are not listed either.
	EXPECT_STREQ(Team(1).controllerName, "Uncontrolled");
}
