// A crowded battle's collision pass on the quad field's packed copy, with its reach
// filter, against the same battle searching the units themselves: two armies of
// tanks in overlapping tight blocks driving through each other, frame by frame, on 1, 2 and 8
// workers, must end every frame on the same bits and the same checksum.
#include "Sim/MoveTypes/GroundMoveType.h"
#include "Sim/MoveTypes/Systems/GroundMoveSystem.h"
#include "Sim/Path/StraightLinePathManager.h"
#include "Sim/Units/UnitTestUtil.h"
#include "Sim/World/GlobalSynced.h"
#include "System/GlobalRNG.h"
#include "System/Sync/SyncChecker.h"
#include "System/TarnelMath.h"
#include "System/Threading/ThreadPool.h"

#include <bit>
#include <string>
#include <vector>

// Named: the test programs are built as unity sources, beside other files' frames.
namespace ground_crowd_search {
namespace {
	constexpr int UnitsPerSide = 500;
	constexpr int BlockWidth = 20;
	constexpr float Spacing = 15.0f;
	constexpr int NumFrames = 20;

	struct Frame {
		uint32_t checksum;
		std::vector<uint32_t> bits;
		bool operator==(const Frame&) const = default;
	};

	void AddBits(std::vector<uint32_t>& bits, const CUnit* u)
	{
		const auto* mt = static_cast<const CGroundMoveType*>(u->moveType);
		bits.push_back(static_cast<uint16_t>(u->heading));
		bits.push_back(u->physicalState);
		for (const float3& v : {float3(u->pos), float3(u->speed), float3(mt->resultantForces),
		                        float3(mt->forceFromMovingCollidees), float3(mt->forceFromStaticCollidees)}) {
			for (const float c : {v.x, v.y, v.z})
				bits.push_back(std::bit_cast<uint32_t>(c));
		}
		bits.push_back(mt->atGoal ? 1u : 0u);
	}

	class GroundCrowdSearchTest : public CUnitWorldTest {
	protected:
		void SetUp() override
		{
			TarnelMath::Init();
			CUnitWorldTest::SetUp();
			tank = const_cast<UnitDef*>(Def("tank"));
			tank->canMove = true;
			tank->upright = true;
			tank->pathType = static_cast<int>(moveDefHandler.GetMoveDefByName("tank2")->pathType);
		}
		void TearDown() override
		{
			GroundMoveSystem::SetPackedSearch(true);
			ThreadPool::SetThreadCount(1);
			ThreadPool::SetMaxThreadsOverride(0);
			pathManager = &nullPathManager;
			CUnitWorldTest::TearDown();
		}

		std::vector<Frame> Run(bool packed, int threads)
		{
			GroundMoveSystem::SetPackedSearch(packed);
			ThreadPool::SetThreadCount(threads);
			gs->frameNum = 0;
			gsRNG.SetSeed(4242, true);
			CSyncChecker::NewFrame();
			SimWorld::Rebuild(SimServices({ESimService::Teams, ESimService::QuadField, ESimService::CommandAIs,
			                               ESimService::UnitScripts, ESimService::Units}));
			CStraightLinePathManager paths;
			pathManager = &paths;
			std::vector<int> ids;
			for (int side = 0; side < 2; ++side) {
				const float x0 = (side == 0) ? 120.0f : 400.0f;
				for (int i = 0; i < UnitsPerSide; ++i) {
					// Rows shifted against each other, so that the blocks interlock as they meet.
					const float x = x0 + static_cast<float>(i % BlockWidth) * Spacing + ((i / BlockWidth) % 2) * 5.0f;
					const float z = 300.0f + static_cast<float>(i / BlockWidth) * Spacing;
					CUnit* u = Spawn("tank", x, z, side, (side == 0) ? 1 : 3);
					const float3 goal((side == 0) ? 980.0f : 40.0f, 0.0f, z + ((i % 3) - 1) * 40.0f);
					u->moveType->StartMoving(goal, 16.0f);
					ids.push_back(u->id);
				}
			}
			std::vector<Frame> frames;
			for (int frame = 1; frame <= NumFrames; ++frame) {
				gs->frameNum = frame;
				CSyncChecker::NewFrame();
				unitHandler->UpdatePreFrame();
				unitHandler->Update();
				unitHandler->UpdatePostAnimation();
				Frame f{CSyncChecker::g_checksum, {}};
				for (const int id : ids) {
					if (const CUnit* u = unitHandler->GetUnit(id))
						AddBits(f.bits, u);
				}
				frames.push_back(f);
			}
			if (!packed)
				pushed = CountPushed();
			pathManager = &nullPathManager;
			return frames;
		}

		static std::size_t CountPushed()
		{
			std::size_t n = 0;
			for (const CUnit* u : unitHandler->GetActiveUnits()) {
				if (!static_cast<const CGroundMoveType*>(u->moveType)->forceFromMovingCollidees.binarySame(ZeroVector))
					++n;
			}
			return n;
		}

		UnitDef* tank = nullptr;
		/// Units the last full search's frame pushed.
		std::size_t pushed = 0;
	};

	TEST_F(GroundCrowdSearchTest, PackedSearchGivesTheFramesOfTheFullSearch)
	{
		// The separation widens the reach the filter keeps; a negative one turns the filter off.
		const struct {
			const char* name;
			float separation;
		} cases[] = {
		    {"touching only", 0.0f},
		    {"kept apart", 7.0f},
		    {"negative separation", -3.0f},
		};
		ThreadPool::SetMaxThreadsOverride(8);
		for (const auto& c : cases) {
			tank->separationDistance = c.separation;
			const std::vector<Frame> full = Run(false, 1);
			// The armies meet and push: the pass has work, not only empty searches.
			EXPECT_GT(pushed, 50u) << c.name;
			for (const int threads : {1, 2, 8}) {
				const std::vector<Frame> fast = Run(true, threads);
				ASSERT_EQ(fast.size(), full.size());
				for (std::size_t f = 0; f < full.size(); ++f) {
					const std::string at = std::string(c.name) + ", " + std::to_string(threads) + " workers, frame " +
					                       std::to_string(f + 1);
					ASSERT_EQ(fast[f].bits.size(), full[f].bits.size()) << at;
					for (std::size_t b = 0; b < full[f].bits.size(); ++b)
						ASSERT_EQ(fast[f].bits[b], full[f].bits[b]) << at << " word " << b;
					ASSERT_EQ(fast[f].checksum, full[f].checksum) << at;
				}
			}
		}
	}
} // namespace
} // namespace ground_crowd_search
