#include "Sim/MoveTypes/GroundMoveType.h"
#include "LuaHosting/EventClient.h"
#include "Map/ReadMap.h"
#include "Sim/MoveTypes/Components/MoveTypesComponents.h"
#include "Sim/MoveTypes/Controllers/PathController.h"
#include "Sim/MoveTypes/Systems/GroundMoveSystem.h"
#include "Sim/Path/StraightLinePathManager.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/Scripts/RecordingUnitScript.h"
#include "Sim/Units/UnitSoundRecorder.h"
#include "Sim/Units/UnitTestUtil.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Sync/SyncChecker.h"
#include "System/TarnelAssert.h"
#include "System/TarnelMath.h"
#include "System/Threading/ThreadSlots.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <map>

namespace {
/// The straight-line path manager, counting requests.
class CCountingPathManager : public CStraightLinePathManager {
public:
	unsigned int RequestPath(CSolidObject* caller, const MoveDef* md, float3 start, float3 goal, float goalRadius,
	                         bool synced, bool immediate) override
	{
		++requests;
		return CStraightLinePathManager::RequestPath(caller, md, start, goal, goalRadius, synced, immediate);
	}
	void TerrainChange(unsigned, unsigned, unsigned, unsigned, unsigned type) override
	{
		if (type == 3)
			++blockingChanges;
	}
	int requests = 0;
	int blockingChanges = 0;
};

/// Counts the movement events per unit id.
class CMoveEventCounter : public CEventClient {
public:
	CMoveEventCounter() : CEventClient("[MoveEventCounter]", 100, true)
	{
		autoLinkEvents = true;
		RegisterLinkedEvents(this);
		SetReadAllyTeam(AllAccessTeam);
		eventHandler.AddClient(this);
	}
	~CMoveEventCounter() override { eventHandler.RemoveClient(this); }

	void UnitMoved(const CUnit* u) override
	{
		++moved[u->id];
		if (onMoved)
			onMoved(u);
	}
	void UnitArrivedAtGoal(const CUnit* u) override { ++arrived[u->id]; }
	void UnitMoveFailed(const CUnit* u) override { ++failed[u->id]; }

	std::map<int, int> moved;
	std::map<int, int> arrived;
	std::map<int, int> failed;
	std::function<void(const CUnit*)> onMoved;
};

/// An immobile object of size by size squares from square (sx, sz) in the ground blocking map: a structure.
class CBlocker : public CSolidObject {
public:
	CBlocker(int sx, int sz, int size = 1)
	{
		immobile = true;
		xsize = zsize = size;
		pos = float3((sx + size * 0.5f) * 8.0f, 10.0f, (sz + size * 0.5f) * 8.0f);
		groundBlockingObjectMap.AddGroundBlockingObject(this);
	}
	~CBlocker() override { groundBlockingObjectMap.RemoveGroundBlockingObject(this); }
	void ForcedMove(const float3&) override {}
	CMatrix44f GetTransformMatrix() const override { return CMatrix44f(pos, -rightdir, updir, frontdir); }
};

unsigned int Key(const char* name)
{
	return AMoveType::MemberKey(name);
}

class GroundMoveTypeTest : public CUnitWorldTest {
protected:
	void SetUp() override
	{
		TarnelMath::Init();
		CUnitWorldTest::SetUp();
		pathManager = &paths;
		// The shared test tank lacks "canMove"; here it drives in its movement class.
		auto* tank = const_cast<UnitDef*>(Def("tank"));
		tank->canMove = true;
		// Upright: the test map has no smoothed normals to tilt onto.
		tank->upright = true;
		tank->pathType = static_cast<int>(moveDefHandler.GetMoveDefByName("tank2")->pathType);
	}
	void TearDown() override
	{
		pathManager = &nullPathManager;
		CUnitWorldTest::TearDown();
	}

	/// A tank facing +z that turns and accelerates briskly.
	CGroundMoveType* Rover(float x, float z, bool beingBuilt = false)
	{
		CUnit* u = Spawn("tank", x, z, 0, 0, beingBuilt);
		EXPECT_NE(u, nullptr);
		auto* mt = dynamic_cast<CGroundMoveType*>(u->moveType);
		EXPECT_NE(mt, nullptr);
		mt->turnRate = 2000.0f;
		mt->turnAccel = 600.0f;
		mt->accRate = 0.25f;
		mt->decRate = 0.25f;
		return mt;
	}

