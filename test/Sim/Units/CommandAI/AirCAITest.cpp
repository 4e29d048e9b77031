// The aircraft command AI: which orders it takes and how it turns them, the
// repair level and idle mode, targets of its own choosing, fights along a line,
// area attacks, guards, attacks that end on crashing targets and the targets a
// non-fighter refuses.
#include "Sim/MoveTypes/AirMoveTypeTestUtil.h"
#include "Sim/Units/CommandAI/AirCAI.h"
#include "Records/Command.h"

#include <cmath>

namespace {
using State = AAirMoveType::AircraftState;

// The cast is unchecked, so the unit passed in must be one whose command AI is a CAirCAI.
CAirCAI* AirAI(const CUnit* u)
{
	return static_cast<CAirCAI*>(u->commandAI);
}
} // namespace

class CAirCAITest : public CAirWorldTest {};

TEST_F(CAirCAITest, MovesOutsideTheMapOrOfNoNumberAreDropped)
{
	CUnit* plane = SpawnFlying("fighter", 600.0f, 600.0f);
	CAirCAI* cai = AirAI(plane);
	// Two filters show here. The map bounds are tested only for orders with three parameters,
	// which is why x = -50 passes in the two-parameter row, while a value that is not finite drops
	// the order whatever the number of parameters.
	const struct {
		std::vector<float> params;
		bool queued;
		const char* why;
	} cases[] = {
	    {{-1.0f, 0.0f, 300.0f}, false, "x below 0"},
	    {{0.0f, 0.0f, 300.0f}, true, "x at 0"},
	    {{300.0f, 0.0f, float3::maxzpos + 100.0f}, false, "z past the map"},
	    {{-50.0f, 300.0f}, true, "two parameters are not tested"},
	    {{NAN, 0.0f, 300.0f}, false, "no number"},
	    {{300.0f, INFINITY}, false, "no number, even with two"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		// Emptied for every row, so a size of 0 or 1 tells whether this row's order was taken.
		cai->commandQue.clear();
		cai->GiveCommand(Command(CMD_MOVE, 0, c.params), true);
		EXPECT_EQ(cai->commandQue.size(), c.queued ? 1u : 0u);
	}
}

TEST_F(CAirCAITest, AnAreaAttackWithoutRadiusBecomesAGroundAttack)
{
	CAirCAI* cai = AirAI(SpawnFlying("fighter", 600.0f, 600.0f));
	cai->GiveCommand(Command(CMD_AREA_ATTACK, 0, float3(700.0f, GroundHeight, 700.0f)), true);
	ASSERT_EQ(cai->commandQue.size(), 1u);
	EXPECT_EQ(cai->commandQue.front().GetID(), CMD_ATTACK);
	EXPECT_EQ(cai->commandQue.front().GetNumParams(), 3u);
	// The fourth parameter is the radius, so this order keeps its ID. It is given without the
	// shift option and replaces the ground attack, which is why it is found at the front.
	cai->GiveCommand(Command(CMD_AREA_ATTACK, 0, std::vector<float>{700.0f, GroundHeight, 700.0f, 100.0f}), true);
	EXPECT_EQ(cai->commandQue.front().GetID(), CMD_AREA_ATTACK);
}

TEST_F(CAirCAITest, RepairLevelAndIdleModeStayOutOfTheQueue)
{
	CUnit* plane = SpawnFlying("fighter", 600.0f, 600.0f);
	CAirCAI* cai = AirAI(plane);
	// Gives the first parameter of the menu entry, which holds the chosen mode, or "missing" when
	// the menu has no such command.
	const auto menuMode = [cai](int id) {
		for (const SCommandDescription* cd : cai->GetPossibleCommands()) {
			if (cd->id == id)
				return cd->params.at(0);
		}
		return std::string("missing");
	};
	cai->GiveCommand(Command(CMD_AUTOREPAIRLEVEL, 0, 2.0f), true);
	EXPECT_EQ(cai->repairBelowHealth, 0.5f);
	// The menu entry and the level are set apart from each other: an unknown level leaves
	// repairBelowHealth at its last value, while the menu takes the number as given.
	cai->GiveCommand(Command(CMD_AUTOREPAIRLEVEL, 0, 7.0f), true);
	EXPECT_EQ(cai->repairBelowHealth, 0.5f) << "no such level";
	EXPECT_EQ(menuMode(CMD_AUTOREPAIRLEVEL), "7") << "the menu shows it all the same";
	cai->GiveCommand(Command(CMD_IDLEMODE, 0, 0.0f), true);
	EXPECT_FALSE(Air(plane)->autoLand);
	EXPECT_EQ(Air(plane)->aircraftState, State::Flying) << "the mode alone neither lands nor starts";
	EXPECT_TRUE(cai->commandQue.empty());
}

TEST_F(CAirCAITest, AnIdleFighterSearchesAircraftAroundWhereItWillBe)
{
	// The search radius is 1000 per move state step, around the position 10 frames ahead.
	const struct {
		// With a move state of 1 the radius is 1000 and an enemy at 1100 is missed; with 2 it is
		// 2000 and the same enemy is found. The last two rows put the enemy well within reach, so
		// only the fire state or the move state can stop the search.
		int fireState, moveState;
		float enemyAhead; // distance of the enemy aircraft from the point 10 frames ahead
		bool attacks;
	} cases[] = {
	    {2, 1, 1100.0f, false},
	    {2, 2, 1100.0f, true},
	    {1, 2, 100.0f, false}, // return fire: no search at all
	    {2, 0, 100.0f, false}, // holding position
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(testing::Message() << c.fireState << " " << c.moveState << " " << c.enemyAhead);
		Restart(1);
		CUnit* plane = SpawnFlying("interceptor", 100.0f, 100.0f); // its gun reaches 2500
		plane->SetVelocityAndSpeed(float3(0.0f, 0.0f, 5.0f));
		plane->fireState = c.fireState;
		plane->moveState = c.moveState;
		// At 5 units per frame along z, 10 frames ahead is 50 units on.
		const float3 ahead = plane->pos + float3(0.0f, 0.0f, 50.0f);
		CUnit* enemy = SpawnSeen("glider", 100.0f, 500.0f, 1);
		// The factors 0.8 and 0.6 make a vector of length 1, so the enemy lies exactly enemyAhead
		// from the predicted point.
		enemy->Move(ahead + float3(c.enemyAhead * 0.8f, 0.0f, c.enemyAhead * 0.6f), false);
		quadField.MovedUnit(enemy);
		CAirCAI* cai = AirAI(plane);
		Step(); // the weapons take their place on the aircraft
		cai->commandQue.clear();
		// The step has let both aircraft fly, so the plane's place and speed and the enemy's place
		// are set again. The quad field is told of both moves before the search, or it would still
		// hold them where the step left them.
		plane->Move(float3(100.0f, plane->pos.y, 100.0f), false);
		plane->SetVelocityAndSpeed(float3(0.0f, 0.0f, 5.0f));
		enemy->Move(ahead + float3(c.enemyAhead * 0.8f, 0.0f, c.enemyAhead * 0.6f), false);
		quadField.MovedUnit(plane);
		quadField.MovedUnit(enemy);
		EXPECT_EQ(cai->AirAutoGenerateTarget(Air(plane)), c.attacks);
		if (c.attacks) {
			ASSERT_EQ(cai->commandQue.size(), 1u);
			EXPECT_EQ(cai->commandQue.front().GetParam(0), float(enemy->id));
			// The option marks the attack as the AI's own choice rather than an order of the
			// player.
			EXPECT_NE(cai->commandQue.front().GetOpts() & INTERNAL_ORDER, 0);
		}
	}
}

TEST_F(CAirCAITest, AManoeuvringFightDropsAnAttackFarFromItsLine)
{
	CUnit* plane = SpawnFlying("fighter", 100.0f, 100.0f);
	CUnit* enemy = SpawnSeen("target", 900.0f, 900.0f, 1);
	CAirCAI* cai = AirAI(plane);
	plane->moveState = 1;
	// The line runs along z at x = 100 and the enemy stands at (900, 900), level with its end, so
	// the distance is 900 - 100 = 800.
	cai->commandPos1 = float3(100.0f, 0.0f, 100.0f);
	cai->commandPos2 = float3(100.0f, 0.0f, 900.0f);
	Command attack(CMD_ATTACK, 0, float(enemy->id));
	cai->commandQue.push_back(attack);
	// Sets by hand the state of an attack that a fight order has already begun: a temporary order
	// at the front of the queue, its target and the running command. ExecuteAttack then goes on
	// with the attack instead of starting one.
	cai->tempOrder = true;
	cai->SetOrderTarget(enemy);
	cai->inCommand = CMD_ATTACK;
	cai->ExecuteAttack(cai->commandQue.front());
	EXPECT_EQ(cai->commandQue.size(), 1u) << "800 from the fight line: the attack goes on";

	// The leash is 1500; the map is smaller, so the line moves instead of the target.
	cai->commandPos1 = float3(-700.0f, 0.0f, 100.0f);
	// With the line at x = -700 the enemy is 900 + 700 = 1600 away, just past the leash.
	cai->commandPos2 = float3(-700.0f, 0.0f, 900.0f);
	cai->ExecuteAttack(cai->commandQue.front());
	EXPECT_TRUE(cai->commandQue.empty()) << "beyond 1500 from the line it is dropped";
}

TEST_F(CAirCAITest, AnAreaAttackWithoutEnemiesPicksGroundPointsByThreeDraws)
{
	CUnit* plane = SpawnFlying("fighter", 600.0f, 600.0f);
	CAirCAI* cai = AirAI(plane);
	const float3 centre(500.0f, GroundHeight, 500.0f);
	const float radius = 120.0f;
	Command area(CMD_AREA_ATTACK, 0, std::vector<float>{centre.x, centre.y, centre.z, radius});

	// Copied before the call, so the test can draw the same numbers that the AI is about to draw.
	CGlobalSyncedRNG copy = gsRNG;
	float3 expected;
	// Points are drawn in the cube from -1 to 1 and drawn again until one falls within the unit
	// sphere. The height takes a draw as well and counts in that test, although the ground height
	// replaces it afterwards, so leaving it out would shift every later number.
	do {
		expected.x = 2.0f * copy.NextFloat() - 1.0f;
		expected.y = 2.0f * copy.NextFloat() - 1.0f;
		expected.z = 2.0f * copy.NextFloat() - 1.0f;
	} while (expected.SqLength() > 1.0f);
	expected = centre + expected * radius;
	expected.y = CGround::GetHeightAboveWater(expected.x, expected.z);

	ASSERT_TRUE(cai->SelectNewAreaAttackTargetOrPos(area));
	EXPECT_EQ(plane->curTarget.type, GroundTarget);
	EXPECT_EQ(plane->curTarget.groundPos, expected);
	// The next numbers agree only if both generators have made equally many draws. An extra draw
	// in the AI would change the synced sequence for everything that follows.
	EXPECT_EQ(gsRNG.NextInt(), copy.NextInt()) << "no other draw happened";
	// Any order other than an area attack is refused here, even one with a position.
	EXPECT_FALSE(cai->SelectNewAreaAttackTargetOrPos(Command(CMD_ATTACK, 0, centre)));
}

TEST_F(CAirCAITest, AGuardFollowsAFreshlyHitGuardeeAndHuntsAnOldAttacker)
{
	const struct {
		int hitFramesAgo;
		int pushed;
	} cases[] = {{20, CMD_MOVE}, {100, CMD_ATTACK}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.hitFramesAgo);
		Restart(1);
		CUnit* plane = SpawnFlying("bomber", 300.0f, 300.0f);
		CUnit* guardee = SpawnSeen("rover", 500.0f, 500.0f, 0);
		CUnit* attacker = SpawnSeen("target", 700.0f, 500.0f, 1);
		// Far enough from 0 for both rows: the hits fall on frames 180 and 100.
		gs->frameNum = 200;
		guardee->lastAttackFrame = gs->frameNum - c.hitFramesAgo;
		guardee->lastAttacker = attacker;
		CAirCAI* cai = AirAI(plane);
		cai->commandQue.push_back(Command(CMD_GUARD, 0, float(guardee->id)));
		cai->ExecuteGuard(cai->commandQue.front());
		ASSERT_GE(cai->commandQue.size(), 2u);
		EXPECT_EQ(cai->commandQue.front().GetID(), c.pushed);
		EXPECT_NE(cai->commandQue.front().GetOpts() & INTERNAL_ORDER, 0);
		if (c.pushed == CMD_MOVE) {
			// The move is given 60 frames, so here it runs out at frame 260 and the guard order
			// behind it can be looked at anew.
			EXPECT_EQ(cai->commandQue.front().GetTimeOut(), gs->frameNum + 60);
		}
		// The pointer was written directly into the unit, so it is taken out again before the next
		// row restarts the world.
		guardee->lastAttacker = nullptr;
	}
}

