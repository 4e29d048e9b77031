// The mobile command AI's attacks: a whole attack across a generated map on
// one, two and eight threads, the leash of generated attacks by move state,
// following a fleeing target, and where an attacker aims its approach.
#include "MobileCAITestUtil.h"

#include "Map/Ground.h"
#include "Sim/Weapons/WeaponDef.h"

#include <algorithm>

namespace {
/// A generated map: a gentle slope with two round hills and a ripple, in integer steps so
/// that every machine makes the same heights.
uint16_t RollingHills(int x, int z)
{
	struct Hill {
		int x, z, r;
	};
	constexpr Hill hills[] = {{90, 20, 14}, {170, 44, 18}};
	// The slope rises 40 units per square along x, and the ripple adds between 0 and 450. At (90,
	// 20) this gives 6000 + 3600 + 6 * 30 = 9780, and the first hill adds 196 * 30 = 5880, for
	// 15660.
	int h = 6000 + x * 40 + ((x + 3 * z) % 16) * 30;
	for (const Hill& c : hills) {
		const int d2 = (x - c.x) * (x - c.x) + (z - c.z) * (z - c.z);
		// Height falls with the squared distance from the centre and reaches zero at the radius.
		// Without the lower bound, squares outside a hill would be dug out instead of left alone.
		h += std::max(0, c.r * c.r - d2) * 30;
	}
	// Limits the sum to what 16 bits hold, since a larger value would wrap round in the cast. On
	// the 256-square map used below it stays under 26410.
	return static_cast<uint16_t>(std::min(h, 65535));
}

// The record of one run, kept so that runs on different thread counts can be compared value by
// value. A frame of -1 means that the event never came, and closestApproach starts huge so that
// the first distance replaces it.
struct AttackRun {
	std::vector<uint32_t> checksums;
	std::vector<float> health;
	int killFrame = -1;
	int idleFrame = -1;
	float closestApproach = 1e9f;
	bool operator==(const AttackRun&) const = default;
};

class MobileCAIAttackTest : public CMobileWorldTest {
protected:
	/// The rover attacks from the spot at (x, 300) a target standing still at (tx, 300).
	struct Duel {
		CUnit* rover = nullptr;
		CUnit* target = nullptr;
		CRecordingMoveType* moves = nullptr;
	};
	// Puts the attack order into the queue with the state that goes with it, without running it.
	// The recording move type notes the movement calls, so tests read the AI's decisions from
	// d.moves after a slow update.
	Duel SetUpDuel(float x, float tx, int moveState, bool generated)
	{
		Duel d;
		d.rover = SpawnSeen("rover", x, 300.0f, 0);
		d.target = SpawnSeen("target", tx, 300.0f, 1);
		d.moves = RecordMoves(d.rover);
		d.rover->moveState = moveState;
		CMobileCAI* ai = AI(d.rover);
		// One parameter, the unit id as a float, names a target unit. The area attack further down
		// passes a position and a radius instead.
		Command attack(CMD_ATTACK, generated ? INTERNAL_ORDER : 0, static_cast<float>(d.target->id));
		// A generated attack needs its state as well as its flag: a time-out, tempOrder, and the
		// two positions from which the leash is measured. Both positions are the rover's own, so
		// the leash starts where it stands.
		if (generated) {
			attack.SetTimeOut(gs->frameNum + 150);
			ai->tempOrder = true;
			ai->commandPos1 = ai->commandPos2 = d.rover->pos;
		}
		// The order is pushed directly, past the handling in GiveCommand, so the flags and
		// positions set above reach the slow update as they are.
		ai->commandQue.push_front(attack);
		return d;
	}
};

class MobileCAIWideMapTest : public MobileCAIAttackTest {
protected:
	void SetUp() override { SetUpOn(MakeMapSpec(256, 128, RollingHills, 0.0f, 80.0f)); }

