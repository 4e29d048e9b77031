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
#include <vector>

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
/// The weapon-vector pass gives each thread counted when the handler was set up a chunk of
/// consecutive units, and a thread done with its own takes the runs left in the others'. Each
/// pass must step every unit's weapons once, with the bits one thread gives, whatever pool it
/// meets: as many threads as chunks, fewer (chunks without a thread of their own are all
/// taken), more, and chunks of a part of a run. A unit stepped twice or left out shows in its
/// error vector, which moves a step a pass.
TEST_F(UnitDeterminismTest, EachPassStepsEveryUnitsWeaponsOnceWhicheverThreadsRunThem)
{
	struct Case {
		int setUpThreads;
		int passThreads;
		int units;
	};
	const Case cases[] = {
	    {8, 8, 1}, {8, 8, 7}, {8, 8, 517}, {8, 8, 1000}, {8, 2, 1000}, {8, 3, 777}, {2, 8, 1000}, {3, 3, 130},
	};
	constexpr int Passes = 3;
	using Vectors = std::vector<std::uint32_t>;
	// Every weapon's error, aim, muzzle and direction bits after the passes.
	const auto run = [this](const Case& c) {
		ThreadPool::SetThreadCount(c.setUpThreads);
		gs->frameNum = 0;
		gsRNG.SetSeed(77, true);
		SimWorld::Rebuild(SimServices({ESimService::CommandAIs, ESimService::UnitScripts, ESimService::Units}));
		for (int i = 0; i < c.units; ++i) {
			const float x = (static_cast<float>(i % 40) + 0.5f) * (float3::maxxpos / 40.0f);
			const float z = (static_cast<float>(i / 40) + 0.5f) * (float3::maxzpos / 26.0f);
			const CUnit* u = Spawn("tank", x, z, i % 3, i & 3);
			EXPECT_NE(u, nullptr);
		}
		int k = 0;
		for (CUnit* u : unitHandler->GetActiveUnits()) {
			for (CWeapon* w : u->weapons) {
				w->errorVector = float3(0.0f, 0.0f, 0.0f);
				w->errorVectorAdd = float3(0.01f * static_cast<float>(k % 5 + 1), -0.02f * static_cast<float>(k % 3),
				                           0.005f * static_cast<float>(k % 7));
				++k;
			}
		}
		EXPECT_GT(k, 0) << "the tanks carry weapons";
		ThreadPool::SetThreadCount(c.passThreads);
		for (int pass = 0; pass < Passes; ++pass)
			unitHandler->UpdateWeaponVectors();
		Vectors bits;
		for (const CUnit* u : unitHandler->GetActiveUnits()) {
			for (const CWeapon* w : u->weapons) {
				for (const float3& v : {w->errorVector, w->aimFromPos, w->weaponMuzzlePos, w->weaponDir}) {
					for (const float f : {v.x, v.y, v.z})
						bits.push_back(std::bit_cast<std::uint32_t>(f));
				}
			}
		}
		return bits;
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.units << " units, set up on " << c.setUpThreads << " threads, passes on "
		                                << c.passThreads);
		const Vectors one = run({1, 1, c.units});
		EXPECT_EQ(run(c), one);
		// The error of the first weapon: three steps from zero, no more and no fewer.
		ASSERT_FALSE(one.empty());
		EXPECT_EQ(one[0], std::bit_cast<std::uint32_t>(0.01f + 0.01f + 0.01f));
	}
}
} // namespace
