/*
 * Follows an order through a factory: offered from the front of the queue, accepted into
 * curBuildDef, started as the nanoframe curBuild, finished and sent out of the yard. Tests call
 * Update by hand, and one call can open the yard, start the unit and do its first build step.
 * CBuildEventClient stands in for Lua, deciding whether a unit may be created and recording what
 * leaves the factory and the orders given to it. Other tests break the path with a wait, a cancel,
 * a dead or transferred factory, blocked exits or a lack of unit ids.
 */
#include "Map/Ground.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Units/Scripts/RecordingUnitScript.h"
#include "Sim/Units/UnitTypes/Factory.h"
#include "UnitTypesTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
float Dist2D(const float3& a, const float3& b)
{
	return math::sqrt((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z));
}
} // namespace

class FactoryTest : public CUnitTypesTest {
protected:
	/// A plant with one accepted order of the named definition.
	CFactory* PlantWithOrder(const std::string& def, float x = 400.0f, float z = 400.0f, int facing = 0)
	{
		CFactory* f = SpawnAs<CFactory>("plant", x, z, 0, facing);
		// The order has to be in the queue as well as accepted: it is offered from the front
		// there, and finishing the unit takes it off again.
		f->commandAI->commandQue.push_back(FactoryOrder(def));
		EXPECT_EQ(OfferFrontOrder(f), CFactory::BuildOrderAccepted);
		return f;
	}

	// Looks through all calls recorded for the unit, so it tells that a call happened but not when
	// or how often.
	static bool Called(const CUnit* u, const std::string& name)
	{
		for (const CRecordingUnitScript::Call& c : CRecordingUnitScript::CallsOf(u)) {
			if (c.name == name)
				return true;
		}
		return false;
	}

	/// The buildee's queued moves, front first.
	static std::vector<Command> QueuedMoves(const CUnit* u)
	{
		std::vector<Command> moves;
		for (const Command& c : u->commandAI->commandQue) {
			if (c.GetID() == CMD_MOVE)
				moves.push_back(c);
		}
		return moves;
	}

	/// Runs the factory until its buildee is handed over; the buildee.
	static CUnit* FinishBuildee(CFactory* f)
	{
		// The first Update creates the buildee, so curBuild is read only after it, and before the
		// handover sets it to null again. The limit of 100 ends the loop if the unit is never
		// finished.
		f->Update();
		CUnit* buildee = f->curBuild;
		for (int i = 0; i < 100 && f->curBuild != nullptr; ++i)
			f->Update();
		return buildee;
	}
};

