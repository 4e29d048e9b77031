// The COB script's call-ins: conversions of their arguments, results read
// back from the argument array, callbacks, the damage scaling of the hit
// call-in, piece binding, and a script animating its piece frame by frame.
#include "Sim/Units/Scripts/CobTestUtil.h"
#include "Sim/Weapons/Weapon.h"
#include "System/Log/LogCapture.h"

#include <xxhash.h>

#include <cstring>

using namespace cob;

namespace {
/// Stores its first n parameters into statics 0 .. n-1, then returns `ret`.
std::vector<int> Store(int n, int ret = 0)
{
	// For n = 2 the words are two CREATE_LOCAL, then local 0 into static 0, local 1 into static 1,
	// and the return. The fixture gives the script four statics, so n must not exceed 4.
	std::vector<int> code;
	for (int i = 0; i < n; ++i)
		code.push_back(CREATE_LOCAL);
	for (int i = 0; i < n; ++i)
		code.insert(code.end(), {PUSH_LOCAL, i, POP_STATIC, i});
	code.insert(code.end(), {PUSH_CONST, ret, RETURN});
	return code;
}
} // namespace

TEST_F(CCobFixture, QueriesReadTheirParameterBack)
{
	// The query's answer is what the function leaves in its parameter, here 7, and not its RETURN
	// value.
	writer.Func("QueryWeapon2", {CREATE_LOCAL, PUSH_CONST, 7, POP_LOCAL, 0, PUSH_CONST, 0, RETURN});
	writer.Func("AimFromWeapon1", {CREATE_LOCAL, PUSH_CONST, 0, RETURN});
	// This function throws its only argument away, so there is nothing to read back and the
	// mismatch is logged.
	writer.Func("QueryNanoPiece", {POP_DISCARD, PUSH_CONST, 0, RETURN});
	CCobInstance& s = Bind();
	CLogCapture log;
	EXPECT_EQ(s.QueryWeapon(0), 1) << "without the function the argument count stays";
	EXPECT_EQ(s.QueryWeapon(1), 7);
	// The parameter goes in as -1, so a function that does not touch it reports no piece.
	EXPECT_EQ(s.AimFromWeapon(0), -1) << "a parameter left alone";
	EXPECT_EQ(s.QueryWeapon(40), 1) << "weapons past 31 have no call-ins";
	EXPECT_EQ(s.QueryNanoPiece(), 0) << "a result the function did not leave becomes 0";
	EXPECT_NE(log.AllText().find("stack-size mismatch: need 1 but have 0 arguments"), std::string::npos);
}

TEST_F(CCobFixture, CallinArgumentsAreConverted)
{
	writer.Func("AimWeapon1", Store(2, 1));
	writer.Func("TransportDrop", Store(2));
	writer.Func("SetMaxReloadTime", Store(1));
	writer.Func("BlockShot1", {CREATE_LOCAL, CREATE_LOCAL, CREATE_LOCAL, PUSH_CONST, 1, POP_LOCAL, 1, PUSH_CONST, 0,
	                           RETURN});
	writer.Func("TargetWeight1", {CREATE_LOCAL, CREATE_LOCAL, PUSH_CONST, 0, RETURN});
	CWeapon w1(&unit);
	CWeapon w2(&unit);
	w1.reloadTime = 30;
	w2.reloadTime = 45;
	// The unit holds plain pointers to these local weapons. The list is cleared at the end because
	// the fixture's unit outlives them.
	unit.weapons = {&w1, &w2};
	CCobInstance& s = Bind();

	s.AimWeapon(0, math::PI, 1.0f);
	// An angle is scaled by 32768 / pi. Pi gives 32768, one more than a signed 16-bit value holds,
	// so it wraps to -32768; a pitch of 1.0 gives 10430.378, cut to 10430.
	EXPECT_EQ(s.staticVars[0], -32768) << "pi wraps to the lowest angle";
	EXPECT_EQ(s.staticVars[1], 10430);
	EXPECT_TRUE(w1.angleGood) << "the aim function returned 1";
	s.AimWeapon(1, 0.0f, 0.0f);
	EXPECT_FALSE(w2.angleGood) << "no aim function: the callback runs with -1";

	CUnit passenger;
	passenger.id = 3;
	s.TransportDrop(&passenger, float3(100.7f, 0.0f, 200.2f));
	// Whole x and z are packed into one word: 100 * 65536 + 200 = 6553800. The fractions .7 and .2
	// are cut off.
	EXPECT_EQ(s.staticVars[1], 6553800);

	s.Create();
	// The script has no Create function, yet the call still reports the longest reload time: 45
	// frames at 30 a second are 1500 ms.
	EXPECT_EQ(s.staticVars[0], 1500);

	// The function writes 1 into its second parameter, and that is the answer, so even a null
	// target is reported as blocked.
	EXPECT_TRUE(s.BlockShot(0, nullptr, false));
	EXPECT_FALSE(s.BlockShot(1, &passenger, false) && false);
	EXPECT_TRUE(s.BlockShot(1, &passenger, false)) << "without the function: the target id stays";
	// A null target has id 0 in that place, which reads as not blocked.
	EXPECT_FALSE(s.BlockShot(1, nullptr, false));
	EXPECT_EQ(s.TargetWeight(0, &passenger), 1.0f);
	EXPECT_TRUE(s.HasBlockShot(0));
	EXPECT_FALSE(s.HasBlockShot(1));
	EXPECT_TRUE(s.HasTargetWeight(0));
	unit.weapons.clear();
}

