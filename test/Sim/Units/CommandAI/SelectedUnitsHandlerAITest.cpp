// The spreading of a player's order over his network selection: which path an
// order takes, formation fronts (spacing, rows, kinds dealt along a row, slots
// matched to the nearest unit), ALT fronts, relative moves at the slowest
// member's pace, area attacks nearest first, and the units the player may not
// order. The player table is a double: player p plays team p and orders it.
#include "Sim/Units/CommandAI/SelectedUnitsHandlerAI.h"

#include "LuaHosting/EventClient.h"
#include "LuaHosting/EventHandler.h"
#include "Map/Ground.h"
#include "Sim/MoveTypes/MoveType.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/CommandAI/MobileCAI.h"
#include "Sim/Units/CommandAI/NetOrderPlayersDouble.h"
#include "Sim/Units/CommandAI/NetSelections.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace {
/// Notes every order a unit is given, in order (movement orders need not stay queued here).
class COrderRecorder : public CEventClient {
public:
	COrderRecorder() : CEventClient("orders", 100, true)
	{
		SetReadAllyTeam(AllAccessTeam);
		eventHandler.AddClient(this);
		EXPECT_TRUE(eventHandler.InsertEvent(this, "UnitCommand"));
	}
	~COrderRecorder() override { eventHandler.RemoveClient(this); }
	void UnitCommand(const CUnit* unit, const Command& c, int, bool, bool) override { given[unit->id].push_back(c); }
	std::map<int, std::vector<Command>> given;
};

class SelectedUnitsHandlerAITest : public CUnitWorldTest {
protected:
	void SetUp() override
	{
		CUnitWorldTest::SetUp();
		players.count = 3;
		players.teamOf = [](int playerNum) { return playerNum; };
		players.controls = [](int playerNum, int team) { return playerNum == team; };
		recorder = std::make_unique<COrderRecorder>();
	}
	void TearDown() override
	{
		recorder.reset();
		netSelections.Clear();
		CUnitWorldTest::TearDown();
	}

	/// A unit with the mobile command AI, whose movement orders wait at the front of the queue
	/// (the fixture's move classes have no paths).
	CUnit* Mover(const char* name, float x, float z, int team = 0)
	{
		CUnit* u = Spawn(name, x, z, team);
		u->commandAI->~CCommandAI();
		u->commandAI = new (u->caiMemBuffer.data()) CMobileCAI(u);
		return u;
	}
	static std::vector<int> Ids(const std::vector<CUnit*>& units)
	{
		std::vector<int> ids;
		for (const CUnit* u : units)
			ids.push_back(u->id);
		return ids;
	}
	/// Player 0's order to these ids.
	bool Order(Command c, const std::vector<int>& ids)
	{
		recorder->given.clear(); // the orders units get as they are made included
		return selectedUnitsAI.GiveCommandNet(c, 0, ids, players);
	}
	static Command Front(const float3& center, const float3& end, uint8_t opts = 0)
	{
		Command c(CMD_MOVE, opts);
		c.PushPos(center);
		c.PushPos(end);
		return c;
	}
	static const CCommandQueue& Queue(const CUnit* u) { return u->commandAI->commandQue; }
	static std::vector<int> AttackTargets(const CUnit* u)
	{
		std::vector<int> targets;
		for (const Command& c : Queue(u)) {
			if (c.GetID() == CMD_ATTACK)
				targets.push_back(static_cast<int>(c.GetParam(0)));
		}
		return targets;
	}

	/// The orders the unit was given.
	const std::vector<Command>& Given(const CUnit* u) { return recorder->given[u->id]; }

	SNetOrderPlayersDouble players;
	std::unique_ptr<COrderRecorder> recorder;
};
} // namespace

TEST_F(SelectedUnitsHandlerAITest, OrdersTakeThePathTheirKindAndSizeCall)
{
	CUnit* a = Mover("scout", 1000, 1000);
	CUnit* b = Mover("scout", 1000, 960);
	const float3 center(1000, GroundHeight, 600), end(800, GroundHeight, 600);

	// one id takes the single path before any front: the line itself is the order
	Order(Front(center, end), {a->id});
	ASSERT_EQ(Given(a).size(), 1u);
	EXPECT_EQ(Given(a).back().GetNumParams(), 6u);

	// a line shorter than n + 33 world units reaches every unit unchanged
	Order(Front(center, float3(center.x - 17.0f, GroundHeight, center.z), SHIFT_KEY), {a->id, b->id});
	EXPECT_EQ(Given(a).back().GetNumParams(), 6u);
	EXPECT_EQ(Given(b).back().GetNumParams(), 6u);

	// a longer one is a front: each unit gets a place of its own on it
	Order(Front(center, end, SHIFT_KEY), {a->id, b->id});
	ASSERT_EQ(Given(a).back().GetNumParams(), 3u);
	ASSERT_EQ(Given(b).back().GetNumParams(), 3u);
	EXPECT_NE(Given(a).back().GetParam(0), Given(b).back().GetParam(0));
	EXPECT_FLOAT_EQ(Given(a).back().GetParam(2), 600.0f);
}

