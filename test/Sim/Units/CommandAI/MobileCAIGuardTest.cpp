// The mobile command AI without an order to follow: attacks of its own choosing
// by fire state and move state, stepping aside when asked, and guarding a unit
// that stands still or is attacked.
#include "MobileCAITestUtil.h"

#include "LuaHosting/EventClient.h"
#include "LuaHosting/EventHandler.h"

#include <cmath>

namespace {
/// Answers the idle search's target call-in with a radius of its choosing.
class CRadiusSetter : public CEventClient {
public:
	CRadiusSetter() : CEventClient("[radius]", 1, true)
	{
		// Full read access lets the client receive the call-in whichever team's unit is searching.
		SetReadAllyTeam(AllAccessTeam);
		eventHandler.AddClient(this);
		eventHandler.InsertEvent(this, "AllowWeaponTarget");
	}
	// The event handler refers to this object, which is a local of the test, so it has to be taken
	// off the list before it goes.
	~CRadiusSetter() override { eventHandler.RemoveClient(this); }
	bool AllowWeaponTarget(unsigned int, unsigned int targetID, unsigned int, unsigned int, float* priority) override
	{
		// The value -1 as target id marks the question about the search radius, not about a
		// particular enemy. The pointer works both ways: it brings the default radius in and takes
		// the client's own value out.
		if (targetID == -1u && priority != nullptr) {
			seenRadius = *priority;
			*priority = radius;
		}
		return true;
	}
	float radius = 0.0f;
	// A negative start value shows when the call-in never came, as the default radius is positive.
	float seenRadius = -1.0f;
};

class MobileCAIGuardTest : public CMobileWorldTest {
protected:
	/// An idle rover at (200, 300) with the fire state, the recording move type and frame 100.
	CUnit* IdleRover(int fireState, int moveState = CUnit::MOVESTATE_MANEUVER)
	{
		// Time-outs and ages in these tests are reckoned from this frame, for example 100 + 150
		// for an attack and 100 - 39 for a recent hit.
		gs->frameNum = 100;
		CUnit* rover = SpawnSeen("rover", 200.0f, 300.0f, 0);
		RecordMoves(rover);
		rover->fireState = fireState;
		rover->moveState = moveState;
		return rover;
	}
	static bool FrontIs(const CUnit* u, int id)
	{
		// Checks for an empty queue first, as front() on one is undefined; an idle unit simply
		// gives false.
		return !u->commandAI->commandQue.empty() && u->commandAI->commandQue.front().GetID() == id;
	}
};
} // namespace