TEST_F(FactoryTest, TheFrontOrderIsAcceptedKeptOrDropped)
{
	CBuildEventClient events;
	const struct {
		const char* def;
		int teamLimit;
		bool haveScout;
		bool luaAllows, luaDrops;
		CFactory::BuildOrderResult expected;
		const char* why;
	} cases[] = {
	    {"tank", 10000, false, true, true, CFactory::BuildOrderAccepted, "accepted"},
	    {"scout", 10000, true, true, true, CFactory::BuildOrderDrop, "the team has its one scout"},
	    {"tank", 1, false, true, true, CFactory::BuildOrderRetry, "the team's unit limit: wait"},
	    {"tank", 10000, false, false, true, CFactory::BuildOrderDrop, "Lua refuses and drops it"},
	    {"tank", 10000, false, false, false, CFactory::BuildOrderRetry, "Lua refuses and keeps it"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		// Every case gets a fresh game, so units of the case before don't count towards the
		// limits. With a limit of 1 the plant itself uses up the team's allowance.
		LoadTeams({0, 0, 1}, 2, c.teamLimit);
		CFactory* f = SpawnAs<CFactory>("plant", 400.0f, 400.0f);
		if (c.haveScout) {
			ASSERT_NE(Spawn("scout", 600.0f, 600.0f), nullptr);
		}
		events.allowCreation = c.luaAllows;
		events.dropRefused = c.luaDrops;
		const Command order = FactoryOrder(c.def);
		EXPECT_EQ(f->QueueBuild(Def(c.def), order), c.expected);
		// The definition is taken over only on acceptance; after a drop or a retry the factory
		// must stay free for another offer.
		EXPECT_EQ(f->curBuildDef, (c.expected == CFactory::BuildOrderAccepted) ? Def(c.def) : nullptr);
	}
	LoadTeams({0, 0, 1}, 2);
	CFactory* f = SpawnAs<CFactory>("plant", 400.0f, 400.0f);
	events.allowCreation = true;
	EXPECT_EQ(f->QueueBuild(nullptr, Command(-9999)), CFactory::BuildOrderDrop) << "an order without a definition";
}

TEST_F(FactoryTest, AUnitIsBuiltAtTheBuildPieceAndHandedOver)
{
	CBuildEventClient events;
	CFactory* f = PlantWithOrder("tank");
	f->Update();
	EXPECT_TRUE(f->yardOpen);
	EXPECT_TRUE(Called(f, "Activate"));
	ASSERT_NE(f->curBuild, nullptr);
	CUnit* tank = f->curBuild;
	// Cleared once the nanoframe exists: curBuildDef holds an accepted order that is still to be
	// started, curBuild the unit under way.
	EXPECT_EQ(f->curBuildDef, nullptr);
	EXPECT_TRUE(tank->beingBuilt);
	EXPECT_EQ(float3(tank->pos), float3(f->pos)) << "the null build piece is the factory's middle";
	EXPECT_FLOAT_EQ(tank->buildProgress, 0.1f) << "the first step follows the start at once";

	// Nine more steps of 0.1 after the first one complete the tank.
	for (int i = 0; i < 9; ++i)
		f->Update();
	EXPECT_FALSE(tank->beingBuilt);
	EXPECT_EQ(f->curBuild, nullptr);
	EXPECT_TRUE(f->commandAI->commandQue.empty()) << "the command AI was told the order is done";
	ASSERT_EQ(events.fromFactory.size(), 1u);
	EXPECT_EQ(events.fromFactory[0], tank->id);
	EXPECT_FALSE(events.fromFactoryUserOrders[0]);

	// Without orders for new units the tank leaves through the front to a spot ahead.
	const std::vector<Command> moves = MovesGiven(events, tank);
	ASSERT_EQ(moves.size(), 2u);
	// The shift option appends to the queue; without it the move would replace orders already
	// there.
	EXPECT_NE(moves[0].GetOpts() & SHIFT_KEY, 0);
	EXPECT_NEAR(moves[0].GetPos(0).z, f->pos.z + f->radius + tank->radius, 1e-3f);
	// Only the distance is fixed, at four times the two radii together, because the sweep may turn
	// the spot away from straight ahead.
	EXPECT_NEAR(Dist2D(moves[1].GetPos(0), f->pos), 4.0f * (f->radius + tank->radius), 1e-2f);
	EXPECT_GE(moves[1].GetPos(0).z, f->pos.z) << "never behind the factory";
}

TEST_F(FactoryTest, TheBuildeeFacesTheFactorysBuildFacing)
{
	// A full turn is 65536, so a quarter is 16384. Half a turn, 32768, doesn't fit a short and
	// becomes 32767; three quarters wrap to -16384.
	const short headings[] = {0, 16384, 32767, -16384};
	for (int facing = 0; facing < 4; ++facing) {
		SCOPED_TRACE(facing);
		// All four plants stand in the same world, 150 apart, so their sites must not overlap.
		CFactory* f = PlantWithOrder("tank", 200.0f + 150.0f * facing, 400.0f, facing);
		f->Update();
		ASSERT_NE(f->curBuild, nullptr);
		EXPECT_EQ(f->curBuild->heading, headings[facing]);
	}
}

TEST_F(FactoryTest, AWaitAtTheFrontFreezesTheNanoframe)
{
	CFactory* f = PlantWithOrder("tank");
	f->Update();
	CUnit* tank = f->curBuild;
	const float progress = tank->buildProgress;
	// The wait goes in front of the build order, which stays queued and takes effect again as soon
	// as the wait is popped.
	f->commandAI->commandQue.push_front(Command(CMD_WAIT));
	for (int i = 0; i < 5; ++i)
		f->Update();
	EXPECT_EQ(tank->buildProgress, progress);
	EXPECT_EQ(f->curBuild, tank) << "it stays at the build piece";
	f->commandAI->commandQue.pop_front();
	f->Update();
	EXPECT_GT(tank->buildProgress, progress);
}

TEST_F(FactoryTest, CancellingRefundsTheMetalSpentAndKillsTheNanoframe)
{
	CFactory* f = PlantWithOrder("tank");
	for (int i = 0; i < 4; ++i)
		f->Update();
	CUnit* tank = f->curBuild;
	ASSERT_FLOAT_EQ(tank->buildProgress, 0.4f);
	// A copy taken just before the cancel, so the difference is the refund alone and not what
	// building has cost.
	const SResourcePack before = teamHandler.Team(0)->res;
	f->StopBuild();
	const SResourcePack refund = teamHandler.Team(0)->res - before;
	EXPECT_NEAR(refund.metal, 40.0f, 1e-3f) << "40 % of a 100-metal unit";
	EXPECT_EQ(refund.energy, 0.0f);
	// No unit frame has run since the cancel, so the killed tank can still be read through the old
	// pointer.
	EXPECT_TRUE(tank->isDead);
	EXPECT_EQ(f->curBuild, nullptr);
	EXPECT_TRUE(Called(f, "StopBuilding"));
}

TEST_F(FactoryTest, TheBuildeeGoesWithTheFactorysTeamAndDiesWithIt)
{
	CFactory* f = PlantWithOrder("tank");
	f->Update();
	CUnit* tank = f->curBuild;
	ASSERT_TRUE(f->ChangeTeam(1, CUnit::ChangeGiven));
	EXPECT_EQ(tank->team, 1);
	f->KillUnit(nullptr, false, false, -1);
	EXPECT_TRUE(tank->isDead);
	EXPECT_EQ(f->curBuild, nullptr);
}

TEST_F(FactoryTest, AnIdleYardClosesNoSoonerThan210FramesAfterTheLastStep)
{
	CFactory* f = PlantWithOrder("tank");
	CUnit* tank = FinishBuildee(f);
	ASSERT_NE(tank, nullptr);
	const int lastStep = f->lastBuildUpdateFrame;
	// The tank has no walking orders here: it is taken out of the yard by hand.
	tank->ForcedMove(f->pos + float3(200.0f, 0.0f, 200.0f));
	// Stops one frame short of the delay: with 210 the yard must be open through frame lastStep +
	// 209 and shut on lastStep + 210. Update doesn't move the clock, so the test advances frameNum
	// itself.
	while (gs->frameNum < lastStep + CFactory::YardCloseDelayFrames - 1) {
		++gs->frameNum;
		f->Update();
		ASSERT_TRUE(f->yardOpen) << gs->frameNum;
	}
	++gs->frameNum;
	f->Update();
	EXPECT_FALSE(f->yardOpen);
	EXPECT_TRUE(Called(f, "Deactivate"));
}

TEST_F(FactoryTest, ABlockedSweepFallsBackToRandomSpots)
{
	const struct {
		bool blockAll;
		const char* why;
	} cases[] = {{false, "only the straight-ahead spot is taken: the sweep goes on to the next"},
	             {true, "every spot ahead is taken: random spots, here all refused, so the last one"}};
	float x = 100.0f;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		x += 400.0f;
		CBuildEventClient events;
		CFactory* f = PlantWithOrder("tank", x, 400.0f);
		// The tank doesn't exist yet, so its radius is written as 12. It has to match the
		// definition, or the rocks would miss the ring on which exits are tried.
		const float r = 4.0f * (f->radius + 12.0f);
		if (c.blockAll) {
			for (int i = 0; i < 60; ++i) {
				// Angles run from -pi / 2 to pi / 2 in steps of pi / 59, closer together than the
				// sweep's pi / 50, so no gap is left between the rocks.
				const float a = static_cast<float>(i) * math::PI / 59.0f - math::HALFPI;
				Place("rock", x + r * math::sin(a), 400.0f + r * math::cos(a));
			}
		} else {
			Place("rock", x, 400.0f + r);
		}
		CUnit* tank = FinishBuildee(f);
		const std::vector<Command> moves = MovesGiven(events, tank);
		ASSERT_EQ(moves.size(), 2u);
		const float3 spot = moves[1].GetPos(0);
		EXPECT_NEAR(Dist2D(spot, f->pos), r, 1e-2f);
		// The sweep goes by steps of pi / 50 to the right (-x); a random spot falls between.
		const float steps = math::atan2(f->pos.x - spot.x, spot.z - f->pos.z) / (math::PI / 50.0f);
		// Rounds to the nearest whole step: 1.0 lies on the sweep, while 2.4 is 0.4 away from a
		// step and must be a random spot.
		const bool onSweep = math::fabs(steps - math::floor(steps + 0.5f)) < 1e-3f;
		EXPECT_EQ(onSweep, !c.blockAll);
		if (!c.blockAll) {
			EXPECT_GT(steps, 0.5f) << "past the rock straight ahead";
			EXPECT_GE(spot.z, f->pos.z) << "in front";
		}
	}
}