TEST_F(SelectedUnitsHandlerAITest, AFrontSpacesItsUnitsAndSkipsUnitsOfOtherTeams)
{
	// two 2x2 units on a 200-long front: 136 of the length is spare, the slots sit at the
	// line's two ends
	CUnit* a = Mover("scout", 300, 300);
	CUnit* b = Mover("scout", 400, 300);
	ASSERT_EQ(a->unitDef->xsize, 2);
	ASSERT_EQ(a->unitDef->zsize, 2);
	Command c = Front(float3(100, 0, 0), float3(0, 0, 0));
	Order(c, {a->id, b->id});
	EXPECT_FLOAT_EQ(selectedUnitsAI.addSpace, 136.0f);
	EXPECT_FLOAT_EQ(selectedUnitsAI.frontLength, 200.0f);
	ASSERT_EQ(selectedUnitsAI.formationCommands.size(), 2u);
	EXPECT_FLOAT_EQ(selectedUnitsAI.formationCommands[0].second.GetParam(0), 16.0f);
	EXPECT_FLOAT_EQ(selectedUnitsAI.formationCommands[1].second.GetParam(0), 184.0f);
	EXPECT_FLOAT_EQ(selectedUnitsAI.formationCommands[0].second.GetParam(1), CGround::GetHeightAboveWater(16, 0));

	// a unit of a team the player does not play leaves its slot empty; a dead id counts
	CUnit* foreign = Mover("scout", 500, 500, 1);
	CUnit* own = Mover("scout", 520, 500);
	Order(Front(float3(600, GroundHeight, 800), float3(400, GroundHeight, 800)), {foreign->id, own->id, 4000});
	EXPECT_TRUE(Given(foreign).empty());
	ASSERT_FALSE(Given(own).empty());
	EXPECT_EQ(Given(own).back().GetNumParams(), 3u);
}

TEST_F(SelectedUnitsHandlerAITest, RowsDealEveryKindEvenlyAndFillTheNextRowBehind)
{
	// three of a kind that sorts first and one other: the fourth slot's kind comes third
	std::vector<CUnit*> units = {Mover("scout", 100, 100), Mover("scout", 120, 100), Mover("scout", 140, 100),
	                             Mover("worker", 160, 100)};
	units[3]->maxRange = 1.0e6f; // a key far above the tanks'
	Order(Front(float3(400, 0, 400), float3(200, 0, 400)), Ids(units));
	const int64_t kindA = units[0]->unitDef->id, kindB = units[3]->unitDef->id;
	EXPECT_EQ(selectedUnitsAI.slotDefIDs, (std::vector<int64_t>{kindA, kindA, kindB, kindA}));
	// the worker goes to the slot dealt to its kind
	ASSERT_EQ(selectedUnitsAI.orderedUnitIDs.size(), 4u);
	EXPECT_EQ(selectedUnitsAI.orderedUnitIDs[2], units[3]->id);

	// eight tanks on a front holding about five: the rest stand one row behind
	std::vector<CUnit*> many;
	for (int i = 0; i < 8; ++i)
		many.push_back(Mover("scout", 100.0f + 20.0f * i, 300));
	Order(Front(float3(300, 0, 600), float3(250, 0, 600)), Ids(many));
	ASSERT_EQ(selectedUnitsAI.formationCommands.size(), 8u);
	int front = 0, behind = 0;
	for (const auto& [id, slot] : selectedUnitsAI.formationCommands) {
		if (slot.GetParam(2) == 600.0f)
			++front;
		else if (slot.GetParam(2) < 600.0f)
			++behind;
	}
	EXPECT_EQ(front + behind, 8);
	EXPECT_GT(behind, 0);
	EXPECT_GT(front, 0);
}