	AttackRun Run(int threads)
	{
		// Each run builds its world anew; remains of an earlier run would make the checksums
		// differ for reasons other than threading.
		Restart(threads);
		AttackRun run;
		CUnit* rover = SpawnSeen("rover", 200.0f, 256.0f, 0);
		CUnit* target = SpawnSeen("target", 1700.0f, 256.0f, 1);
		// Fatal assertions need a void function, so a failed spawn returns the untouched record.
		// Its killFrame of -1 then fails the first assertion in the test.
		if (rover == nullptr || target == nullptr)
			return run;
		rover->commandAI->GiveCommand(Command(CMD_ATTACK, 0, static_cast<float>(target->id)));
		for (int frame = 1; frame <= 2000 && run.idleFrame < 0; ++frame) {
			Step();
			// Taken after each step, so two runs must agree on every frame of the way and not just
			// on the outcome.
			run.checksums.push_back(CSyncChecker::g_checksum);
			// The target is read up to the frame of its death and not again after FinishDying.
			// Waiting for the empty queue starts one frame later, so idleFrame, once set, is above
			// killFrame.
			if (run.killFrame < 0) {
				run.health.push_back(target->health);
				run.closestApproach = std::min(run.closestApproach, Dist2D(rover->pos, target->pos));
				if (target->isDead) {
					run.killFrame = frame;
					FinishDying(target);
				}
			} else if (rover->commandAI->commandQue.empty()) {
				run.idleFrame = frame;
			}
		}
		return run;
	}
};
} // namespace

TEST_F(MobileCAIWideMapTest, AnAttackAcrossTheMapClosesInKillsAndGoesIdleTheSameOnAnyThreadCount)
{
	const AttackRun one = Run(1);
	ASSERT_GT(one.killFrame, 0) << "the target died";
	ASSERT_GT(one.idleFrame, one.killFrame) << "the attack finished and the rover went idle";
	EXPECT_LT(one.closestApproach, 400.0f) << "it closed in to weapon range";
	EXPECT_GT(one.closestApproach, 200.0f) << "and stopped to fire instead of driving on";
	// The first sample is taken 1500 units apart, before a shot could land, so it shows the full
	// health. Later equality of the lists therefore covers the damage from its start.
	EXPECT_EQ(one.health.front(), 500.0f);
	// The single-threaded run is the reference. Floats are compared exactly, because a tolerance
	// would hide the small differences that put a synchronised simulation out of step.
	for (const int threads : {2, 8}) {
		SCOPED_TRACE(threads);
		const AttackRun other = Run(threads);
		EXPECT_EQ(other.killFrame, one.killFrame);
		EXPECT_EQ(other.idleFrame, one.idleFrame);
		EXPECT_EQ(other.health, one.health);
		EXPECT_EQ(other.checksums, one.checksums);
	}
}

