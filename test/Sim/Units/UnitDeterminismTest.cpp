#include "Sim/MoveTypes/MoveType.h"
#include "Sim/Path/StraightLinePathManager.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Weapons/Weapon.h"
#include "System/Sync/SyncChecker.h"
#include "System/Threading/ThreadPool.h"
#include "TestGolden.h"
#include "UnitTestUtil.h"

#include <bit>
#include <cstdint>

namespace {
// The digest of a run (TestGolden.h): the same in every build.
constexpr uint64_t GoldenUnitRun = 0xFFDDEEE6A0183F67ull;

/// What one run leaves behind: the ids in creation order, and per frame the sync
/// checksum and a hash of every unit's position and weapon vectors.
struct RunRecord {
	std::vector<int> ids;
	std::vector<uint32_t> checksums;
	std::vector<uint64_t> stateHashes;
	size_t unitsLeft = 0;

	bool operator==(const RunRecord&) const = default;

	uint64_t Digest() const
	{
		CGoldenDigest d;
		d.AddAll(ids);
		d.AddAll(checksums);
		d.AddAll(stateHashes);
		d.Add(unitsLeft);
		return d.Value();
	}
};

uint64_t Mix(uint64_t h, float v)
{
	return (h ^ std::bit_cast<uint32_t>(v)) * 0x100000001B3ull;
}

uint64_t HashUnits()
{
	uint64_t h = 0xCBF29CE484222325ull;
	for (const CUnit* u : unitHandler->GetActiveUnits()) {
		h = Mix(h, static_cast<float>(u->id));
		for (const float3& v : {float3(u->pos), float3(u->midPos)})
			h = Mix(Mix(Mix(h, v.x), v.y), v.z);
		for (const CWeapon* w : u->weapons) {
			for (const float3& v : {w->aimFromPos, w->weaponMuzzlePos, w->weaponDir})
				h = Mix(Mix(Mix(h, v.x), v.y), v.z);
		}
	}
	return h;
}

class UnitDeterminismTest : public CUnitWorldTest {
protected:
	static constexpr int NumUnits = 1000;
	static constexpr int NumFrames = 300;

	void TearDown() override
	{
		pathManager = &nullPathManager;
		ThreadPool::SetThreadCount(1);
		CUnitWorldTest::TearDown();
	}

	/// Creates the units, drives them towards random goals for the frames (some die on
	/// the way), then deletes the rest.
	RunRecord Run(int threads)
	{
		ThreadPool::SetThreadCount(threads);
		gs->frameNum = 0;
		gsRNG.SetSeed(4242, true);
		SimWorld::Rebuild(SimServices({ESimService::CommandAIs, ESimService::UnitScripts, ESimService::Units}));
		CStraightLinePathManager paths;
		pathManager = &paths;

		RunRecord r;
		const float span = float3::maxxpos;
		const auto draw = [span]() { return static_cast<float>(gsRNG.NextInt(1u << 24)) * (span / (1u << 24)); };
		for (int i = 0; i < NumUnits; ++i) {
			const float x = draw();
			const float z = draw();
			const CUnit* u = Spawn((i % 10 == 0) ? "worker" : "tank", x, z, i % 3, i & 3);
			EXPECT_NE(u, nullptr);
			if (u == nullptr)
				return r;
			r.ids.push_back(u->id);
			const float goalX = draw();
			const float goalZ = draw();
			u->moveType->StartMoving(float3(goalX, 0.0f, goalZ), 0.0f);
		}
		for (int frame = 1; frame <= NumFrames; ++frame) {
			gs->frameNum = frame;
			CSyncChecker::NewFrame();
			if (frame % 50 == 0) {
				// Every seventh unit finishes dying; it is queued now and deleted next frame.
				const std::vector<CUnit*>& active = unitHandler->GetActiveUnits();
				for (size_t i = 0; i < active.size(); i += 7)
					FinishDying(active[i]);
			}
			unitHandler->UpdatePreFrame();
			unitHandler->Update();
			unitHandler->UpdatePostAnimation();
			r.checksums.push_back(CSyncChecker::g_checksum);
			r.stateHashes.push_back(HashUnits());
		}
		r.unitsLeft = unitHandler->GetActiveUnits().size();
		for (CUnit* u : unitHandler->GetActiveUnits())
			FinishDying(u);
		unitHandler->Update();
		unitHandler->Update();
		EXPECT_TRUE(unitHandler->GetActiveUnits().empty());
		pathManager = &nullPathManager;
		return r;
	}
};

TEST_F(UnitDeterminismTest, SameIdsPositionsAndChecksumsOnOneTwoAndEightThreads)
{
	const RunRecord one = Run(1);
	ASSERT_EQ(one.ids.size(), size_t(NumUnits));
	for (const int workers : {2, 8}) {
		const RunRecord other = Run(workers);
		EXPECT_EQ(one.ids, other.ids) << workers << " workers";
		EXPECT_EQ(one.checksums, other.checksums) << workers << " workers";
		EXPECT_EQ(one.stateHashes, other.stateHashes) << workers << " workers";
	}
	EXPECT_GT(one.unitsLeft, 0u);
	EXPECT_LT(one.unitsLeft, size_t(NumUnits)) << "some units died on the way";
	EXPECT_NE(one.stateHashes.front(), one.stateHashes.back()) << "the units moved";
	EXPECT_GOLDEN(GoldenUnitRun, one.Digest());
}
} // namespace