TEST_F(SelectedUnitsHandlerAITest, KeysThatAreNotNumbersSortLastAndEqualKeysKeepTheirOrder)
{
	CUnit* a = Spawn("tank", 100, 100);
	CUnit* odd = Spawn("tank", 120, 100);
	CUnit* b = Spawn("tank", 140, 100);
	CUnit* far = Spawn("tank", 160, 100);
	odd->maxRange = std::numeric_limits<float>::quiet_NaN();
	far->maxRange = 1.0e6f;
	const std::vector<int> ids = {odd->id, far->id, a->id, b->id};
	// the order of a front's units
	Order(Front(float3(600, 0, 600), float3(400, 0, 600)), ids);
	const std::vector<std::pair<float, int>> order = selectedUnitsAI.sortedUnits;
	ASSERT_EQ(order.size(), 4u);
	EXPECT_EQ(order[0].second, a->id);
	EXPECT_EQ(order[1].second, b->id);
	EXPECT_EQ(order[2].second, far->id);
	EXPECT_EQ(order[3].second, odd->id);
}

TEST_F(SelectedUnitsHandlerAITest, TheGroupCentreCountsOnlyUnitsThatExist)
{
	// buildings only (no wanted speed), two gone ids: the centre lies between the buildings
	CUnit* a = Spawn("post", 400, 400);
	CUnit* b = Spawn("post", 600, 400);
	for (AMoveType* mt : {a->moveType, b->moveType}) {
		if (mt != nullptr)
			mt->useWantedSpeed[0] = false;
	}
	Command c(CMD_MOVE, CONTROL_KEY, float3(500, GroundHeight, 800));
	Order(c, {a->id, 4001, b->id, 4002});
	EXPECT_FLOAT_EQ(selectedUnitsAI.centerCoor.x, 0.5f * (a->midPos.x + b->midPos.x));
	EXPECT_FLOAT_EQ(selectedUnitsAI.centerCoor.z, 0.5f * (a->midPos.z + b->midPos.z));
	// gone ids still count in the average length
	EXPECT_FLOAT_EQ(selectedUnitsAI.avgLength, selectedUnitsAI.sumLength / 4.0f);
}

TEST_F(SelectedUnitsHandlerAITest, ACtrlMoveKeepsTheShapeAtTheSlowestPace)
{
	CUnit* slow = Mover("worker", 400, 400);
	CUnit* fast = Mover("scout", 480, 400);
	ASSERT_LT(slow->moveType->GetMaxSpeed(), fast->moveType->GetMaxSpeed());
	const float3 click(1000, GroundHeight, 1000);
	Order(Command(CMD_MOVE, CONTROL_KEY, click), {slow->id, fast->id});
	const float3 centre = selectedUnitsAI.centerCoor;
	for (const CUnit* u : {slow, fast}) {
		ASSERT_FALSE(Given(u).empty());
		const float3 to = Given(u).back().GetPos(0);
		EXPECT_FLOAT_EQ(to.x, click.x + (u->midPos.x - centre.x));
		EXPECT_FLOAT_EQ(to.z, click.z + (u->midPos.z - centre.z));
		EXPECT_FLOAT_EQ(u->moveType->GetMaxWantedSpeed(), slow->moveType->GetMaxSpeed());
	}
	// a CTRL+ALT fight keeps the shape at each unit's own pace (a CTRL+ALT move is an ALT front)
	Order(Command(CMD_FIGHT, CONTROL_KEY | ALT_KEY, click), {slow->id, fast->id});
	EXPECT_FLOAT_EQ(fast->moveType->GetMaxWantedSpeed(), fast->moveType->GetMaxSpeed());
}

TEST_F(SelectedUnitsHandlerAITest, AnAltFrontLiesAcrossTheLineFromTheGroupToTheTarget)
{
	std::vector<CUnit*> units;
	for (int i = 0; i < 4; ++i)
		units.push_back(Mover("scout", 490.0f + 20.0f * i, 200));
	Command c(CMD_MOVE, ALT_KEY, float3(520, GroundHeight, 700));
	selectedUnitsAI.GiveCommandNet(c, 0, Ids(units), players);
	// w = 32 sqrt(4) + 100 along the side of the direction (0, 0, 1)
	ASSERT_EQ(c.GetNumParams(), 6u);
	EXPECT_NEAR(c.GetParam(3), 520.0f - 164.0f, 0.05f);
	EXPECT_NEAR(c.GetParam(5), 700.0f, 0.05f);
	EXPECT_EQ(selectedUnitsAI.formationCommands.size(), 4u);
}