	/// A centre-square footprint, so single blocked squares decide a step.
	void Pinpoint(CGroundMoveType* mt)
	{
		narrow = *mt->owner->moveDef;
		narrow.xsizeh = narrow.zsizeh = 0;
		mt->owner->moveDef = &narrow;
	}

	void Frames(int n)
	{
		for (int i = 0; i < n; ++i) {
			++gs->frameNum;
			unitHandler->Update();
		}
	}

	CCountingPathManager paths;
	MoveDef narrow;
};

TEST(GroundMoveHeading, DirectionsGiveTheirHeadings)
{
	const struct {
		float dx, dz;
		short heading;
	} cases[] = {
	    {0.0f, 1.0f, 0},
	    {1.0f, 0.0f, 16384},
	    {-1.0f, 0.0f, -16384},
	    {0.0f, -1.0f, -32767},
	    // a hair to either side of -z stays a half turn, never 0 (+z)
	    {1e-8f, -1.0f, -32767},
	    {-1e-8f, -1.0f, -32767},
	};
	for (const auto& c : cases)
		EXPECT_EQ(GetHeadingFromVector(c.dx, c.dz), c.heading) << c.dx << ", " << c.dz;
}

TEST(GroundMovePathController, SpeedDeltas)
{
	const GMTDefaultPathController pc;
	const struct {
		float target, current;
		bool wantReverse, reversing;
		float delta;
	} cases[] = {
	    {2.0f, 1.0f, false, false, 0.5f},  // limited by the acceleration
	    {1.2f, 1.0f, false, false, 0.2f},  // a small difference is reached in one frame
	    {0.0f, 1.0f, false, false, -0.3f}, // braking, limited by the deceleration
	    {2.0f, 1.0f, true, true, -0.5f},   // faster backwards: negative, at most the acceleration
	    {0.0f, 1.0f, false, true, 0.3f},   // braking while reversing pushes forwards
	};
	for (const auto& c : cases)
		EXPECT_FLOAT_EQ(pc.GetDeltaSpeed(0, c.target, c.current, 0.5f, 0.3f, c.wantReverse, c.reversing), c.delta)
		    << c.target << " from " << c.current;
}

TEST(GroundMovePathController, TurnDeltas)
{
	const GMTDefaultPathController pc;
	// A turn whose braking point already passes the wanted heading slows down.
	float turnSpeed = 100.0f;
	EXPECT_EQ(pc.GetDeltaHeading(0, 1000, 900, 400.0f, 20.0f, 250.0f, &turnSpeed), 80);
	EXPECT_FLOAT_EQ(turnSpeed, 80.0f);
	// A difference of exactly half a turn counts as -32768.
	turnSpeed = 0.0f;
	EXPECT_EQ(pc.GetDeltaHeading(0, -32768, 0, 400.0f, 20.0f, 0.0f, &turnSpeed), -20);
	EXPECT_EQ(pc.GetDeltaHeading(0, 100, 0, 30.0f), 30);
	EXPECT_EQ(pc.GetDeltaHeading(0, -100, 0, 30.0f), -30);
}

TEST_F(GroundMoveTypeTest, GoalInReachIsReachedAtOnceWithoutAPath)
{
	CGroundMoveType* mt = Rover(200.0f, 200.0f);
	mt->StartMoving(float3(203.0f, 0.0f, 200.0f), 5.0f);
	EXPECT_TRUE(mt->atGoal);
	EXPECT_EQ(mt->progressState, AMoveType::Active);
	EXPECT_EQ(mt->pathID, 0u);
	EXPECT_EQ(paths.requests, 0);

	// Without a path the unit is ordered to stop, and the slow update's re-request finds it there.
	mt->FollowPath(0);
	EXPECT_EQ(mt->setHeading, CGroundMoveType::HeadingStopNoPath);
	mt->SlowUpdate();
	EXPECT_EQ(paths.requests, 0);
	EXPECT_NE(mt->progressState, AMoveType::Failed);
}

TEST_F(GroundMoveTypeTest, GoalsAreClampedAndBlockedGoalsWiden)
{
	CGroundMoveType* mt = Rover(200.0f, 200.0f);
	ASSERT_GT(mt->ownerRadius, 2.0f);

	mt->StartMoving(float3(-50.0f, 0.0f, 5000.0f), 2.0f);
	EXPECT_EQ(mt->goalPos.x, 0.0f);
	EXPECT_EQ(mt->goalPos.z, (mapDims.mapy - 1) * 8.0f);
	EXPECT_EQ(paths.requests, 1);
	mt->StartMoving(float3(500.0f, 0.0f, 500.0f), 2.0f);
	EXPECT_EQ(mt->extraRadius, 0.0f) << "open ground";

	mt->StartMovingRaw(float3(-50.0f, 7.0f, 300.0f), 2.0f);
	EXPECT_EQ(mt->goalPos.x, -50.0f) << "raw moves are not clamped";
	EXPECT_EQ(mt->goalPos.y, 0.0f);

	const CBlocker structure(39, 39, 3);
	const float3 blockedGoal(40 * 8.0f + 4.0f, 0.0f, 40 * 8.0f + 4.0f);
	mt->StartMoving(blockedGoal, 2.0f);
	EXPECT_FLOAT_EQ(mt->extraRadius, mt->ownerRadius - 2.0f);
	mt->StartMoving(blockedGoal, mt->ownerRadius + 5.0f);
	EXPECT_EQ(mt->extraRadius, 0.0f) << "never negative";
}

TEST_F(GroundMoveTypeTest, StopMovingMovesTheGoalToTheBrakingPoint)
{
	CGroundMoveType* mt = Rover(200.0f, 200.0f);
	mt->StartMoving(float3(200.0f, 0.0f, 600.0f), 0.0f);
	ASSERT_NE(mt->pathID, 0u);
	mt->currentSpeed = 3.0f;
	mt->decRate = 0.5f;

	mt->StopMoving();
	EXPECT_EQ(mt->goalPos, float3(200.0f, 0.0f, 209.0f));
	EXPECT_EQ(float3(mt->currWayPoint), float3(200.0f, 0.0f, 209.0f));
	EXPECT_EQ(mt->pathID, 0u);
	EXPECT_TRUE(mt->atGoal);
	EXPECT_EQ(mt->progressState, AMoveType::Done);

	// Reversing, the braking point lies behind.
	mt->StartMoving(float3(200.0f, 0.0f, 600.0f), 0.0f);
	mt->currentSpeed = 3.0f;
	mt->reversing = true;
	mt->StopMoving();
	EXPECT_EQ(mt->goalPos, float3(200.0f, 0.0f, 191.0f));
}

TEST_F(GroundMoveTypeTest, OvershootingTheGoalCountsAsArrival)
{
	CMoveEventCounter events;
	CGroundMoveType* mt = Rover(200.0f, 200.0f);
	mt->StartMoving(float3(200.0f, 0.0f, 220.0f), 0.0f);
	// Close to the goal but outside its (zero) radius, with a step that passes it.
	mt->owner->Move(float3(200.5f, 10.0f, 219.0f), false);
	mt->owner->SetVelocityAndSpeed(float3(0.0f, 0.0f, 2.0f));
	mt->currentSpeed = 2.0f;
	mt->earlyCurrWayPoint = float3(200.0f, 0.0f, 220.0f);

	mt->FollowPath(0);
	EXPECT_TRUE(mt->atGoal);
	EXPECT_TRUE(mt->pathingArrived);
	mt->UpdatePreCollisions();
	EXPECT_EQ(mt->progressState, AMoveType::Done);
	EXPECT_EQ(events.arrived[mt->owner->id], 1);

	// A step that stops short of the goal is no arrival.
	mt->StartMoving(float3(200.0f, 0.0f, 230.0f), 0.0f);
	mt->earlyCurrWayPoint = float3(200.0f, 0.0f, 230.0f);
	mt->FollowPath(0);
	EXPECT_FALSE(mt->pathingArrived);
}

TEST_F(GroundMoveTypeTest, MemberValuesFromLua)
{
	CGroundMoveType* mt = Rover(200.0f, 200.0f);
	float v = 60.0f;
	EXPECT_TRUE(mt->SetMemberValue(Key("maxReverseSpeed"), &v));
	EXPECT_FLOAT_EQ(mt->maxReverseSpeed, 2.0f);
	v = 7.0f;
	EXPECT_TRUE(mt->SetMemberValue(Key("turnAccel"), &v));
	EXPECT_FLOAT_EQ(mt->turnAccel, 7.0f);
	v = 1234.9f;
	EXPECT_TRUE(mt->SetMemberValue(Key("minScriptChangeHeading"), &v));
	EXPECT_EQ(mt->minScriptChangeHeading, 1234);
	bool flag = false;
	EXPECT_TRUE(mt->SetMemberValue(Key("atGoal"), &flag));
	EXPECT_FALSE(mt->atGoal);
	EXPECT_FALSE(mt->SetMemberValue(Key("noSuchMember"), &v));
}

TEST_F(GroundMoveTypeTest, ArrivalRadiusGrowsWhileIdlingWithoutFurtherOrders)
{
	CGroundMoveType* mt = Rover(200.0f, 200.0f);
	mt->StartMoving(float3(200.0f, 0.0f, 600.0f), 10.0f);
	mt->numIdlingSlowUpdates = 3;
	mt->owner->commandAI->commandQue.clear();
	EXPECT_FLOAT_EQ(mt->ArrivalRadius(), 40.0f);

	mt->owner->commandAI->commandQue.push_back(Command(10)); // a move order keeps the growth
	EXPECT_FLOAT_EQ(mt->ArrivalRadius(), 40.0f);
	mt->owner->commandAI->commandQue.push_front(Command(20)); // another order does not
	EXPECT_FLOAT_EQ(mt->ArrivalRadius(), 10.0f);
}

TEST_F(GroundMoveTypeTest, SpeedChanges)
{
	CGroundMoveType* mt = Rover(200.0f, 200.0f);
	// Below 0.01 the unit stops in one frame.
	mt->currentSpeed = 0.005f;
	mt->ChangeSpeed(0.0f, false);
	EXPECT_FLOAT_EQ(mt->deltaSpeed, -0.005f);

	// Faster: braking towards 0 at the deceleration limit.
	mt->currentSpeed = 1.0f;
	mt->ChangeSpeed(0.0f, false);
	EXPECT_FLOAT_EQ(mt->deltaSpeed, -0.25f);

	// A wanted speed that is not a number brakes too.
	mt->ChangeSpeed(std::numeric_limits<float>::quiet_NaN(), false);
	EXPECT_FLOAT_EQ(mt->deltaSpeed, -0.25f);
}

TEST_F(GroundMoveTypeTest, PushResistantUnitsBlockTheirFootprintWhileStopped)
{
	CGroundMoveType* mt = Rover(200.0f, 200.0f);
	CUnit* u = mt->owner;
	mt->pushResistant = true;
	const auto scriptCalls = [u](const char* name) {
		const std::vector<CRecordingUnitScript::Call>& calls = CRecordingUnitScript::CallsOf(u);
		return std::count_if(calls.begin(), calls.end(),
		                     [name](const CRecordingUnitScript::Call& c) { return c.name == name; });
	};
	const int changesBefore = paths.blockingChanges;

	EXPECT_FALSE(mt->UpdateOwnerSpeed(0.0f, 0.5f, 0.5f));
	EXPECT_FALSE(mt->pushResistanceBlockActive);
	EXPECT_NE(u->physicalState & CSolidObject::PHYS_MOVING, 0u);
	EXPECT_EQ(scriptCalls("StartMoving"), 1);

	EXPECT_FALSE(mt->UpdateOwnerSpeed(0.5f, 0.0f, 0.0f));
	EXPECT_TRUE(mt->pushResistanceBlockActive);
	EXPECT_EQ(u->physicalState & CSolidObject::PHYS_MOVING, 0u);
	EXPECT_NE(u->physicalState & CSolidObject::PHYS_BLOCKING, 0u);
	EXPECT_EQ(scriptCalls("StopMoving"), 1);
	EXPECT_EQ(paths.blockingChanges - changesBefore, 2) << "the path manager hears of both";

	// Backwards counts as reversing; speeds at or below 0.01 are standing still.
	EXPECT_TRUE(mt->UpdateOwnerSpeed(0.0f, 0.5f, -0.5f));
	EXPECT_FALSE(mt->UpdateOwnerSpeed(0.0f, 0.01f, 0.01f));
	EXPECT_FLOAT_EQ(mt->currentSpeed, 0.01f);
}

TEST_F(GroundMoveTypeTest, BlockedStepsAndDiagonals)
{
	CGroundMoveType* mt = Rover(20 * 8.0f + 4.0f, 20 * 8.0f + 4.0f);
	Pinpoint(mt);
	float3 out;

	// Inside the own square every step is allowed.
	mt->UpdatePos(mt->owner, float3(1.0f, 0.0f, 1.0f), out, 0);
	EXPECT_EQ(out, float3(1.0f, 0.0f, 1.0f));

	// Diagonal into an open square with both side squares blocked: no move at all.
	{
		const CBlocker a(20, 21), b(21, 20);
		mt->UpdatePos(mt->owner, float3(6.0f, 0.0f, 6.0f), out, 0);
		EXPECT_TRUE(out.binarySame(ZeroVector));
	}
	// One side open: the diagonal is taken.
	{
		const CBlocker a(20, 21);
		mt->UpdatePos(mt->owner, float3(6.0f, 0.0f, 6.0f), out, 0);
		EXPECT_EQ(out, float3(6.0f, 0.0f, 6.0f));
	}
	// Straight into a blocked square: the step slides sideways along rightdir (-x for heading 0).
	{
		const CBlocker ahead(20, 21);
		mt->UpdatePos(mt->owner, float3(0.0f, 0.0f, 6.0f), out, 0);
		EXPECT_FALSE(out.binarySame(ZeroVector));
		EXPECT_NE(static_cast<int>((mt->owner->pos.x + out.x) / 8.0f), 20) << "the slide leaves the blocked column";
		EXPECT_LE(out.Length2D(), 6.0f + 1e-4f);
	}
	// Blocked ahead and on both sides within reach: no slide.
	{
		const CBlocker ahead(20, 21), left(19, 21), right(21, 21);
		mt->UpdatePos(mt->owner, float3(0.0f, 0.0f, 6.0f), out, 0);
		EXPECT_TRUE(out.binarySame(ZeroVector));
	}
	// A step off the map is never allowed.
	CGroundMoveType* edge = Rover(4.0f, 100.0f);
	Pinpoint(edge);
	edge->UpdatePos(edge->owner, float3(-6.0f, 0.0f, 0.0f), out, 0);
	EXPECT_LE(edge->owner->pos.x + out.x, edge->owner->pos.x);
	EXPECT_GE(edge->owner->pos.x + out.x, 0.0f);
}

// A thread number without a slot is a caller's bug: borrowing slot 0 instead would
// race with the thread that owns it. The step is refused and nothing is marked.
TEST_F(GroundMoveTypeTest, StepsOnAThreadWithoutASlotAreRefusedWithoutWriting)
{
	CGroundMoveType* mt = Rover(20 * 8.0f + 4.0f, 20 * 8.0f + 4.0f);
	Pinpoint(mt);
	static int failures = 0;
	failures = 0;
	const Assert::Handler previous = Assert::SetHandler([](const char*, const char*, int, const char*) { ++failures; });
	const unsigned slot0 = gs->mtTempNum[0].value;
	for (const int thread : {-1, ThreadPool::MaxThreadSlots}) {
		SCOPED_TRACE(thread);
		float3 out(1.0f, 1.0f, 1.0f);
		EXPECT_FALSE(mt->UpdatePos(mt->owner, float3(6.0f, 0.0f, 0.0f), out, thread));
		EXPECT_TRUE(out.binarySame(ZeroVector));
	}
	Assert::SetHandler(previous);
	EXPECT_EQ(failures, 2);
	EXPECT_EQ(gs->mtTempNum[0].value, slot0) << "slot 0 belongs to the main thread";
}

TEST_F(GroundMoveTypeTest, UnitsDriveToTheirGoalsAndArrive)
{
	CMoveEventCounter events;
	CGroundMoveType* mt = Rover(200.0f, 200.0f);
	mt->StartMoving(float3(400.0f, 0.0f, 200.0f), 8.0f);
	Frames(400);
	EXPECT_EQ(mt->progressState, AMoveType::Done);
	EXPECT_EQ(events.arrived[mt->owner->id], 1);
	EXPECT_LT((mt->owner->pos - float3(400.0f, 0.0f, 200.0f)).Length2D(), 8.0f + mt->maxSpeed * 2.0f);
	EXPECT_NEAR(mt->owner->heading, 16384, 400) << "turned to face +x";
	EXPECT_GT(events.moved[mt->owner->id], 100);
	EXPECT_EQ(mt->owner->pos.y, 10.0f) << "kept on the ground";
}

// Setting off and arriving are heard by the unit's own player only, an ally included out.
TEST_F(GroundMoveTypeTest, TheOwnPlayerHearsAUnitSetOffAndArrive)
{
	CUnitSoundRecorder sounds;
	CUnitSoundRecorder::GiveSound(Def("tank"), &UnitDef::UnitDefSounds::activate, "go");
	CUnitSoundRecorder::GiveSound(Def("tank"), &UnitDef::UnitDefSounds::arrived, "here");
	const struct {
		int team, allyTeam;
		bool heard;
	} cases[] = {
	    {0, 0, true},
	    {1, 0, false},
	    {2, 1, false},
	};
	using Names = std::vector<std::string>;
	float z = 100.0f;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.team);
		sounds.Listen(c.team, c.allyTeam);
		CGroundMoveType* mt = Rover(200.0f, z);
		CUnitSoundRecorder::Take();
		mt->StartMoving(float3(400.0f, 0.0f, z), 8.0f);
		EXPECT_EQ(CUnitSoundRecorder::Take(), c.heard ? Names{"go"} : Names{}) << "at the start";
		Frames(400);
		ASSERT_EQ(mt->progressState, AMoveType::Done);
		EXPECT_EQ(CUnitSoundRecorder::Take(), c.heard ? Names{"here"} : Names{}) << "on arrival, once";
		z += 100.0f;
	}
	// A goal in reach is no journey: no sound at all.
	sounds.Listen(0, 0);
	CGroundMoveType* mt = Rover(200.0f, 500.0f);
	CUnitSoundRecorder::Take();
	mt->StartMoving(float3(202.0f, 0.0f, 500.0f), 8.0f);
	EXPECT_TRUE(CUnitSoundRecorder::Take().empty());
}

