// Piece animation: targets and steps of turns, moves, spins and scales, the
// waiters of finished animations, the animating list of the engine, the
// transform update and the animation checksum.
#include "Sim/Units/Scripts/PieceFixture.h"

#include <xxhash.h>

#include <cstring>

namespace {
using AI = CUnitScript::AnimInfo;

/// The checksum step computed independently: the record's 28 bytes, hashed with the old value.
std::uint32_t HandChecksum(const AI& ai, std::uint32_t old)
{
	// Three ints fill bytes 0 to 11, three floats bytes 12 to 23, and the two flags bytes 24 and
	// 25. Bytes 26 and 27 are hashed too, so the buffer must start zeroed.
	unsigned char b[28] = {};
	const std::int32_t ints[3] = {ai.animType, ai.axis, ai.piece};
	const float floats[3] = {ai.speed, ai.dest, ai.accel};
	std::memcpy(b, ints, 12);
	std::memcpy(b + 12, floats, 12);
	b[24] = ai.done;
	b[25] = ai.hasWaiting;
	// The old value is the seed, which chains the records: the same records in another order give
	// another checksum. Only the low 32 bits are kept.
	return static_cast<std::uint32_t>(XXH3_64bits_withSeed(b, 28, old));
}
} // namespace

TEST_F(CPieceFixture, TurnTargetsWrapIntoOneTurn)
{
	// One full turn is about 6.2831855, so 7.0 is stored as 7.0 - 6.2831855 = 0.7168145 and -1.0
	// as 6.2831855 - 1.0.
	const struct {
		float dest;
		float stored;
	} cases[] = {{7.0f, 0.7168145f}, {-1.0f, 5.2831855f}, {0.0f, 0.0f}, {3.0f, 3.0f}};
	for (const auto& c : cases) {
		script.Turn(1, 0, 1.0f, c.dest);
		// Each row turns the same piece and axis, so the count stays 1 only if a new turn takes
		// over the existing record.
		ASSERT_EQ(script.anims.size(), 1u);
		EXPECT_FLOAT_EQ(script.anims[0].dest, c.stored) << c.dest;
	}
}

TEST_F(CPieceFixture, ApproachFunctionsTakeTheShortWayAndStopAtTheTarget)
{
	// The short way from 0.1 to 6.2 leads down through 0 and is about 0.183 long. The first step
	// of 0.1 ends at 0; the second has only about 0.083 left, so it lands exactly on the target. A
	// step of 0.5 arrives at once.
	float a = 0.1f;
	EXPECT_FALSE(CUnitScript::TurnToward(a, 6.2f, 0.1f));
	EXPECT_FLOAT_EQ(a, 0.0f);
	EXPECT_TRUE(CUnitScript::TurnToward(a, 6.2f, 0.1f));
	EXPECT_EQ(a, 6.2f);
	a = 0.1f;
	EXPECT_TRUE(CUnitScript::TurnToward(a, 6.2f, 0.5f));

	float m = 2.0f;
	EXPECT_FALSE(CUnitScript::MoveToward(m, 1.0f, 0.25f));
	EXPECT_EQ(m, 1.75f);
	EXPECT_FALSE(CUnitScript::MoveToward(m, 1.0f, 0.0f));
	m = 1.0f;
	EXPECT_TRUE(CUnitScript::ScaleToward(m, 1.0f, 0.0f)) << "speed 0 finishes only at the target";
}