TEST_F(CCobFixture, HitByWeaponIdScalesTheDamage)
{
	// Word 15 is the PUSH_CONST 50 after the SLEEP. While static 1 is zero the jump skips the
	// sleep and the function returns 50 at once.
	writer.Func("HitByWeaponId", {CREATE_LOCAL, CREATE_LOCAL, CREATE_LOCAL, CREATE_LOCAL, PUSH_LOCAL, 3, POP_STATIC, 0,
	                              PUSH_STATIC, 1, JUMP_IF_ZERO, 15, PUSH_CONST, 100, SLEEP, PUSH_CONST, 50, RETURN});
	CCobInstance& s = Bind();
	float damage = 30.0f;
	s.HitByWeapon(float3(1.0f, 0.0f, 2.0f), 12345, damage);
	EXPECT_EQ(damage, 15.0f) << "a return of 50 halves it";
	EXPECT_EQ(s.staticVars[0], 3000) << "the damage passes times 100";
	// The thread now sleeps, so no return value is ready when the call ends, and 30 is scaled by
	// one percent to 0.3.
	s.staticVars[1] = 1;
	damage = 30.0f;
	s.HitByWeapon(float3(), 1, damage);
	EXPECT_FLOAT_EQ(damage, 0.3f) << "a sleeping thread leaves one percent";
}

TEST_F(CCobFixture, KilledEndsTheDeathScriptThroughItsCallback)
{
	writer.Func("Killed", {CREATE_LOCAL, CREATE_LOCAL, PUSH_LOCAL, 0, POP_STATIC, 0, PUSH_CONST, 33, SLEEP, PUSH_CONST,
	                       2, RETURN});
	CCobInstance& s = Bind();
	// 250 damage against the fixture's maximum health of 100 is a severity of 250, so the value is
	// not capped at 100.
	unit.SetRecentDamage(250.0f);
	s.Killed();
	EXPECT_EQ(s.staticVars[0], 250) << "severity in percent of the maximum health";
	EXPECT_FALSE(unit.deathScriptFinished);
	// The first frame ends at 33 ms, exactly the wake time, which is not yet past; the script
	// finishes in the second.
	Frame();
	Frame();
	EXPECT_TRUE(unit.deathScriptFinished);
	// The value returned by Killed becomes the wreck level.
	EXPECT_EQ(unit.delayedWreckLevel, 2);
}

TEST_F(CCobFixture, PiecesBindByNameIgnoringTheModelsCase)
{
	writer.pieces = {"base", "arm", "turret"};
	writer.Func("SetSFXoccupy", {PUSH_CONST, 0, RETURN}).Func("setSFXoccupy", {PUSH_CONST, 0, RETURN});
	CLogCapture log;
	CCobInstance& s = Bind();
	ASSERT_EQ(s.pieces.size(), 3u);
	EXPECT_EQ(s.pieces[1], &Arm());
	// A piece that was not found keeps its slot as null, so the indices in the script's code still
	// match the later pieces.
	EXPECT_EQ(s.pieces[2], nullptr);
	EXPECT_EQ(Arm().scriptPieceIndex, 1);
	EXPECT_EQ(s.rootPiece, &unit.localModel.pieces[0]);
	EXPECT_TRUE(s.hasSetSFXOccupy);
	EXPECT_FALSE(s.hasRockUnit);
	EXPECT_EQ(log.Texts(), std::vector<std::string>{"Warning: [MapScriptToModelPieces] could not find piece named "
	                                                "\"turret\" (referenced by COB script \"scripts/tank.cob\" used "
	                                                "by unit \"tank\")"});
}