TEST_F(GroundMoveTypeTest, ReversingToAGoalBehind)
{
	CGroundMoveType* mt = Rover(200.0f, 200.0f);
	mt->canReverse = true;
	mt->maxReverseSpeed = 0.5f;
	mt->maxReverseDist = 100.0f;
	mt->minReverseAngle = 120.0f;
	mt->StartMoving(float3(200.0f, 0.0f, 150.0f), 4.0f);
	Frames(20);
	EXPECT_TRUE(mt->reversing);
	EXPECT_LT(mt->owner->pos.z, 199.0f) << "backing up";
	EXPECT_NEAR(mt->owner->heading, 0, 64) << "without turning";

	// Far beyond the reversing distance the unit turns and drives forwards instead.
	CGroundMoveType* far = Rover(600.0f, 200.0f);
	far->canReverse = true;
	far->maxReverseSpeed = 0.5f;
	far->maxReverseDist = 100.0f;
	far->minReverseAngle = 120.0f;
	far->StartMoving(float3(600.0f, 0.0f, 20.0f), 4.0f);
	Frames(20);
	EXPECT_FALSE(far->reversing);
	EXPECT_NE(far->owner->heading, 0);
}

TEST_F(GroundMoveTypeTest, AvoidanceUpdateRateBelowOneMeansEveryFrame)
{
	for (const int rate : {0, -3, 1})
		for (int frame = 0; frame < 4; ++frame)
			EXPECT_TRUE(CGroundMoveType::IsAvoidanceFrame(frame, 5, rate)) << rate;
	EXPECT_TRUE(CGroundMoveType::IsAvoidanceFrame(1, 5, 3));
	EXPECT_FALSE(CGroundMoveType::IsAvoidanceFrame(2, 5, 3));
}

