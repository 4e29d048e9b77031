// The wait manager through the selection: the orders it sends go into the
// selection's queued loopback sink, which a frame step delivers back as the
// server would relay them; its clock is the test's. Keys, time, gather, death
// and squad waits, units leaving factories, expiry, and the safety of waits
// that finish while their own call runs.
#include "Interface/WaitCommands.h"

#include "Interface/SelectedUnitsHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Sim/Units/CommandAI/FactoryCAI.h"
#include "Sim/Units/CommandAI/NetOrderPlayersDouble.h"
#include "Sim/Units/CommandAI/NetSelections.h"
#include "Sim/Units/UnitTestUtil.h"

#include <bit>
#include <cmath>

namespace {
tarnel_time testNow;
tarnel_time TestClock()
{
	return testNow;
}

/// Hands every order straight back, as if the server answered at once.
class CImmediateSink : public ICommandSink {
public:
	void SendSelection(int playerNum, const std::vector<int>& ids) override { netSelections.NetSelect(ids, playerNum); }
	void SendCommand(int playerNum, const Command& c) override { selectedUnitsHandler.GiveCommandNet(c, playerNum); }
};

class WaitCommandsAITest : public CUnitWorldTest {
protected:
	static constexpr int MyPlayer = 3;
	SNetOrderPlayersDouble players;
	const INetOrderPlayers* savedPlayers = nullptr;

	void SetUp() override
	{
		CUnitWorldTest::SetUp();
		gs->paused = false;
		gs->frameNum = 0;
		gu->myPlayerNum = MyPlayer;
		gu->myTeam = 0;
		gu->myAllyTeam = 0;
		testNow = tarnel_time::FromSecs(100);
		waitCommandsAI.SetClock(&TestClock);
		selectedUnitsHandler.ClearSelected();
		selectedUnitsHandler.Loopback().Clear();
		selectedUnitsHandler.SetCommandSink(&selectedUnitsHandler.Loopback());
		cursorIcons.Clear();
		savedPlayers = &netSelections.Players();
		players.count = MyPlayer + 1;
		players.teamOf = [](int) { return 0; };
		// the player orders every team here, as the selections the tests make are taken as sent
		players.controls = [](int, int) { return true; };
		netSelections.SetPlayers(&players);
	}
	void TearDown() override
	{
		for (CWaitCommandsAI::WaitMap* table : {&waitCommandsAI.waitMap, &waitCommandsAI.unackedMap}) {
			while (!table->empty())
				delete table->begin()->second;
		}
		netSelections.SetPlayers(savedPlayers);
		waitCommandsAI.SetClock(nullptr);
		selectedUnitsHandler.SetCommandSink(&selectedUnitsHandler.Loopback());
		selectedUnitsHandler.Loopback().Clear();
		selectedUnitsHandler.ClearSelected();
		netSelections.netSelected.clear();
		gu->myPlayerNum = 0;
		gu->myTeam = 1;
		gu->myAllyTeam = 1;
		CUnitWorldTest::TearDown();
	}

	/// One frame: the manager's update, then the orders it sent come back.
	void Step()
	{
		gs->frameNum += 1;
		waitCommandsAI.Update();
		selectedUnitsHandler.Loopback().Deliver(selectedUnitsHandler);
	}
	void Select(const std::vector<CUnit*>& units)
	{
		selectedUnitsHandler.ClearSelected();
		for (CUnit* u : units)
			selectedUnitsHandler.AddUnit(u);
	}
	/// The order given by the player to the selection, and its round trip.
	void Order(const Command& c)
	{
		selectedUnitsHandler.GiveCommand(c, true);
		selectedUnitsHandler.Loopback().Deliver(selectedUnitsHandler);
	}
	/// Units that can move.
	std::vector<CUnit*> Tanks(int n, int team = 0)
	{
		std::vector<CUnit*> units;
		for (int i = 0; i < n; ++i)
			units.push_back(Spawn("scout", 100.0f + 30.0f * float(i), 200.0f + 30.0f * float(team), team));
		return units;
	}
	/// An order waiting in the unit's queue, not carried out.
	static void Queue(CUnit* u, const Command& c) { u->commandAI->commandQue.push_back(c); }
	/// What the factory hands a unit it completed: a copy of each new-unit order with SHIFT.
	static void HandOrders(CUnit* u, const CFactoryCAI* factory)
	{
		for (const Command& c : factory->newUnitCommands) {
			Command copy(c);
			copy.SetOpts(c.GetOpts() | SHIFT_KEY);
			Queue(u, copy);
		}
	}
	static int FrontID(const CUnit* u)
	{
		return u->commandAI->commandQue.empty() ? -1 : u->commandAI->commandQue.front().GetID();
	}
	static bool Waits(const CUnit* u) { return FrontID(u) == CMD_WAIT; }
	static void PopFront(CUnit* u) { u->commandAI->commandQue.pop_front(); }
	static Command Move(float x) { return Command(CMD_MOVE, 0, float3(x, 10.0f, 500.0f)); }
	static void Kill(CUnit* u)
	{
		u->KillUnit(nullptr, false, true, -1);
		FinishDying(u);
		// queued, deleted, then destroyed in three passes of the handler
		for (int i = 0; i < 3; ++i)
			unitHandler->Update();
	}
	/// The text beside the first wait icon when the selected queues are drawn: the queue drawer
	/// hands each wait of a selected unit's queue to the wait AI, then the waits draw. The
	/// simulation's tests link no drawing, so the queues' walk is done here.
	static std::string DrawnText()
	{
		cursorIcons.Clear();
		for (const int id : selectedUnitsHandler.selectedUnits) {
			const CUnit* unit = unitHandler->GetUnit(id);
			if (unit == nullptr || unit->commandAI == nullptr)
				continue;
			for (const Command& c : unit->commandAI->commandQue)
				if (c.GetID() == CMD_WAIT)
					waitCommandsAI.AddIcon(c, unit->pos, unit);
		}
		waitCommandsAI.DrawCommands();
		return cursorIcons.texts.empty() ? std::string() : cursorIcons.texts.front().text;
	}
};
} // namespace