TEST_F(CPieceFixture, MoveArrivesWhenTheSinglePrecisionStepsSaySo)
{
	// The arguments are piece, axis, speed per second and target. The arm's offset of 2 makes the
	// target 5 + 2 = 7.
	script.Move(1, 1, 10.0f, 5.0f);
	ASSERT_EQ(script.anims.size(), 1u);
	EXPECT_EQ(script.anims[0].dest, 7.0f) << "the model offset is added";
	ASSERT_EQ(unitScriptEngine->animating.size(), 1u);

	// A second position is stepped beside the engine, from the arm's rest height and with the same
	// float arithmetic, so the comparison in each frame can be exact.
	float expected = 2.0f;
	const float step = 10.0f / 30;
	int arrival = 0;
	for (int frame = 1; frame <= 20 && arrival == 0; ++frame) {
		const bool done = CUnitScript::MoveToward(expected, 7.0f, step);
		Frame();
		ASSERT_EQ(Arm().pos.y, expected) << "frame " << frame;
		EXPECT_EQ(Arm().modelSpaceTra.t.y, expected) << "the transform follows at once";
		if (done)
			arrival = frame;
	}
	// A distance of 5 at 10 / 30 per frame is 15 steps on paper, but rounding in the summed steps
	// decides whether frame 15 really arrives. A value of 0 would mean that 20 frames were not
	// enough.
	EXPECT_EQ(arrival, 15);
	EXPECT_TRUE(script.anims.empty());
	EXPECT_TRUE(unitScriptEngine->animating.empty()) << "dropped in the frame it finished";
	EXPECT_TRUE(script.calls.empty()) << "nobody waited";
}

TEST_F(CPieceFixture, SpinRampsUpAndStopSpinRampsDown)
{
	// The last two arguments are the final speed and the acceleration. The record starts at speed
	// 0 and gains 0.1 in each frame.
	script.Spin(1, 0, 3.0f, 0.1f);
	ASSERT_EQ(script.anims.size(), 1u);
	EXPECT_EQ(script.anims[0].speed, 0.0f);
	Frame();
	EXPECT_FLOAT_EQ(script.anims[0].speed, 0.1f);
	Frame();
	EXPECT_FLOAT_EQ(script.anims[0].speed, 0.2f);

	// The deceleration of 0.2 uses up the current speed of 0.2 in one frame. The record then stays
	// for one more frame, which removes it and tells the waiter.
	script.StopSpin(1, 0, 0.2f);
	ASSERT_TRUE(script.NeedsWait(CUnitScript::AnimSpin, 1, 0));
	Frame();
	EXPECT_NEAR(script.anims[0].speed, 0.0f, 1e-6f);
	EXPECT_EQ(script.anims[0].dest, 0.0f);
	const float angle = Arm().rot.x;
	Frame();
	EXPECT_TRUE(script.anims.empty());
	EXPECT_EQ(Arm().rot.x, angle) << "the finishing step does not turn";
	ASSERT_EQ(CallNames(), std::vector<std::string>{"AnimFinished"});

	script.Spin(1, 0, 3.0f, 0.0f);
	EXPECT_EQ(script.anims[0].speed, 3.0f) << "no acceleration: full speed at once";
	// With no deceleration the spin is removed inside the call, without waiting for a frame.
	script.StopSpin(1, 0, 0.0f);
	EXPECT_TRUE(script.anims.empty());
	EXPECT_TRUE(unitScriptEngine->animating.empty());
}

TEST_F(CPieceFixture, TurnAndSpinOfOneAxisReplaceEachOther)
{
	// Turn and spin both drive the rotation of an axis, so the newer one removes the other. The
	// move on the same axis drives the position and stays, which keeps the count at 2.
	script.Turn(1, 2, 1.0f, 1.0f);
	script.Move(1, 2, 1.0f, 1.0f);
	script.Spin(1, 2, 1.0f, 0.0f);
	ASSERT_EQ(script.anims.size(), 2u);
	EXPECT_TRUE(script.FindAnim(CUnitScript::AnimTurn, 1, 2) == script.anims.end());
	script.Turn(1, 2, 1.0f, 1.0f);
	EXPECT_TRUE(script.FindAnim(CUnitScript::AnimSpin, 1, 2) == script.anims.end());
	EXPECT_EQ(script.anims.size(), 2u);
}