TEST_F(SelectedUnitsHandlerAITest, AreaAttacksGoNearestFirstAndSkipWhatCannotBeSeen)
{
	CUnit* own = Mover("scout", 500, 500);
	CUnit* mate = Mover("scout", 520, 500);
	CUnit* foreign = Mover("scout", 540, 500, 1); // team 1: not player 0's to order
	CUnit* near = Spawn("tank", 600, 500, 2);
	CUnit* far = Spawn("tank", 700, 500, 2);
	CUnit* unseen = Spawn("tank", 650, 520, 2);
	CUnit* ally = Spawn("tank", 620, 480, 1);
	for (CUnit* u : {near, far, ally})
		u->StoreLosStatus(0, CUnit::LOS_INLOS);
	unseen->StoreLosStatus(0, 0);
	const std::vector<int> ids = {own->id, mate->id, foreign->id};

	struct Case {
		const char* name;
		Command order;
		bool areaAttack;
	};
	Command tiny(CMD_ATTACK, 0);
	tiny.PushPos(float3(650, GroundHeight, 500));
	tiny.PushParam(0.001f);
	Command circle(CMD_ATTACK, 0);
	circle.PushPos(float3(650, GroundHeight, 500));
	circle.PushParam(100.0f);
	Command box(CMD_ATTACK, 0);
	box.PushPos(float3(560, GroundHeight, 450));
	box.PushPos(float3(760, GroundHeight, 560));
	for (const Case& c :
	     {Case{"circle", circle, true}, Case{"rectangle", box, true}, Case{"radius 0.001", tiny, false}}) {
		SCOPED_TRACE(c.name);
		for (CUnit* u : {own, mate, foreign})
			u->commandAI->commandQue.clear();
		Command order = c.order;
		const bool given = Order(order, ids);
		if (!c.areaAttack) {
			// an attack on the ground for every unit of the selection
			ASSERT_EQ(Queue(own).size(), 1u);
			EXPECT_EQ(Queue(own).front().GetNumParams(), 4u);
			continue;
		}
		EXPECT_TRUE(given);
		EXPECT_EQ(selectedUnitsAI.targetIDs.size(), 2u);
		for (const CUnit* u : {own, mate})
			EXPECT_EQ(AttackTargets(u), (std::vector<int>{near->id, far->id}));
		EXPECT_TRUE(Queue(foreign).empty());
	}

	// CTRL+SHIFT keeps the queued targets and adds the rest
	own->commandAI->commandQue.clear();
	own->commandAI->GiveCommand(Command(CMD_ATTACK, 0, static_cast<float>(far->id)), 0, true, false);
	ASSERT_EQ(AttackTargets(own), (std::vector<int>{far->id}));
	Command queued = circle;
	queued.SetOpts(CONTROL_KEY | SHIFT_KEY);
	Order(queued, {own->id});
	std::vector<int> targets = AttackTargets(own);
	std::sort(targets.begin(), targets.end());
	std::vector<int> expected = {near->id, far->id};
	std::sort(expected.begin(), expected.end());
	EXPECT_EQ(targets, expected);

	// a circle holding only allied and unseen units gives nothing
	Command empty(CMD_ATTACK, 0);
	empty.PushPos(float3(635, GroundHeight, 500));
	empty.PushParam(25.0f);
	EXPECT_FALSE(Order(empty, ids));
}

TEST_F(SelectedUnitsHandlerAITest, AWaitIsAcknowledgedOnlyWhenItReachedSomeone)
{
	CUnit* a = Mover("scout", 500, 500);
	CUnit* b = Mover("scout", 520, 500);
	CUnit* foreign = Mover("scout", 540, 500, 1);
	struct Case {
		std::vector<int> ids;
		bool acknowledged;
	};
	for (const Case& c : {Case{{a->id, b->id}, true}, Case{{a->id}, true}, Case{{foreign->id}, false}}) {
		Order(Command(CMD_WAIT), c.ids);
		EXPECT_EQ(selectedUnitsAI.WaitToAcknowledge(), c.acknowledged) << c.ids.size();
	}
	Order(Command(CMD_STOP), {a->id, b->id});
	EXPECT_FALSE(selectedUnitsAI.WaitToAcknowledge());
}

TEST_F(SelectedUnitsHandlerAITest, TheStepsCalledOutsideAnOrderSeeNoUnits)
{
	Mover("scout", 500, 500);
	Command front = Front(float3(600, 0, 600), float3(400, 0, 600));
	selectedUnitsAI.MakeFormationFrontOrder(front, 0);
	EXPECT_TRUE(selectedUnitsAI.formationCommands.empty());
	selectedUnitsAI.CalculateGroupData(0, false);
	EXPECT_EQ(selectedUnitsAI.sumLength, 0.0f);
	Command area(CMD_ATTACK, 0);
	area.PushPos(float3(500, GroundHeight, 500));
	area.PushParam(100.0f);
	EXPECT_FALSE(selectedUnitsAI.SelectAttackNet(area, 0));
}