TEST_F(GroundMoveTypeTest, SystemKillsUnitsFlungOutOfTheMapAboveTheSpeedLimit)
{
	const struct {
		float x, speed;
		bool killed;
	} cases[] = {
	    {-40.0f, 1000.0f, false}, {-40.0f, 1000.5f, true}, {100.0f, 5000.0f, false}, // inside the map no speed kills
	};
	for (const auto& c : cases) {
		// A unit under construction keeps the velocity it is given.
		CGroundMoveType* mt = Rover(100.0f, 100.0f, true);
		mt->owner->Move(float3(c.x, 10.0f, 100.0f), false);
		mt->owner->SetVelocityAndSpeed(float3(c.speed, 0.0f, 0.0f));
		GroundMoveSystem::Update();
		EXPECT_EQ(mt->owner->isDead, c.killed) << c.x << " at " << c.speed;
	}
}

TEST_F(GroundMoveTypeTest, ReconnectingDuringTheUpdateMovesNoUnitTwice)
{
	CMoveEventCounter events;
	std::vector<CGroundMoveType*> mts;
	for (int i = 0; i < 6; ++i) {
		mts.push_back(Rover(100.0f + 40.0f * i, 100.0f));
		mts.back()->StartMoving(float3(100.0f + 40.0f * i, 0.0f, 900.0f), 4.0f);
	}
	Frames(10);
	events.moved.clear();
	// A listener that makes another unit's move type leave and rejoin the system, as a
	// script switching move types would: the rejoined entry lands at the end of the array.
	events.onMoved = [&](const CUnit*) {
		mts[0]->Disconnect();
		mts[0]->Connect();
	};
	Frames(1);
	for (CGroundMoveType* mt : mts)
		EXPECT_LE(events.moved[mt->owner->id], 1) << "unit " << mt->owner->id;
	EXPECT_GE(events.moved.size(), 5u);

	// A disconnected move type is skipped.
	events.onMoved = nullptr;
	events.moved.clear();
	mts[1]->Disconnect();
	Frames(1);
	EXPECT_EQ(events.moved.count(mts[1]->owner->id), 0u);
	mts[1]->Connect();

	// A unit killed during the update, the array unchanged, is not moved after it.
	// The first unit created sits first in the array and is moved last.
	events.moved.clear();
	events.onMoved = [&](const CUnit*) {
		if (!mts[0]->owner->isDead)
			mts[0]->owner->ForcedKillUnit(nullptr, false, true, -1);
	};
	Frames(1);
	events.onMoved = nullptr;
	EXPECT_TRUE(mts[0]->owner->isDead);
	EXPECT_EQ(events.moved.count(mts[0]->owner->id), 0u);
	EXPECT_GE(events.moved.size(), 4u);
}