TEST_F(WaitCommandsAITest, KeysCountInTheUpperBitsBesideThePlayerAndTravelBitForBit)
{
	CWaitCommandsAI::Wait::keySource = 0;
	EXPECT_EQ(CWaitCommandsAI::Wait::GetNewKey(MyPlayer), 259);
	EXPECT_EQ(CWaitCommandsAI::Wait::GetNewKey(MyPlayer), 515);
	EXPECT_EQ(CWaitCommandsAI::Wait::GetNewKey(MyPlayer), 771);
	EXPECT_EQ(std::bit_cast<uint32_t>(CWaitCommandsAI::Wait::GetFloatFromKey(259)), 259u);

	// the next key is a tiny denormal as a float; it reaches the unit's queue unchanged
	CUnit* tank = Tanks(1)[0];
	Select({tank});
	Order(Command(CMD_TIMEWAIT, 0, 2.0f));
	ASSERT_EQ(waitCommandsAI.GetWaitMap().size(), 1u) << "acknowledged on the way back";
	const int key = waitCommandsAI.GetWaitMap().begin()->first;
	EXPECT_EQ(key, 1027);
	const Command& queued = tank->commandAI->commandQue.front();
	ASSERT_EQ(queued.GetNumParams(), 2u);
	EXPECT_EQ(queued.GetParam(0), 1.0f);
	EXPECT_EQ(std::bit_cast<int>(queued.GetParam(1)), key);

	// unsigned: the counter wraps past the top instead of overflowing
	CWaitCommandsAI::Wait::keySource = 0xFFFFFF03u;
	EXPECT_EQ(CWaitCommandsAI::Wait::GetNewKey(MyPlayer), 3);
}

TEST_F(WaitCommandsAITest, ATimeWaitCountsDownFromTheUnitsArrivalAndReleasesIt)
{
	CUnit* tank = Tanks(1)[0];
	Select({tank});
	Queue(tank, Move(400.0f));
	Order(Command(CMD_TIMEWAIT, SHIFT_KEY, 2.9f));
	ASSERT_EQ(waitCommandsAI.GetWaitMap().size(), 1u);
	const auto* wait = static_cast<const CWaitCommandsAI::TimeWait*>(waitCommandsAI.GetWaitMap().begin()->second);
	EXPECT_EQ(wait->duration, 60);
	const SelectedUnitSet& kept = selectedUnitsHandler.SelectedUnits();
	EXPECT_EQ(std::vector<int>(kept.begin(), kept.end()), (std::vector<int>{tank->id})) << "the selection is kept";

	for (int i = 0; i < 6; ++i)
		Step();
	EXPECT_EQ(DrawnText(), "2") << "on its way";
	EXPECT_EQ(cursorIcons.icons.front().cmdID, CMD_TIMEWAIT);
	PopFront(tank);
	ASSERT_TRUE(Waits(tank));

	int arrival = -1;
	int released = -1;
	for (int i = 0; i < 120 && released < 0; ++i) {
		Step();
		if (arrival < 0 && wait->enabled)
			arrival = gs->frameNum;
		if (arrival >= 0 && gs->frameNum == arrival + 29) {
			EXPECT_EQ(DrawnText(), "2");
		}
		if (arrival >= 0 && gs->frameNum == arrival + 30) {
			EXPECT_EQ(DrawnText(), "1");
		}
		if (!Waits(tank))
			released = gs->frameNum;
	}
	EXPECT_EQ(arrival % 3, 0);
	EXPECT_EQ(released, arrival + 60);
	EXPECT_TRUE(waitCommandsAI.GetWaitMap().empty()) << "the wait is done";
}

