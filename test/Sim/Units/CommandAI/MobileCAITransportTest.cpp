// The mobile command AI's transport orders: boarding a transport, loading an
// area past units other transports claimed, the facing of unloaded units from
// synced code, the drop spots of a hovering transport from the centre out, and
// spot searches that end whatever spread the definition gives.
#include "MobileCAITestUtil.h"

#include "Sim/MoveTypes/HoverAirMoveType.h"

#include <cmath>

namespace {
class MobileCAITransportTest : public CMobileWorldTest {
protected:
	/// A transport carrying `n` walkers, set down from the transport's own position.
	std::vector<CUnit*> Load(CUnit* transport, int n)
	{
		std::vector<CUnit*> passengers;
		for (int i = 0; i < n; ++i) {
			CUnit* w = SpawnSeen("walker", transport->pos.x + 30.0f * float(i + 1), transport->pos.z + 60.0f, 0);
			EXPECT_TRUE(transport->AttachUnit(w, -1, true));
			passengers.push_back(w);
		}
		return passengers;
	}
};
} // namespace

TEST_F(MobileCAITransportTest, BoardingPushesOneLoadOrderOntoTheTransportAndWaitsBesideIt)
{
	CUnit* walker = SpawnSeen("walker", 200.0f, 300.0f, 0);
	CUnit* carrier = SpawnSeen("carrier", 500.0f, 300.0f, 0);
	CRecordingMoveType* moves = RecordMoves(walker);
	CMobileCAI* ai = AI(walker);
	ai->GiveCommand(Command(CMD_LOAD_ONTO, 0, static_cast<float>(carrier->id)));
	gs->frameNum = 15;
	ai->SlowUpdate();

	const CCommandQueue& theirs = carrier->commandAI->commandQue;
	ASSERT_EQ(theirs.size(), 1u) << "pushed once, however often the boarder asks";
	EXPECT_EQ(theirs.front().GetID(), CMD_LOAD_UNITS);
	EXPECT_EQ(theirs.front().GetOpts(), SHIFT_KEY | INTERNAL_ORDER);
	EXPECT_EQ(theirs.front().GetParam(0), float(walker->id));
	ASSERT_FALSE(moves->starts.empty()) << "the boarder heads for the transport";
	EXPECT_EQ(moves->starts.back().pos, carrier->pos);

	// within the square root of its nearly-done distance it stops and waits
	const float near = math::sqrt(float(ai->cancelDistance)) - 1.0f;
	walker->ForcedMove(float3(carrier->pos.x - near, walker->pos.y, carrier->pos.z));
	const std::size_t startsBefore = moves->starts.size();
	const int stopsBefore = moves->stops;
	gs->frameNum = 30;
	ai->SlowUpdate();
	EXPECT_EQ(moves->starts.size(), startsBefore);
	EXPECT_GT(moves->stops, stopsBefore);
	EXPECT_EQ(QueueIDs(ai), (std::vector<int>{CMD_LOAD_ONTO}));
}