TEST_F(CAirCAITest, CrashingTargetsEndAttacksAndNonFightersRefuseFlyers)
{
	CUnit* fighter = SpawnFlying("fighter", 300.0f, 300.0f);
	CUnit* bomber = SpawnFlying("bomber", 400.0f, 300.0f);
	CUnit* enemy = SpawnFlying("glider", 600.0f, 600.0f, 1);
	CUnit* tank = SpawnSeen("target", 700.0f, 700.0f, 1);
	// Both ally teams see both targets in sight and on radar, so a refusal below comes from the
	// kind or state of the target and not from visibility.
	for (CUnit* u : {enemy, tank}) {
		for (int a = 0; a < 2; ++a)
			u->StoreLosStatus(a, CUnit::LOS_ALL_MASK_BITS | CUnit::LOS_INLOS | CUnit::LOS_INRADAR);
	}
	EXPECT_TRUE(AirAI(fighter)->IsValidTarget(enemy, nullptr));
	EXPECT_FALSE(AirAI(bomber)->IsValidTarget(enemy, nullptr)) << "a non-fighter refuses flying targets";
	EXPECT_TRUE(AirAI(bomber)->IsValidTarget(tank, nullptr));

	CAirCAI* cai = AirAI(fighter);
	cai->GiveCommand(Command(CMD_ATTACK, 0, float(enemy->id)), true);
	cai->SlowUpdate();
	ASSERT_EQ(cai->inCommand, CMD_ATTACK);
	// A second update with the enemy still flying shows that the attack lasts, so its end further
	// down is due to the crash alone.
	cai->SlowUpdate();
	EXPECT_EQ(cai->commandQue.size(), 1u);
	Air(enemy)->SetState(State::Crashing);
	EXPECT_FALSE(cai->IsValidTarget(enemy, nullptr));
	cai->SlowUpdate();
	EXPECT_TRUE(cai->commandQue.empty()) << "a crashing target ends the attack";
}