TEST_F(CPieceFixture, AWaiterSurvivesANewTargetAndHearsOnlyOfIt)
{
	// Speed 30 is one unit per frame: the first target would be reached in frame 1, the new one is
	// reached in frame 3.
	script.Move(1, 0, 30.0f, 1.0f);
	// NeedsWait is more than a query: if the animation runs, it also sets the record's hasWaiting
	// flag. Without that flag the finish would bring no AnimFinished call.
	ASSERT_TRUE(script.NeedsWait(CUnitScript::AnimMove, 1, 0));
	script.Move(1, 0, 30.0f, 3.0f);
	EXPECT_TRUE(script.anims[0].hasWaiting);
	Frame();
	EXPECT_TRUE(script.calls.empty()) << "the old target passed, the new one not reached";
	Frame();
	EXPECT_TRUE(script.calls.empty());
	Frame();
	ASSERT_EQ(script.calls.size(), 1u);
	EXPECT_EQ(script.calls[0].args, (std::vector<float>{CUnitScript::AnimMove, 1, 0}));
	EXPECT_EQ(Arm().pos.x, 3.0f);
	EXPECT_FALSE(script.NeedsWait(CUnitScript::AnimMove, 1, 0)) << "nothing runs any more";
}

TEST_F(CPieceFixture, ChecksumHashesEveryRecordInSortedOrder)
{
	// The records are added in an order that differs from the sorted one, so hashing them as they
	// lie in the list would give another checksum.
	script.Turn(1, 1, 1.0f, 2.0f);
	script.Move(1, 1, 1.0f, 2.0f);
	script.Scale(0, 1.0f, 2.0f);
	// Speed 0 never reaches the target, so this record is hashed with a step that changes nothing.
	script.Move(0, 2, 0.0f, 2.0f);
	ASSERT_TRUE(script.NeedsWait(CUnitScript::AnimMove, 1, 1));
	script.checksum = 12345;

	// Copied before the frame runs, so the steps done by hand start from the same records as the
	// engine's.
	std::vector<AI> sorted = script.anims;
	std::sort(sorted.begin(), sorted.end(), [](const AI& a, const AI& b) {
		return std::tie(a.piece, a.animType, a.axis) < std::tie(b.piece, b.animType, b.axis);
	});
	std::uint32_t expected = 12345;
	// Starting values of the four animated quantities. posY starts at the arm's offset of 2, and
	// the stored targets already include such offsets.
	float rotY = 0.0f;
	float posY = 2.0f;
	float posZ = 0.0f;
	float scale = 1.0f;
	for (AI& ai : sorted) {
		switch (ai.animType) {
			case CUnitScript::AnimTurn: ai.done = CUnitScript::TurnToward(rotY, ai.dest, ai.speed / 30); break;
			case CUnitScript::AnimMove:
				ai.done = CUnitScript::MoveToward(ai.piece == 1 ? posY : posZ, ai.dest, ai.speed / 30);
				break;
			default: ai.done = CUnitScript::ScaleToward(scale, ai.dest, ai.speed / 30); break;
		}
		// Hashed after the step, because the record's done flag is part of the hashed bytes.
		expected = HandChecksum(ai, expected);
	}
	Frame();
	EXPECT_EQ(script.checksum, expected);
	EXPECT_EQ(sorted[1].animType, CUnitScript::AnimScale) << "piece 0: the move sorts before the scale";
	EXPECT_EQ(sorted[2].animType, CUnitScript::AnimTurn);
}

TEST_F(CPieceFixture, InvalidPiecesAndAxesAreReportedAndChangeNothing)
{
	// The script has pieces 0 and 1 and the axes are 0 to 2, so each call below has one index out
	// of range, and StopSpin has two.
	const float3 before = Arm().pos;
	script.Move(2, 0, 1.0f, 1.0f);
	script.Turn(-1, 0, 1.0f, 1.0f);
	script.Move(1, 3, 1.0f, 1.0f);
	script.Turn(1, -1, 1.0f, 1.0f);
	script.MoveNow(1, 7, 1.0f);
	script.TurnNow(1, -2, 1.0f);
	script.MoveNow(5, 0, 1.0f);
	script.ScaleNow(-3, 2.0f);
	script.StopSpin(9, 9, 0.0f);
	EXPECT_TRUE(script.anims.empty());
	EXPECT_EQ(Arm().pos, before);
	// Nine calls give eight reports, in call order: StopSpin for a spin that does not exist
	// returns without one. The script has no unit, hence "unitID=null".
	EXPECT_EQ(script.errors, (std::vector<std::string>{
	                             "unitID=null error=\"[US::AddAnim] invalid script piece index\"",
	                             "unitID=null error=\"[US::AddAnim] invalid script piece index\"",
	                             "unitID=null error=\"[US::AddAnim] invalid axis 3\"",
	                             "unitID=null error=\"[US::AddAnim] invalid axis -1\"",
	                             "unitID=null error=\"[US::MoveNow] invalid axis 7\"",
	                             "unitID=null error=\"[US::TurnNow] invalid axis -2\"",
	                             "unitID=null error=\"[US::MoveNow] invalid script piece index\"",
	                             "unitID=null error=\"[US::ScaleNow] invalid script piece index\"",
	                         }));
}