TEST_F(WaitCommandsAITest, AUnitLeavingAFactoryGetsItsOwnTimeWaitAndItsQueueKeepsTheFactorysKey)
{
	CUnit* plant = Spawn("plant", 500.0f, 500.0f);
	CFactoryCAI* fai = dynamic_cast<CFactoryCAI*>(plant->commandAI);
	ASSERT_NE(fai, nullptr);
	Select({plant});
	Order(Move(700.0f));
	Order(Command(CMD_TIMEWAIT, SHIFT_KEY, 1.0f));
	ASSERT_EQ(fai->newUnitCommands.size(), 2u) << "the move and the wait for new units";
	ASSERT_EQ(waitCommandsAI.GetWaitMap().size(), 1u);
	const int factoryKey = waitCommandsAI.GetWaitMap().begin()->first;
	for (int i = 0; i < 9; ++i)
		Step();
	EXPECT_EQ(waitCommandsAI.GetWaitMap().size(), 1u) << "the factory's wait stays while it is not waiting";

	// the factory hands its new unit the orders, then tells the manager
	CUnit* scout = Spawn("scout", 520.0f, 520.0f);
	HandOrders(scout, fai);
	waitCommandsAI.AddLocalUnit(scout, plant);
	ASSERT_EQ(waitCommandsAI.GetWaitMap().size(), 2u);
	EXPECT_EQ(std::bit_cast<int>(scout->commandAI->commandQue.back().GetParam(1)), factoryKey)
	    << "the synced queue keeps the key every client knows";

	PopFront(scout);
	ASSERT_TRUE(Waits(scout));
	int released = -1;
	for (int i = 0; i < 90 && released < 0; ++i) {
		Step();
		if (!Waits(scout))
			released = gs->frameNum;
	}
	EXPECT_GT(released, 0) << "its own countdown released it";
	EXPECT_EQ(waitCommandsAI.GetWaitMap().size(), 1u) << "the factory's wait goes on";

	// SHIFT+WAIT takes the wait out of the new-unit orders, and that wait forgets the factory
	Order(Command(CMD_WAIT, SHIFT_KEY));
	EXPECT_EQ(fai->newUnitCommands.size(), 1u);
	Step();
	EXPECT_TRUE(waitCommandsAI.GetWaitMap().empty());
}

TEST_F(WaitCommandsAITest, AGatherWaitHoldsEveryoneUntilTheLastArrives)
{
	CUnit* plant = Spawn("plant", 500.0f, 500.0f);
	std::vector<CUnit*> tanks = Tanks(3);
	Select({tanks[0], plant});
	Order(Command(CMD_GATHERWAIT));
	EXPECT_TRUE(waitCommandsAI.GetUnackedMap().empty() && waitCommandsAI.GetWaitMap().empty())
	    << "one mover and a factory make no gathering";
	EXPECT_TRUE(selectedUnitsHandler.Loopback().Empty()) << "and nothing is sent";

	Queue(tanks[2], Move(600.0f));
	Select(tanks);
	Order(Command(CMD_GATHERWAIT));
	ASSERT_EQ(waitCommandsAI.GetWaitMap().size(), 1u);
	for (int i = 0; i < 12; ++i)
		Step();
	EXPECT_TRUE(Waits(tanks[0]) && Waits(tanks[1])) << "one still on its way keeps the others waiting";
	PopFront(tanks[2]);
	Step();
	Step();
	Step();
	for (const CUnit* t : tanks)
		EXPECT_FALSE(Waits(t));
	EXPECT_TRUE(waitCommandsAI.GetWaitMap().empty());
}