TEST_F(MobileCAITransportTest, AnAreaLoadSkipsAUnitAnAlliedTransportClaimed)
{
	// teams 0 and 1 share an ally team here, team 2 is the enemy
	FillSetup({0, 0, 1}, 2, 16000);
	struct Case {
		int claimerTeam; // -1: nobody claimed the nearer walker
		bool skipsNearer;
		const char* why;
	} const cases[] = {
	    {-1, false, "nothing claimed: the nearer walker"},
	    {1, true, "an allied transport's claim is left alone"},
	    {2, false, "an enemy transport's claim does not count"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		Restart(1);
		CUnit* carrier = SpawnSeen("carrier", 300.0f, 300.0f, 0);
		CUnit* nearer = SpawnSeen("walker", 340.0f, 300.0f, 0);
		CUnit* farther = SpawnSeen("walker", 380.0f, 300.0f, 0);
		RecordMoves(carrier);
		if (c.claimerTeam >= 0) {
			const CUnit* other = SpawnSeen("carrier", 700.0f, 700.0f, c.claimerTeam);
			nearer->loadingTransportId = other->id;
		}
		Command area(CMD_LOAD_UNITS, 0, float3(360.0f, 10.0f, 300.0f));
		area.PushParam(100.0f);
		AI(carrier)->commandQue.push_back(area);
		gs->frameNum = 15;
		AI(carrier)->SlowUpdate();

		ASSERT_EQ(QueueIDs(AI(carrier)), (std::vector<int>{CMD_LOAD_UNITS, CMD_LOAD_UNITS}));
		const Command& load = AI(carrier)->commandQue.front();
		const CUnit* chosen = c.skipsNearer ? farther : nearer;
		EXPECT_EQ(load.GetParam(0), float(chosen->id));
		EXPECT_EQ(load.GetOpts(), INTERNAL_ORDER);
		EXPECT_EQ(chosen->loadingTransportId, carrier->id) << "the carrier claimed its pick";
	}
}

TEST_F(MobileCAITransportTest, SyncedUnloadOrdersSetTheFacingOfEveryPassenger)
{
	CUnit* carrier = SpawnSeen("carrier", 300.0f, 300.0f, 0);
	const std::vector<CUnit*> passengers = Load(carrier, 2);
	struct Case {
		float facing;
		bool fromSynced;
		short expected;
		const char* why;
	} const cases[] = {
	    {-6.0f, true, 2, "|-6| mod 4"},
	    {7.9f, true, 3, "truncated to 7"},
	    {std::nanf(""), true, 0, "no number: the invalid value's absolute value in 64 bits"},
	    {-2147483648.0f, true, 0, "the lowest integer"},
	    {1.0f, false, 0, "only synced code sets it"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		for (CUnit* p : passengers)
			p->buildFacing = 0;
		Command unload(CMD_UNLOAD_UNITS, 0, float3(500.0f, 10.0f, 300.0f));
		unload.PushParam(200.0f);
		unload.PushParam(c.facing);
		AI(carrier)->AllowedCommand(unload, c.fromSynced);
		for (const CUnit* p : passengers)
			EXPECT_EQ(p->buildFacing, c.expected);
	}
}

TEST_F(MobileCAITransportTest, ADroppingTransportTakesTheSpotsFromTheCentreOutwards)
{
	CUnit* lifter = SpawnSeen("lifter", 300.0f, 300.0f, 0);
	ASSERT_NE(dynamic_cast<CHoverAirMoveType*>(lifter->moveType), nullptr);
	const std::vector<CUnit*> passengers = Load(lifter, 6);
	const float3 centre(700.0f, 10.0f, 300.0f);
	Command area(CMD_UNLOAD_UNITS, 0, centre);
	area.PushParam(250.0f);
	AI(lifter)->commandQue.push_back(area);
	AI(lifter)->commandQue.push_back(Command(CMD_MOVE, SHIFT_KEY, float3(100.0f, 10.0f, 100.0f)));
	gs->frameNum = 15;
	AI(lifter)->SlowUpdate();

	// 12 wide at a spread of 5: two steps of 60 between neighbours, three spots within 250
	const CCommandQueue& q = AI(lifter)->commandQue;
	ASSERT_EQ(QueueIDs(AI(lifter)), (std::vector<int>{CMD_UNLOAD_UNIT, CMD_UNLOAD_UNIT, CMD_UNLOAD_UNIT, CMD_MOVE}));
	float last = -1.0f;
	for (std::size_t i = 0; i < 3; ++i) {
		const float d = Dist2D(q[i].GetPos(0), centre);
		EXPECT_GT(d, last) << "from the centre outwards";
		EXPECT_NEAR(d, 120.0f * float(i), 0.01f);
		EXPECT_EQ(q[i].GetOpts(), INTERNAL_ORDER);
		last = d;
	}
	EXPECT_EQ(lifter->transportedUnits.size(), 6u) << "nobody is dropped from 400 away";

	// with no spot at all only the area order ends: a unit stands on the centre of a short row
	AI(lifter)->commandQue.clear();
	const float3 taken(700.0f, 10.0f, 700.0f);
	SpawnSeen("target", taken.x, taken.z, 0);
	Command blocked(CMD_UNLOAD_UNITS, 0, taken);
	blocked.PushParam(10.0f);
	AI(lifter)->commandQue.push_back(blocked);
	AI(lifter)->commandQue.push_back(Command(CMD_MOVE, SHIFT_KEY, float3(100.0f, 10.0f, 100.0f)));
	gs->frameNum = 30;
	AI(lifter)->SlowUpdate();
	EXPECT_EQ(QueueIDs(AI(lifter)), (std::vector<int>{CMD_MOVE}));
}

TEST_F(MobileCAITransportTest, SpotSearchesEndWhateverSpreadTheDefinitionGives)
{
	CUnit* lifter = SpawnSeen("lifter", 300.0f, 300.0f, 0);
	const std::vector<CUnit*> passengers = Load(lifter, 3);
	const float3 centre(600.0f, 10.0f, 300.0f);
	for (const float spread : {0.0f, -5.0f, std::nanf(""), std::numeric_limits<float>::infinity()}) {
		SCOPED_TRACE(spread);
		UnitDef def = *lifter->unitDef;
		def.unloadSpread = spread;
		lifter->unitDef = &def;
		std::vector<float3> spots;
		// the row: a step that is no distance tests the start once
		AI(lifter)->FindEmptyDropSpots(centre, centre + float3(200.0f, 0.0f, 0.0f), spots);
		EXPECT_LE(spots.size(), 1u);
		// the random search: bounded by its attempts
		float3 spot;
		AI(lifter)->FindEmptySpot(passengers[0], centre, 100.0f, spread * passengers[0]->radius, spot, true);
		lifter->unitDef = unitDefHandler->GetUnitDefByName("lifter");
	}
}