TEST_F(FactoryTest, OrdersForNewUnitsFollowAMoveOutOfTheYard)
{
	CBuildEventClient events;
	CFactory* f = PlantWithOrder("tank");
	Command patrol(CMD_MOVE);
	patrol.PushPos(float3(600.0f, 0.0f, 700.0f));
	// newUnitCommands belongs to the factory's own command AI, so the base pointer is cast; the
	// plant is known to have one.
	static_cast<CFactoryCAI*>(f->commandAI)->newUnitCommands.push_back(patrol);
	CUnit* tank = FinishBuildee(f);
	const std::vector<Command> moves = MovesGiven(events, tank);
	ASSERT_EQ(moves.size(), 2u);
	// With orders for new units the exit is three factory radii ahead, not the two radii added
	// together as for a tank without orders.
	EXPECT_NEAR(moves[0].GetPos(0).z, f->pos.z + f->radius * 3.0f, 1e-3f) << "the first step past the yard";
	EXPECT_EQ(moves[0].GetPos(0).x, f->pos.x);
	const float3 to = moves[1].GetPos(0);
	EXPECT_NE(moves[1].GetOpts() & SHIFT_KEY, 0);
	// The spread only adds: a target of 600 ends up from 600 to just under 606.28, which keeps
	// units with the same order from all heading for one point.
	EXPECT_GE(to.x, 600.0f);
	EXPECT_LT(to.x, 600.0f + math::TWOPI) << "spread by less than 2 pi";
	EXPECT_GE(to.z, 700.0f);
	EXPECT_LT(to.z, 700.0f + math::TWOPI);
}