TEST_F(MobileCAIAttackTest, GeneratedAttacksAreHeldOnTheLeashOfTheMoveState)
{
	// The distances lie on both sides of each limit. Holding reaches 400, so 300 stays and 600
	// goes; manoeuvring allows 500 + 400 = 900, so 800 stays and 1000 goes.
	struct Case {
		int moveState;
		float distance;
		bool generated;
		bool kept;
		const char* why;
	} const cases[] = {
	    {CUnit::MOVESTATE_HOLDPOS, 300.0f, true, true, "holding, the target is in reach"},
	    {CUnit::MOVESTATE_HOLDPOS, 600.0f, true, false, "holding, out of reach: dropped at once"},
	    {CUnit::MOVESTATE_HOLDPOS, 600.0f, false, true, "a given attack is never dropped"},
	    {CUnit::MOVESTATE_MANEUVER, 800.0f, true, true, "within the leash 500 plus the range 400"},
	    {CUnit::MOVESTATE_MANEUVER, 1000.0f, true, false, "beyond the leash plus the range"},
	    {CUnit::MOVESTATE_ROAM, 1500.0f, true, true, "roaming units are not held back"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		Restart(1);
		const Duel d = SetUpDuel(100.0f, 100.0f + c.distance, c.moveState, c.generated);
		CMobileCAI* ai = AI(d.rover);
		// Both updates run well before the time-out of 150 frames set in SetUpDuel, so an attack
		// that disappears was dropped by the leash and did not expire.
		gs->frameNum = 30;
		ai->SlowUpdate();
		gs->frameNum = 45;
		ai->SlowUpdate();
		EXPECT_EQ(!ai->commandQue.empty() && ai->commandQue.front().GetID() == CMD_ATTACK, c.kept);
		// Beyond the range of 400 a kept attack is of no use without movement, so a start must
		// have been recorded. At 300 the rover can already fire and none is demanded.
		if (c.kept && c.distance > 400.0f) {
			EXPECT_FALSE(d.moves->starts.empty()) << "the attacker chases";
		}
	}
}

TEST_F(MobileCAIAttackTest, AFleeingTargetInReachIsFollowedUnlessTheAttackerStopsToAttackOrHolds)
{
	struct Case {
		bool stopToAttack;
		int moveState;
		float targetSpeed;
		bool follows;
		const char* why;
	} const cases[] = {
	    {false, CUnit::MOVESTATE_MANEUVER, 2.0f, true, "the target drives away"},
	    {true, CUnit::MOVESTATE_MANEUVER, 2.0f, false, "the attacker stops to attack"},
	    {false, CUnit::MOVESTATE_HOLDPOS, 2.0f, false, "the attacker holds its position"},
	    {false, CUnit::MOVESTATE_MANEUVER, -2.0f, false, "the target comes closer"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		Restart(1);
		gs->frameNum = 100;
		// The two stand 200 apart, well inside the range of 400, so moving on is a choice and not
		// needed to reach the target.
		const Duel d = SetUpDuel(300.0f, 500.0f, c.moveState, false);
		// stopToAttack belongs to the definition shared by all rovers, so each case changes a
		// local copy. The rover must be pointed back at the real one before the copy ends with the
		// loop body.
		UnitDef def = *d.rover->unitDef;
		def.stopToAttack = c.stopToAttack;
		d.rover->unitDef = &def;
		d.target->SetVelocityAndSpeed(float3(c.targetSpeed, 0.0f, 0.0f));

		AI(d.rover)->SlowUpdate();
		const std::vector<CRecordingMoveType::Call>& starts = d.moves->starts;
		ASSERT_FALSE(starts.empty()) << "the approach of the set-up";
		if (c.follows) {
			ASSERT_EQ(starts.size(), 2u);
			// The follower runs parallel to the target instead of heading for it: at speed 2 the
			// goal is 2 * 80 = 160 units ahead of the rover along +x, at 1.1 * 2 = 2.2, slightly
			// faster than the target.
			EXPECT_EQ(starts[1].pos, d.rover->pos + float3(c.targetSpeed, 0.0f, 0.0f) * 80.0f);
			EXPECT_FLOAT_EQ(starts[1].radius, 8.0f);
			EXPECT_FLOAT_EQ(starts[1].speed, 1.1f * std::abs(c.targetSpeed));
		} else {
			EXPECT_EQ(starts.size(), 1u);
			EXPECT_GT(d.moves->stops, 0);
			ASSERT_FALSE(d.moves->pointings.empty()) << "it keeps facing the target";
			EXPECT_EQ(d.moves->pointings.back().pos, float3(d.target->midPos));
			// The distance for facing the target is nine tenths of the range, capped at 400; a
			// range of 400 gives 360.
			EXPECT_FLOAT_EQ(d.moves->pointings.back().radius, std::min(400.0f, 0.9f * d.rover->maxRange));
		}
		EXPECT_EQ(d.rover->curTarget.unit, d.target) << "the unit attacks in every case";
		d.rover->unitDef = unitDefHandler->GetUnitDefByName("rover");
	}
}

TEST_F(MobileCAIAttackTest, TheApproachStopsShortOfTheTargetByItsRadiusOrAnImmobileFootprint)
{
	// For the immobile bunker, half the footprint's diagonal counts: sqrt(4 * 4 + 4 * 4) = 5.657
	// squares, halved and times 8 is 22.627, and 16 more makes 38.627.
	struct Case {
		const char* target;
		float expected;
		const char* why;
	} const cases[] = {
	    {"bunker", 0.5f * math::sqrt(32.0f) * 8.0f + 16.0f, "a building of 4 by 4 squares: 38.627417"},
	    {"target", 12.0f, "a mobile unit: its radius"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		Restart(1);
		CUnit* rover = SpawnSeen("rover", 200.0f, 300.0f, 0);
		CUnit* target = SpawnSeen(c.target, 700.0f, 300.0f, 1);
		ASSERT_TRUE(rover && target);
		CRecordingMoveType* moves = RecordMoves(rover);
		AI(rover)->commandQue.push_front(Command(CMD_ATTACK, 0, static_cast<float>(target->id)));
		AI(rover)->SlowUpdate();
		ASSERT_FALSE(moves->starts.empty());
		const float3 goal = moves->starts.front().pos;
		EXPECT_NEAR(goal.distance(target->midPos), c.expected, 1e-3f);
		// A goal just as far behind the target would pass the distance check too, so the side is
		// checked separately.
		EXPECT_LT(goal.x, target->pos.x) << "on the attacker's side";
	}
	EXPECT_NEAR(0.5f * math::sqrt(32.0f) * 8.0f + 16.0f, 38.627417f, 1e-5f);
}

TEST_F(MobileCAIAttackTest, AnAreaAttackAtNoPlaceEndsInsteadOfAiming)
{
	CUnit* rover = SpawnSeen("rover", 200.0f, 300.0f, 0);
	RecordMoves(rover);
	const float nan = std::nanf("");
	const float inf = std::numeric_limits<float>::infinity();
	struct Case {
		float3 at;
		bool kept;
		const char* why;
	} const cases[] = {
	    {float3(nan, 10.0f, 300.0f), false, "no x"},
	    {float3(400.0f, 10.0f, -inf), false, "an infinite z"},
	    {float3(400.0f, inf, 300.0f), true, "a height lowered onto the ground"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// One rover serves all the cases, so an order kept by one must not be taken for the result
		// of the next.
		AI(rover)->commandQue.clear();
		// a radius skips the map test of acceptance
		Command area(CMD_ATTACK, 0, c.at);
		area.PushParam(50.0f);
		AI(rover)->GiveCommand(area);
		EXPECT_EQ(!AI(rover)->commandQue.empty(), c.kept);
	}
}

// The dying target is half destroyed while the attacker's queue hears of it: choosing the
// next target then would read it through the attacker's current target, which an attack
// given with the meta key keeps when it ends.
TEST_F(MobileCAIAttackTest, AnAttackWhoseTargetIsDeletedEndsWithoutChoosingTargetsAtTheDeath)
{
	CUnit* rover = SpawnSeen("rover", 200.0f, 300.0f, 0);
	CUnit* target = SpawnSeen("target", 260.0f, 300.0f, 1);
	ASSERT_TRUE(rover && target);
	RecordMoves(rover);
	// With fire at will the rover is free to look for new targets, so an empty queue after the
	// death means that it did not search, not that it was forbidden to.
	rover->fireState = CUnit::FIRESTATE_FIREATWILL;
	AI(rover)->GiveCommand(Command(CMD_ATTACK, META_KEY, static_cast<float>(target->id)));
	ASSERT_TRUE(rover->AttackUnit(target, true, false));
	ASSERT_EQ(rover->curTarget.unit, target);

	// The id is saved first, because the garbage collection deletes the unit and the pointer may
	// not be read after it.
	const int targetID = target->id;
	gs->frameNum += 20; // no order finished this frame yet
	// Killing marks the unit dead; the collection on the next line destroys the object, and that
	// is when the attacker hears of it.
	target->KillUnit(nullptr, false, true, -1);
	ASSERT_TRUE(unitHandler->GarbageCollectUnit(static_cast<unsigned>(targetID)));
	EXPECT_TRUE(AI(rover)->commandQue.empty());
	EXPECT_EQ(rover->curTarget.type, NoTarget);

	AI(rover)->SlowUpdate();
	EXPECT_TRUE(AI(rover)->commandQue.empty()) << "nothing left in reach to attack";
}