/// Per frame: the sync checksum and the bits of what the resting units' lookups feed.
struct RestingRecord {
	std::vector<uint32_t> checksums;
	std::vector<std::vector<uint32_t>> units;
	bool operator==(const RestingRecord&) const = default;
};

std::vector<uint32_t> RestingBits(const CUnit* u)
{
	std::vector<uint32_t> bits = {static_cast<uint32_t>(u->heading), u->physicalState};
	for (const float3& v : {float3(u->pos), float3(u->frontdir), float3(u->rightdir), float3(u->updir),
	                        float3(u->midPos)}) {
		for (const float c : {v.x, v.y, v.z})
			bits.push_back(std::bit_cast<uint32_t>(c));
	}
	return bits;
}

/// Units at rest keep their ground lookups and direction vectors while nothing they depend on
/// changes. Terrain raised under them (with and without the derived arrays updated), a hill
/// under a tilted unit and headings set from outside must give the bits of lookups done
/// afresh every frame.
class GroundMoveRestingTest : public GroundMoveTypeTest {
protected:
	RestingRecord Run(bool afresh)
	{
		auto* tank = const_cast<UnitDef*>(Def("tank"));
		tank->upright = false;
		tank->upDirSmoothing = 0.5f;
		gs->frameNum = 0;
		CSyncChecker::NewFrame();
		SimWorld::Rebuild(SimServices({ESimService::CommandAIs, ESimService::UnitScripts, ESimService::Units}));
		std::vector<CUnit*> units;
		for (int i = 0; i < 5; ++i)
			units.push_back(Spawn("tank", 204.0f + 96.0f * i, 300.0f + 8.0f * i));
		const auto corner = [](float x, float z) {
			return static_cast<int>(z / 8.0f) * mapDims.mapxp1 + static_cast<int>(x / 8.0f);
		};
		const auto raise = [&](const CUnit* u, float by, bool derived) {
			const int c = corner(u->pos.x, u->pos.z);
			for (const int i : {c, c + 1, c + mapDims.mapxp1, c + mapDims.mapxp1 + 1})
				readMap->AddCornerHeightSynced(i, by);
			if (derived) {
				const int x = static_cast<int>(u->pos.x / 8.0f), z = static_cast<int>(u->pos.z / 8.0f);
				readMap->UpdateHeightMapSynced({x - 1, z - 1, x + 2, z + 2});
			}
		};
		RestingRecord r;
		for (int frame = 1; frame <= 40; ++frame) {
			if (frame == 5)
				raise(units[0], 6.0f, true);
			if (frame == 10)
				raise(units[1], -3.0f, false);
			if (frame == 15) {
				// As the synced Lua call does: a heading and an up direction of its own.
				units[2]->SetHeading(12000);
				units[2]->UpdateDirVectors(float3(0.2f, 1.0f, 0.1f).Normalize());
				units[2]->SetFacingFromHeading();
				units[2]->UpdateMidAndAimPos();
			}
			if (frame == 20)
				units[3]->Move(float3(0.5f, 0.0f, 0.0f), true);
			if (frame == 25)
				raise(units[4], 4.0f, true), raise(units[4], -4.0f, true);
			if (afresh) {
				for (CUnit* u : units) {
					u->groundSample = {};
					static_cast<CGroundMoveType*>(u->moveType)->dirVectorsMemo = {};
				}
			}
			gs->frameNum = frame;
			CSyncChecker::NewFrame();
			unitHandler->UpdatePreFrame();
			unitHandler->Update();
			unitHandler->UpdatePostAnimation();
			r.checksums.push_back(CSyncChecker::g_checksum);
			for (const CUnit* u : units)
				r.units.push_back(RestingBits(u));
		}
		// Leave the map as the next run finds it.
		raise(units[0], -6.0f, true);
		raise(units[1], 3.0f, true);
		return r;
	}
};

TEST_F(GroundMoveRestingTest, KeptGroundLookupsGiveTheBitsOfLookupsDoneAfresh)
{
	const RestingRecord kept = Run(false);
	const RestingRecord afresh = Run(true);
	ASSERT_EQ(kept.units.size(), afresh.units.size());
	for (size_t i = 0; i < kept.units.size(); ++i)
		EXPECT_EQ(kept.units[i], afresh.units[i]) << "frame " << i / 5 + 1 << ", unit " << i % 5;
	EXPECT_EQ(kept.checksums, afresh.checksums);
	// Each change reached its unit: the record would otherwise not show a stale lookup.
	const auto at = [&](int frame, int unit) { return kept.units[(frame - 1) * 5 + unit]; };
	EXPECT_NE(at(4, 0), at(6, 0)) << "the hill tilted the unit";
	EXPECT_NE(at(9, 1), at(11, 1)) << "the unit followed the lowered corners";
	EXPECT_NE(at(14, 2), at(16, 2)) << "the heading set from outside";
	EXPECT_NE(at(19, 3), at(21, 3)) << "the moved unit";
	EXPECT_EQ(at(24, 4), at(30, 4)) << "ground raised and lowered again";
}

} // namespace