TEST_F(WaitCommandsAITest, UnacknowledgedWaitsExpireAfterThirtySeconds)
{
	CUnit* tank = Tanks(1)[0];
	Select({tank});
	selectedUnitsHandler.GiveCommand(Command(CMD_TIMEWAIT, 0, 5.0f), true);
	ASSERT_EQ(waitCommandsAI.GetUnackedMap().size(), 1u);
	testNow = testNow + tarnel_time::FromSecs(29);
	gs->frameNum = 3;
	waitCommandsAI.Update();
	EXPECT_EQ(waitCommandsAI.GetUnackedMap().size(), 1u);
	testNow = testNow + tarnel_time::FromSecs(2);
	gs->frameNum = 5;
	waitCommandsAI.Update();
	EXPECT_EQ(waitCommandsAI.GetUnackedMap().size(), 1u) << "only on frames divisible by three";
	gs->frameNum = 6;
	waitCommandsAI.Update();
	EXPECT_TRUE(waitCommandsAI.GetUnackedMap().empty());
	// the order coming back late finds nothing to acknowledge
	selectedUnitsHandler.Loopback().Deliver(selectedUnitsHandler);
	EXPECT_TRUE(waitCommandsAI.GetWaitMap().empty());
}

TEST_F(WaitCommandsAITest, ADeathWaitReleasesAtTheUpdateAfterTheLastDeath)
{
	std::vector<CUnit*> waiting = Tanks(2);
	std::vector<CUnit*> enemies = Tanks(3, 2);
	for (CUnit* e : enemies)
		e->StoreLosStatus(0, CUnit::LOS_ALL_MASK_BITS | CUnit::LOS_INLOS);
	enemies[2]->StoreLosStatus(0, CUnit::LOS_ALL_MASK_BITS);
	Select(waiting);
	// the corners in any order; the unseen third enemy is not awaited
	Command area(CMD_DEATHWAIT, 0, float3(enemies[2]->pos.x + 5.0f, 0.0f, enemies[0]->pos.z + 5.0f));
	area.PushPos(float3(enemies[0]->pos.x - 5.0f, 0.0f, enemies[0]->pos.z - 5.0f));
	Order(area);
	ASSERT_EQ(waitCommandsAI.GetWaitMap().size(), 1u);
	const auto* wait = static_cast<const CWaitCommandsAI::DeathWait*>(waitCommandsAI.GetWaitMap().begin()->second);
	EXPECT_EQ(wait->deathUnits.size(), 2u);

	for (int i = 0; i < 6; ++i)
		Step();
	Kill(enemies[0]);
	for (int i = 0; i < 6; ++i)
		Step();
	EXPECT_TRUE(Waits(waiting[0]) && Waits(waiting[1])) << "one awaited unit lives";
	gs->frameNum = 19;
	Kill(enemies[1]);
	EXPECT_TRUE(wait->deathUnits.empty()) << "both awaited units are gone";
	Step();
	EXPECT_TRUE(Waits(waiting[0])) << "frame 20: no update";
	Step();
	for (const CUnit* w : waiting)
		EXPECT_FALSE(Waits(w)) << "released by the update of frame 21";
	EXPECT_TRUE(waitCommandsAI.GetWaitMap().empty());

	// an area of selected units only awaits nobody
	Select(waiting);
	Command own(CMD_DEATHWAIT, 0, float3(0.0f, 0.0f, 0.0f));
	own.PushPos(float3(300.0f, 0.0f, 230.0f));
	Order(own);
	EXPECT_TRUE(waitCommandsAI.GetWaitMap().empty());
}

TEST_F(WaitCommandsAITest, ASquadWaitReleasesFullSquadsAndEndsWhenNoneCanForm)
{
	std::vector<CUnit*> tanks = Tanks(10);
	Select(tanks);
	Order(Command(CMD_SQUADWAIT, 0, 4.0f));
	ASSERT_EQ(waitCommandsAI.GetWaitMap().size(), 1u);
	const CWaitCommandsAI::Wait* wait = waitCommandsAI.GetWaitMap().begin()->second;
	EXPECT_EQ(wait->GetStateText(), "10/4");
	const auto waitingCount = [&] {
		return std::count_if(tanks.begin(), tanks.end(), [](const CUnit* t) { return Waits(t); });
	};
	std::vector<long> counts;
	for (int i = 0; i < 9; ++i) {
		Step();
		if (gs->frameNum % 3 == 0)
			counts.push_back(waitingCount());
	}
	EXPECT_EQ(counts, (std::vector<long>{6, 2, 2}));
	EXPECT_TRUE(waitCommandsAI.GetWaitMap().empty()) << "two cannot make a squad of four";
}