TEST_F(FactoryTest, ABuildeeWithOrdersOfItsOwnOnlyGetsTheExitMoveInFront)
{
	CFactory* f = PlantWithOrder("tank");
	Command patrol(CMD_MOVE);
	patrol.PushPos(float3(600.0f, 0.0f, 700.0f));
	static_cast<CFactoryCAI*>(f->commandAI)->newUnitCommands.push_back(patrol);
	f->Update();
	CUnit* tank = f->curBuild;
	Command own(CMD_MOVE);
	own.PushPos(float3(100.0f, 0.0f, 100.0f));
	// The order must arrive while the tank is still being built, because the handover decides by
	// what is in its queue then.
	tank->commandAI->commandQue.push_back(own);
	for (int i = 0; i < 20 && f->curBuild != nullptr; ++i)
		f->Update();
	// Reads the queue itself since the order counts here: the exit move has to stand before the
	// tank's own. The factory's order is a move as well, so a size of 2 shows it wasn't added.
	const std::vector<Command> moves = QueuedMoves(tank);
	ASSERT_EQ(moves.size(), 2u);
	EXPECT_NEAR(moves[0].GetPos(0).z, f->pos.z + f->radius * 3.0f, 1e-3f);
	EXPECT_EQ(moves[1].GetPos(0), own.GetPos(0)) << "its own order follows; none of the factory's";
}

TEST_F(FactoryTest, WithoutAFreeUnitIdTheOrderWaits)
{
	CFactory* f = PlantWithOrder("tank");
	SimObjectIDPool& ids = unitHandler->GetIDPool();
	std::vector<unsigned> taken;
	for (unsigned id = 0; id < static_cast<unsigned>(CUnitHandler::MaxUnitIDs); ++id) {
		// HasID is true for ids the pool can still give out. Those in use, like the plant's, are
		// skipped, and reserving the rest empties the pool.
		if (ids.HasID(id)) {
			ids.ReserveID(id);
			taken.push_back(id);
		}
	}
	ASSERT_TRUE(ids.IsEmpty());
	f->Update();
	EXPECT_EQ(f->curBuild, nullptr);
	EXPECT_EQ(f->curBuildDef, Def("tank")) << "the order is kept";
	// A single returned id is enough: the next Update starts the kept order without it being
	// offered again.
	ids.FreeID(taken.back(), false);
	f->Update();
	EXPECT_NE(f->curBuild, nullptr);
}