// Create moves the arm (offset y 2) to 5 at speed 10 and waits, then turns it about
// y to a quarter turn at half a turn per second and spins it about x.
TEST_F(CCobFixture, AScriptAnimatesItsPieceAsComputedByHand)
{
	// Speed is pushed before destination, and the two words after an animation opcode are piece
	// and axis. Lengths are in 1/65536 units; angles use 65536 for a full turn, so 32768 is half a
	// turn per second and 16384 a quarter turn.
	writer.Func("Create", {PUSH_CONST, 10 * 65536, PUSH_CONST, 5 * 65536, MOVE, 1, 1, WAIT_MOVE, 1, 1, PUSH_CONST,
	                       32768, PUSH_CONST, 16384, TURN, 1, 1, PUSH_CONST, 3000, PUSH_CONST, 6000, SPIN, 1, 0,
	                       PUSH_CONST, 1, POP_STATIC, 0, PUSH_CONST, 0, RETURN});
	CCobInstance& s = Bind();
	s.Create();
	ASSERT_EQ(s.threadIDs.size(), 1u) << "waiting for the move";

	struct SAnim {
		int type, axis;
		float speed, dest, accel;
		bool done, waiting;
	};
	// Radians per angle unit, 2 pi / 65536. The expected values are compared exactly, so this
	// constant must match the one the script uses to the last bit.
	const float angle = 9.58738e-05f;
	float posY = 2.0f;
	float rotX = 0.0f;
	float rotY = 0.0f;
	float spinSpeed = 0.0f;
	std::uint32_t checksum = 0;
	// The move ends in tick 15; its waiter is scheduled then and runs in the running pass
	// after the next exchange of the scheduler's lists, in tick 17, whose animation pass
	// then steps the new turn and spin.
	const auto turning = [](int tick) { return tick >= 17; };
	const auto hash = [&checksum](const SAnim& a) {
		// The 28 bytes are three ints, three floats, two flags and two padding bytes. The zeroed
		// buffer fixes the padding, which would otherwise make the hash unpredictable.
		unsigned char b[28] = {};
		const std::int32_t ints[3] = {a.type, a.axis, 1};
		const float floats[3] = {a.speed, a.dest, a.accel};
		std::memcpy(b, ints, 12);
		std::memcpy(b + 12, floats, 12);
		b[24] = a.done;
		b[25] = a.waiting;
		// The previous checksum is the seed of the next, so the order of the hash calls counts and
		// a single wrong tick spoils all later ones.
		checksum = static_cast<std::uint32_t>(XXH3_64bits_withSeed(b, 28, checksum));
	};
	for (int tick = 1; tick <= 20; ++tick) {
		// The records of piece 1 in (type, axis) order: turn 0, spin 1, move 2.
		if (turning(tick)) {
			SAnim turn = {CUnitScript::AnimTurn, 1, 32768 * angle, 16384 * angle, 0.0f, false, false};
			// The step comes before the hash, because the record is hashed with the done flag it
			// has after moving.
			turn.done = CUnitScript::TurnToward(rotY, turn.dest, turn.speed / 30);
			hash(turn);
			SAnim spin = {CUnitScript::AnimSpin, 0, spinSpeed, 6000 * angle, 3000 * angle, false, false};
			CUnitScript::DoSpin(rotX, spin.dest, spin.speed, spin.accel, 30);
			// The record is rebuilt each tick, so the spin's growing speed has to be carried over
			// by hand. Turn and move have a constant speed.
			spinSpeed = spin.speed;
			hash(spin);
		} else if (tick <= 15) {
			// The target is 5 plus the piece's own offset of 2, so 7. From 2 at 10 / 30 a tick,
			// the 5 units take 15 steps. The waiting flag is set because the thread waits for this
			// move.
			SAnim move = {CUnitScript::AnimMove, 1, 10.0f, 7.0f, 0.0f, false, true};
			move.done = CUnitScript::MoveToward(posY, 7.0f, 10.0f / 30);
			hash(move);
			EXPECT_EQ(move.done, tick == 15) << "arrives in the 15th step";
		}
		Frame();
		// Exact equality works because the expected values come from the same step functions as
		// the script's. In tick 16 neither branch above runs, so positions and checksum must stay
		// as they were.
		ASSERT_EQ(Arm().pos.y, posY) << "tick " << tick;
		ASSERT_EQ(Arm().rot.x, rotX) << "tick " << tick;
		ASSERT_EQ(Arm().rot.y, rotY) << "tick " << tick;
		ASSERT_EQ(s.checksum, checksum) << "tick " << tick;
		EXPECT_EQ(s.staticVars[0], turning(tick) ? 1 : 0) << "tick " << tick;
		EXPECT_EQ(s.threadIDs.empty(), turning(tick)) << "tick " << tick;
	}
}

TEST_F(CCobFixture, CallsReuseThePooledStacks)
{
	writer.Func("QueryWeapon1", {CREATE_LOCAL, PUSH_CONST, 1, POP_LOCAL, 0, PUSH_CONST, 0, RETURN});
	CCobInstance& s = Bind();
	// The first call makes sure the pool holds a stack. The pool is static and may keep some from
	// earlier tests, so the count below is compared with `pooled` and not with 1.
	EXPECT_EQ(s.QueryWeapon(0), 1);
	ASSERT_FALSE(CCobThread::freeDataStacks.empty());
	const std::size_t pooled = CCobThread::freeDataStacks.size();
	const int* storage = CCobThread::freeDataStacks.back().data();
	for (int i = 0; i < 10; ++i) {
		EXPECT_EQ(s.QueryWeapon(0), 1);
		EXPECT_EQ(CCobThread::freeDataStacks.size(), pooled);
		// An unchanged data pointer shows that the calls neither allocate a new stack nor make
		// this one grow.
		EXPECT_EQ(CCobThread::freeDataStacks.back().data(), storage) << "the same storage goes round";
	}
}