TEST_F(WaitCommandsAITest, AFactorySquadCountsTheUnitsItCompletes)
{
	CUnit* plant = Spawn("plant", 500.0f, 500.0f);
	CFactoryCAI* fai = dynamic_cast<CFactoryCAI*>(plant->commandAI);
	Select({plant});
	Order(Move(700.0f));
	Order(Command(CMD_SQUADWAIT, SHIFT_KEY, 4.0f));
	ASSERT_EQ(waitCommandsAI.GetWaitMap().size(), 1u);
	const CWaitCommandsAI::Wait* wait = waitCommandsAI.GetWaitMap().begin()->second;
	EXPECT_EQ(wait->GetStateText(), "0/4");

	std::vector<CUnit*> built;
	for (int n = 1; n <= 4; ++n) {
		CUnit* scout = Spawn("scout", 480.0f + 10.0f * float(n), 540.0f);
		HandOrders(scout, fai);
		waitCommandsAI.AddLocalUnit(scout);
		PopFront(scout);
		built.push_back(scout);
		Step();
		Step();
		Step();
		EXPECT_EQ(wait->GetStateText(), (n < 4) ? std::to_string(n) + "/4" : "0/4") << n;
	}
	for (const CUnit* s : built)
		EXPECT_FALSE(Waits(s)) << "the four were released together";
	EXPECT_EQ(waitCommandsAI.GetWaitMap().size(), 1u) << "a squad wait lasts as long as its factory";
}

TEST_F(WaitCommandsAITest, WaitsFinishedDuringTheirOwnCallAreDeletedAfterIt)
{
	std::vector<CUnit*> tanks = Tanks(3);
	Select(tanks);
	Order(Command(CMD_TIMEWAIT, 0, 0.0f));
	ASSERT_EQ(waitCommandsAI.GetWaitMap().size(), 3u);

	// orders come back at once: a released unit's WAIT leaves inside the wait's own update
	CImmediateSink immediate;
	selectedUnitsHandler.SetCommandSink(&immediate);
	for (int i = 0; i < 6; ++i)
		Step();
	for (const CUnit* t : tanks)
		EXPECT_FALSE(Waits(t));
	EXPECT_TRUE(waitCommandsAI.GetWaitMap().empty());
	selectedUnitsHandler.SetCommandSink(&selectedUnitsHandler.Loopback());

	// a new wait whose key an acknowledged one holds is refused, the older one kept
	Order(Command(CMD_TIMEWAIT, 0, 9.0f));
	ASSERT_EQ(waitCommandsAI.GetWaitMap().size(), 3u);
	const auto first = *waitCommandsAI.GetWaitMap().begin();
	CWaitCommandsAI::Wait::keySource = std::bit_cast<uint32_t>(first.first) - 256u;
	Select({tanks[0]});
	selectedUnitsHandler.GiveCommand(Command(CMD_TIMEWAIT, 0, 1.0f), true);
	EXPECT_TRUE(waitCommandsAI.GetUnackedMap().empty());
	EXPECT_EQ(waitCommandsAI.GetWaitMap().at(first.first), first.second);
	selectedUnitsHandler.Loopback().Clear();

	// loading keeps new keys past the loaded ones
	CWaitCommandsAI::Wait::keySource = 0;
	waitCommandsAI.PostLoad();
	EXPECT_GT(CWaitCommandsAI::Wait::GetNewKey(MyPlayer), waitCommandsAI.GetWaitMap().rbegin()->first);
}

TEST_F(WaitCommandsAITest, AWaitHearsItsUnitsLeaveThroughTheirCommandAI)
{
	std::vector<CUnit*> tanks = Tanks(4);
	Select(tanks);
	Order(Command(CMD_GATHERWAIT));
	ASSERT_EQ(waitCommandsAI.GetWaitMap().size(), 1u);
	const auto* wait = static_cast<const CWaitCommandsAI::GatherWait*>(waitCommandsAI.GetWaitMap().begin()->second);
	ASSERT_EQ(wait->waitUnits.size(), 4u);
	ASSERT_TRUE(Waits(tanks[0]) && Waits(tanks[1]) && Waits(tanks[2]));

	// a plain WAIT takes the gathering's WAIT away, a new order replaces the whole queue, and
	// a queued order leaves it be
	tanks[0]->commandAI->GiveCommand(Command(CMD_WAIT), true);
	EXPECT_FALSE(Waits(tanks[0]));
	EXPECT_EQ(wait->waitUnits.count(tanks[0]->id), 0u) << "the WAIT that left the queue released the unit";
	tanks[1]->commandAI->GiveCommand(Move(700.0f), true);
	EXPECT_EQ(wait->waitUnits.count(tanks[1]->id), 0u) << "the cleared queue released the unit";
	tanks[2]->commandAI->GiveCommand(Command(CMD_MOVE, SHIFT_KEY, float3(700.0f, 10.0f, 500.0f)), true);
	EXPECT_EQ(wait->waitUnits.count(tanks[2]->id), 1u) << "queued behind its WAIT, still gathering";
	EXPECT_EQ(wait->waitUnits.size(), 2u);
}
