// Many units running looping COB scripts (random moves, turns and spins, waits
// and sleeps) give the same pieces, checksums, sync values and COB thread ids
// whatever the number of pool threads that step their animations.
#include "Sim/Models/3DModel.h"
#include "Sim/Models/LocalModel.h"
#include "Sim/Units/Scripts/CobFile.h"
#include "Sim/Units/Scripts/CobInstance.h"
#include "Sim/Units/Scripts/CobTestUtil.h"
#include "Sim/Units/Scripts/UnitScriptEngine.h"
#include "Sim/Units/Scripts/UnitScriptFactory.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "System/GlobalRNG.h"
#include "System/Sync/SyncChecker.h"
#include "System/TarnelMath.h"
#include "System/Threading/ThreadPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {
using namespace cob;

/// A looping "Create": random move, turn and spin, wait for the move, sleep a random time.
std::vector<int> LoopingCreate()
{
	// Each RAND draws between the two constants before it, so the arm's move targets lie between 0
	// and 5 units. WAIT_MOVE names the piece and axis of the MOVE above. Waiting and sleeping end
	// the thread's work for the tick; without them JUMP 0 would loop until the instruction budget
	// ran out.
	return {PUSH_CONST, 8 * 65536, PUSH_CONST, 0,     PUSH_CONST, 5 * 65536, RAND,       MOVE,       1,     1,
	        PUSH_CONST, 20000,     PUSH_CONST, 0,     PUSH_CONST, 65535,     RAND,       TURN,       1,     0,
	        PUSH_CONST, 500,       PUSH_CONST, -3000, PUSH_CONST, 3000,      RAND,       SPIN,       0,     1,
	        WAIT_MOVE,  1,         1,          PUSH_CONST, 1,     PUSH_CONST, 200,       RAND,       SLEEP, JUMP,
	        0};
}

struct SRunResult {
	std::vector<std::uint32_t> frameChecksums;
	// Six floats per piece, position then rotation, so twelve per unit: first the base, then the
	// arm.
	std::vector<float> pieceValues;
	std::vector<std::uint32_t> scriptChecksums;
	std::vector<int> threadIds;
};

class UnitScriptDeterminismTest : public ::testing::Test {
protected:
	static constexpr int Units = 2000;
	static constexpr int Frames = 600;

	void SetUp() override
	{
		TarnelMath::Init();
		rootModel.name = "base";
		armModel.name = "arm";
		armModel.offset = float3(0.0f, 2.0f, 0.0f);
		def.name = "looper";
		SCobWriter writer;
		writer.pieces = {"base", "arm"};
		writer.Func("Create", LoopingCreate());
		file = std::make_unique<CCobFile>(writer.Bytes(), "scripts/looper.cob");
	}
	// The pool outlives the test, so its size is put back even when an assertion ended the test
	// early.
	void TearDown() override { ThreadPool::SetThreadCount(1); }

	SRunResult Run(int threads)
	{
		ThreadPool::SetThreadCount(threads);
		// Each run starts from the same seed; otherwise the scripts would draw other targets and
		// the runs could not be compared.
		gsRNG.SetSeed(31, true);
		// The engine is created and destroyed within each run, so no thread or animation carries
		// over to the next.
		CUnitScriptEngine::InitStatic();
		std::vector<std::unique_ptr<CUnit>> units;
		for (int i = 0; i < Units; ++i) {
			auto unit = std::make_unique<CUnit>();
			unit->id = i;
			unit->unitDef = &def;
			LocalModel& lm = unit->localModel;
			lm.pieces.reserve(2);
			lm.pieces.emplace_back(&rootModel);
			lm.pieces.emplace_back(&armModel);
			// The pieces point at each other inside the vector, so it must not grow after this.
			lm.pieces[0].EditChildren() = {&lm.pieces[1]};
			lm.pieces[1].parent = &lm.pieces[0];
			unit->script = CUnitScriptFactory::CreateCOBScript(unit.get(), file.get());
			unit->script->Create();
			units.push_back(std::move(unit));
		}
		SRunResult result;
		for (int frame = 0; frame < Frames; ++frame) {
			CSyncChecker::NewFrame();
			unitScriptEngine->Tick(33);
			// Kept for each frame, so a mismatch shows the frame in which the runs first part.
			result.frameChecksums.push_back(CSyncChecker::g_checksum);
		}
		for (const auto& unit : units) {
			for (const LocalModelPiece& p : unit->localModel.pieces) {
				for (const float v : {p.pos.x, p.pos.y, p.pos.z, p.rot.x, p.rot.y, p.rot.z})
					result.pieceValues.push_back(v);
			}
			const auto* cob = static_cast<const CCobInstance*>(unit->script);
			result.scriptChecksums.push_back(cob->checksum);
			result.threadIds.insert(result.threadIds.end(), cob->threadIDs.begin(), cob->threadIDs.end());
			// Done after the script's values are copied and while the engine still exists.
			unit->DeleteScript();
		}
		CUnitScriptEngine::KillStatic();
		return result;
	}

	S3DModelPiece rootModel;
	S3DModelPiece armModel;
	UnitDef def;
	std::unique_ptr<CCobFile> file;
};
} // namespace

TEST_F(UnitScriptDeterminismTest, PoolThreadsChangeNoBit)
{
	const SRunResult one = Run(1);
	// The scripts loop forever, so their threads must still be there; this also rules out
	// comparing empty lists.
	ASSERT_FALSE(one.threadIds.empty());
	// The scripts really animate: some arm left its rest position.
	bool moved = false;
	// Index 6 is the first value of the first unit's arm and 7 its height, which rests at 2.0; a
	// step of 12 goes to the next unit's arm.
	for (std::size_t i = 6 + 1; i < one.pieceValues.size(); i += 12)
		moved = moved || one.pieceValues[i] != 2.0f;
	EXPECT_TRUE(moved);
	for (const int threads : {2, 8}) {
		const SRunResult many = Run(threads);
		EXPECT_EQ(many.frameChecksums, one.frameChecksums) << threads << " threads";
		// The comparison below reads as many bytes as the first run has, so the sizes must match
		// first.
		ASSERT_EQ(many.pieceValues.size(), one.pieceValues.size());
		// Compares bits, not values: 0.0 and -0.0 are equal as floats but would fail here.
		EXPECT_EQ(std::memcmp(many.pieceValues.data(), one.pieceValues.data(), one.pieceValues.size() * sizeof(float)), 0)
		    << threads << " threads";
		EXPECT_EQ(many.scriptChecksums, one.scriptChecksums) << threads << " threads";
		EXPECT_EQ(many.threadIds, one.threadIds) << threads << " threads";
	}
}