TEST_F(MobileCAIGuardTest, IdleUnitsAttackByFireStateAndSearchByMoveState)
{
	// With a range of 400 the search radius is 600 when manoeuvring, 400 when holding and 1200
	// when roaming. So 550 is found by the first but not by the second, 650 by neither, and 1150
	// by the third.
	struct Case {
		int fireState;
		int moveState;
		float enemyDistance;
		bool attacks;
		const char* why;
	} const cases[] = {
	    {CUnit::FIRESTATE_HOLDFIRE, CUnit::MOVESTATE_MANEUVER, 300.0f, false, "holding fire"},
	    {CUnit::FIRESTATE_RETURNFIRE, CUnit::MOVESTATE_MANEUVER, 300.0f, false, "returning fire, nobody shot"},
	    {CUnit::FIRESTATE_FIREATWILL, CUnit::MOVESTATE_MANEUVER, 300.0f, true, "in range"},
	    {CUnit::FIRESTATE_FIREATWILL, CUnit::MOVESTATE_MANEUVER, 550.0f, true, "within the range plus 200"},
	    {CUnit::FIRESTATE_FIREATWILL, CUnit::MOVESTATE_MANEUVER, 650.0f, false, "beyond the range plus 200"},
	    {CUnit::FIRESTATE_FIREATWILL, CUnit::MOVESTATE_HOLDPOS, 550.0f, false, "holding: the range alone"},
	    {CUnit::FIRESTATE_FIREATWILL, CUnit::MOVESTATE_ROAM, 1150.0f, true, "roaming: the range plus 800"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		Restart(1);
		CUnit* rover = IdleRover(c.fireState, c.moveState);
		const CUnit* enemy = SpawnSeen("target", 200.0f + c.enemyDistance, 300.0f, 1);
		AI(rover)->SlowUpdate();
		// Fatal on purpose: the lines below take the front order by reference, which needs a queue
		// with the attack in it.
		ASSERT_EQ(FrontIs(rover, CMD_ATTACK), c.attacks);
		if (!c.attacks)
			continue;
		const Command& attack = rover->commandAI->commandQue.front();
		EXPECT_EQ(attack.GetParam(0), float(enemy->id));
		EXPECT_EQ(attack.GetOpts(), INTERNAL_ORDER);
		EXPECT_EQ(attack.GetTimeOut(), 100 + 150) << "a generated attack times out 150 frames later";
		EXPECT_TRUE(AI(rover)->tempOrder);
		// The place where the attack began is stored, and the leash of the move state is later
		// measured from it.
		EXPECT_EQ(AI(rover)->commandPos1, rover->pos);
	}
}

TEST_F(MobileCAIGuardTest, TheIdleScanRunsAtMostOnceInTenFramesAndAttacksWhatShotAtIt)
{
	CUnit* rover = IdleRover(CUnit::FIRESTATE_FIREATWILL);
	CMobileCAI* ai = AI(rover);
	ai->SlowUpdate();
	ASSERT_TRUE(ai->commandQue.empty()) << "nobody around";
	EXPECT_EQ(ai->lastIdleCheck, 100);

	CUnit* enemy = SpawnSeen("target", 500.0f, 300.0f, 1);
	// 109 - 100 = 9 is one frame short, so the enemy is passed over, yet the step moves the mark
	// to 109. The next search is therefore due at 119 and not at 110.
	gs->frameNum = 109;
	ai->SlowUpdate();
	EXPECT_TRUE(ai->commandQue.empty()) << "nine frames after the last idle step";
	EXPECT_EQ(ai->lastIdleCheck, 109) << "every idle step counts";
	gs->frameNum = 119;
	ai->SlowUpdate();
	EXPECT_TRUE(FrontIs(rover, CMD_ATTACK)) << "ten frames after";

	// returning fire: only what the unit already targets, when within the search radius
	Restart(1);
	rover = IdleRover(CUnit::FIRESTATE_RETURNFIRE);
	enemy = SpawnSeen("target", 500.0f, 300.0f, 1);
	// Having a current target makes the difference: the same fire state with an enemy at the same
	// distance but no target gave no attack in the table test above.
	rover->AttackUnit(enemy, false, false);
	ASSERT_EQ(rover->curTarget.unit, enemy);
	AI(rover)->SlowUpdate();
	EXPECT_TRUE(FrontIs(rover, CMD_ATTACK));
}

TEST_F(MobileCAIGuardTest, AScriptedSearchRadiusIsTakenUnlessItIsNoDistance)
{
	// Declared outside the loop, so one client stays registered while Restart replaces the world
	// for each case.
	CRadiusSetter setter;
	const float nan = std::nanf("");
	const float inf = std::numeric_limits<float>::infinity();
	struct Case {
		float radius;
		bool attacks;
		const char* why;
	} const cases[] = {
	    {700.0f, true, "a wider radius reaches the enemy at 650"},
	    {100.0f, false, "a narrower one does not"},
	    {nan, false, "NaN keeps the default 600"},
	    {inf, false, "infinity keeps the default"},
	    {-5.0f, false, "a negative radius keeps the default"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		Restart(1);
		CUnit* rover = IdleRover(CUnit::FIRESTATE_FIREATWILL);
		// The enemy is 850 - 200 = 650 away, just outside the default of 600. An attack thus
		// proves that the wider radius was taken, while the rejected values leave the queue empty.
		SpawnSeen("target", 850.0f, 300.0f, 1);
		setter.radius = c.radius;
		AI(rover)->SlowUpdate();
		EXPECT_FLOAT_EQ(setter.seenRadius, 600.0f) << "the range plus 200";
		EXPECT_EQ(FrontIs(rover, CMD_ATTACK), c.attacks);
	}
}

TEST_F(MobileCAIGuardTest, AUnitAskedToStepAsideMovesOutOfTheCircleFirstAlongPlusX)
{
	// Holding fire rules out attacks of its own, so any order in the queue comes from the request.
	CUnit* rover = IdleRover(CUnit::FIRESTATE_HOLDFIRE);
	CMobileCAI* ai = AI(rover);
	const float3 centre = rover->pos;
	// BuggerOff merely notes the request; the move order is made by the slow update that follows.
	ai->BuggerOff(centre, 30.0f);
	ai->SlowUpdate();
	ASSERT_TRUE(FrontIs(rover, CMD_MOVE));
	const Command& move = ai->commandQue.front();
	EXPECT_EQ(move.GetOpts(), INTERNAL_ORDER);
	EXPECT_EQ(move.GetTimeOut(), 100 + 200);
	// On the centre there is no direction away from it, so +x is used. The unit's own radius is
	// added to that of the circle, so that its whole body and not just its middle gets clear.
	EXPECT_FLOAT_EQ(move.GetParam(0), centre.x + rover->radius + 30.0f) << "standing on the centre: along +x";
	EXPECT_FLOAT_EQ(move.GetParam(2), centre.z);
	EXPECT_EQ(ai->buggerOffAttempts, 1);

	// a request at another position starts counting again; a withdrawn request moves nobody
	ai->commandQue.clear();
	ai->BuggerOff(centre + float3(5.0f, 0.0f, 0.0f), 30.0f);
	EXPECT_EQ(ai->buggerOffAttempts, 0);
	ai->BuggerOff(centre, -1.0f);
	// Fifteen frames after the last idle step the ten-frame limit is past, so only the withdrawn
	// request can explain that nothing happens.
	gs->frameNum = 115;
	ai->SlowUpdate();
	EXPECT_TRUE(ai->commandQue.empty()) << "BuggerOff(-1) withdrew the request";

	// an old request is ignored too
	ai->BuggerOff(centre, 30.0f);
	// The request was renewed at frame 115 and is looked at 200 frames later, by which time it has
	// lapsed.
	gs->frameNum = 115 + 200;
	ai->SlowUpdate();
	EXPECT_TRUE(ai->commandQue.empty());
}

TEST_F(MobileCAIGuardTest, AGuardStopsBesideAStoppedUnitOnItsOwnSide)
{
	// This guard keeps its real move type, because the test is about where it arrives and that it
	// stops there.
	CUnit* guard = SpawnSeen("runner", 100.0f, 300.0f, 0);
	const CUnit* guarded = SpawnSeen("target", 600.0f, 400.0f, 0);
	ASSERT_TRUE(guard && guarded);
	CMobileCAI* ai = AI(guard);
	ai->GiveCommand(Command(CMD_GUARD, 0, static_cast<float>(guarded->id)));
	float3 side = float3(guarded->pos) - guard->pos;
	side.y = 0.0f;
	side.SafeNormalize();
	// The expected place lies on the line from the guard's start to the guarded unit, short of it
	// by both radii plus 100. Height is left out of the direction, and the tolerance of 50 allows
	// for the way actually driven.
	const float3 point = guarded->pos - side * (guard->radius + guarded->radius + 100.0f);

	ASSERT_TRUE(StepUntil([&] { return Dist2D(guard->pos, point) < 50.0f; }, 1500));
	// the slow update that finds it there stops it
	for (int i = 0; i < 60; ++i)
		Step();
	EXPECT_LT(Dist2D(guard->pos, point), 50.0f);
	EXPECT_NE(guard->moveType->GetProgressState(), AMoveType::Active) << "it stopped";
	// Arriving does not complete a guard order, so it stays in the queue ready to follow or
	// defend.
	EXPECT_EQ(QueueIDs(ai), (std::vector<int>{CMD_GUARD})) << "and keeps guarding";
}

TEST_F(MobileCAIGuardTest, AGuardAttacksWhatHitTheGuardedUnitAndEndsWhenTheUnitIsGone)
{
	CUnit* guard = SpawnSeen("rover", 100.0f, 300.0f, 0);
	CUnit* guarded = SpawnSeen("target", 300.0f, 300.0f, 0);
	CUnit* attacker = SpawnSeen("target", 500.0f, 300.0f, 1);
	RecordMoves(guard);
	// guarding answers attackers whatever the fire state; holding fire keeps it from idle attacks
	guard->fireState = CUnit::FIRESTATE_HOLDFIRE;
	CMobileCAI* ai = AI(guard);
	gs->frameNum = 100;
	ai->commandQue.push_back(Command(CMD_GUARD, 0, static_cast<float>(guarded->id)));
	// The guard looks at both who hit the unit and when. An age of 39 frames is the last that
	// counts, as the same hit at 40 is ignored further down.
	guarded->SetLastAttacker(attacker);
	guarded->lastAttackFrame = 100 - 39;
	ai->SlowUpdate();
	// The attack goes in front and the guard order stays behind it, so guarding resumes when the
	// attack ends.
	ASSERT_EQ(QueueIDs(ai), (std::vector<int>{CMD_ATTACK, CMD_GUARD}));
	EXPECT_EQ(ai->commandQue.front().GetParam(0), float(attacker->id));

	// Removes the generated attack to bring the guard order back to the front; otherwise the next
	// update would go on with the attack.
	ai->commandQue.pop_front();
	guarded->lastAttackFrame = 100 - 40;
	ai->SlowUpdate();
	EXPECT_EQ(QueueIDs(ai), (std::vector<int>{CMD_GUARD})) << "an attack 40 frames ago is too old";

	// The id is changed in the queued order while the guarded unit still lives, so the guard ends
	// because of the id alone and without a lookup outside the unit table.
	ai->commandQue.front().SetParam(0, -1.0f);
	ai->SlowUpdate();
	EXPECT_TRUE(ai->commandQue.empty()) << "an id outside the unit range ends the guard";
}