TEST_F(CPieceFixture, ImmediateOperationsSetTheValueAndSkipInterpolation)
{
	script.MoveNow(1, 1, 5.0f);
	EXPECT_EQ(Arm().pos.y, 7.0f);
	EXPECT_TRUE(Arm().noInterpolation[LocalModelPiece::NoInterpTra]);
	script.TurnNow(1, 0, -1.0f);
	EXPECT_FLOAT_EQ(Arm().rot.x, 5.2831855f);
	script.ScaleNow(1, 2.0f);
	EXPECT_EQ(Arm().scale, 2.0f);
	EXPECT_TRUE(Arm().noInterpolation[LocalModelPiece::NoInterpScale]);

	Arm().blockScriptAnims = true;
	script.MoveNow(1, 1, 0.0f);
	// 300 per second is 10 per frame, more than the distance of 5 from 7 to the target 0 + 2, so
	// the animation is due to finish in this one frame.
	script.Move(1, 1, 300.0f, 0.0f);
	Frame();
	EXPECT_EQ(Arm().pos.y, 7.0f) << "a blocked piece keeps its values";
	EXPECT_TRUE(script.anims.empty()) << "but its animation still finishes";
}

TEST_F(CPieceFixture, RemovingAWaitedAnimationSurvivesACallInThatChangesTheList)
{
	script.Spin(1, 0, 1.0f, 0.0f);
	script.Spin(1, 1, 1.0f, 0.0f);
	script.Spin(1, 2, 1.0f, 0.0f);
	ASSERT_TRUE(script.NeedsWait(CUnitScript::AnimSpin, 1, 0));
	// The call-in drops the last record, so the first record's old position would hold another.
	script.onFinished = [this] {
		script.onFinished = nullptr;
		script.StopSpin(1, 2, 0.0f);
		script.Move(0, 1, 1.0f, 4.0f);
	};
	script.StopSpin(1, 0, 0.0f);
	// Three spins, minus the one dropped by the call-in, plus its new move, minus the waited spin
	// itself, leave two records.
	ASSERT_EQ(script.anims.size(), 2u);
	EXPECT_FALSE(script.FindAnim(CUnitScript::AnimSpin, 1, 1) == script.anims.end());
	EXPECT_FALSE(script.FindAnim(CUnitScript::AnimMove, 0, 1) == script.anims.end());
	EXPECT_EQ(unitScriptEngine->animating.size(), 1u);
}

TEST_F(CPieceFixture, EngineListsEachAnimatingScriptOnce)
{
	// The move needs one frame. The call-in then starts the way back, which takes the second
	// frame, so the script must stay listed after the first and leave after the second.
	script.Move(1, 0, 30.0f, 1.0f);
	ASSERT_TRUE(script.NeedsWait(CUnitScript::AnimMove, 1, 0));
	// A new animation from inside the finished call-in keeps the script listed once.
	script.onFinished = [this] {
		script.onFinished = nullptr;
		script.Move(1, 0, 30.0f, 0.0f);
	};
	Frame();
	EXPECT_EQ(unitScriptEngine->animating, std::vector<CUnitScript*>{&script});
	Frame();
	EXPECT_TRUE(unitScriptEngine->animating.empty());

	{
		// The first script is no longer listed here, so the count of 1 is this one alone. The end
		// of the block destroys it in the middle of its turn.
		CRecordingUnitScript other;
		other.pieces = script.pieces;
		other.Turn(1, 1, 1.0f, 1.0f);
		EXPECT_EQ(unitScriptEngine->animating.size(), 1u);
	}
	EXPECT_TRUE(unitScriptEngine->animating.empty()) << "a destroyed script leaves the list";
}
