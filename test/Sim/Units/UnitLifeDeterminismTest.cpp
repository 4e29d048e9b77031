// Units of four ally teams on a generated hilly map under scripted explosions
// (chains of death explosions, delayed damage, paralysis, wrecks), a third of them
// driving about, seeing and sensing each other by radar: every frame's state is the
// same on one, two and eight worker threads.
#include "Map/Ground.h"
#include "Sim/Features/FeatureTestUtil.h"
#include "Sim/MoveTypes/MoveType.h"
#include "Sim/Path/StraightLinePathManager.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/Units/Scripts/RecordingUnitScript.h"
#include "Sim/Units/UnitLoader.h"
#include "Sim/World/GameHelper.h"
#include "System/Sync/SyncChecker.h"
#include "System/TarnelMath.h"
#include "System/Threading/ThreadPool.h"
#include "TestGolden.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace {
// The hash is carried through as `h` and the multiply follows each xor, so the result depends on
// the order of the values as well as on the values themselves.
uint64_t Mix(uint64_t h, uint32_t v)
{
	return (h ^ v) * 0x100000001B3ull;
}

uint64_t Mix(uint64_t h, float v)
{
	// Hashing the bit pattern asks for exact equality: two floats that differ in the last bit, or
	// 0.0 and -0.0, give different hashes.
	return Mix(h, std::bit_cast<uint32_t>(v));
}

uint64_t Mix(uint64_t h, const float3& v)
{
	return Mix(Mix(Mix(h, v.x), v.y), v.z);
}

/// Health, paralysis, positions, directions, visibility and radar error of every unit, and
/// every feature's place and health.
uint64_t HashWorld()
{
	uint64_t h = 0xCBF29CE484222325ull;
	// Units are hashed in the order of the active list, so a list that holds the same units in
	// another order counts as a difference too.
	for (const CUnit* u : unitHandler->GetActiveUnits()) {
		h = Mix(Mix(Mix(h, static_cast<uint32_t>(u->id)), u->health), u->paralyzeDamage);
		h = Mix(Mix(Mix(h, float3(u->pos)), u->speed), float3(u->frontdir));
		h = Mix(h, u->GetPosErrorVector());
		for (int a = 0; a < teamHandler.AllyTeamCount(); ++a)
			h = Mix(h, static_cast<uint32_t>(u->losStatus[a]));
	}
	// The ids are copied and sorted first, so unlike the units, features are compared without
	// regard to the order in which their container yields them.
	std::vector<int> ids(featureHandler->GetActiveFeatureIDs().begin(), featureHandler->GetActiveFeatureIDs().end());
	std::sort(ids.begin(), ids.end());
	for (const int id : ids) {
		const CFeature* f = featureHandler->GetFeature(id);
		h = Mix(Mix(Mix(h, static_cast<uint32_t>(id)), f->health), float3(f->pos));
	}
	return h;
}

// The digest of a run (TestGolden.h): the same in every build.
constexpr uint64_t GoldenUnitLifeRun = 0x35B3C9AB0B85C7B0ull;

// What one run leaves to compare. `checksums` and `hashes` get one entry per frame; a run that
// fails to spawn a unit returns the empty record, which the size check in the test catches.
struct RunRecord {
	std::vector<uint32_t> checksums;
	std::vector<uint64_t> hashes;
	size_t unitsLeft = 0;
	size_t features = 0;
	/// Frames on which some unit's visibility to some ally team changed.
	int visibilityChanges = 0;

	bool operator==(const RunRecord&) const = default;

	// The order of the adds is part of the digest, so reordering them, or adding a field, changes
	// the value that GoldenUnitLifeRun must match.
	uint64_t Digest() const
	{
		CGoldenDigest d;
		d.AddAll(checksums);
		d.AddAll(hashes);
		d.Add(unitsLeft);
		d.Add(features);
		d.Add(visibilityChanges);
		return d.Value();
	}
};

/// Tanks that see 200 and sense 500 by radar (its error moves what allies of other teams see).
constexpr const char* Defs = R"(UnitDefs = {
	tank = {name = 'Tank', health = 300, mass = 200, speed = 30, canMove = true, movementClass = 'tank2',
		footprintX = 1, footprintZ = 1, objectName = 'm.q3o', buildCostMetal = 50, weapons = {'gun'},
		explodeAs = 'boom', sightDistance = 200, radarDistance = 500},
})";

/// A generated map: three round hills and a ridge over a plain, in integer steps so
/// that every machine makes the same heights.
uint16_t Hills(int x, int z)
{
	struct Hill {
		int x, z, r;
	};
	constexpr Hill hills[] = {{32, 40, 28}, {90, 30, 20}, {64, 100, 36}};
	// The square (32, 40) gets 4000 + (112 % 48) * 60 = 4960 from the ridges and 28 * 28 * 40 =
	// 31360 from the hill centred there, 36320 in all.
	int h = 4000 + ((x + 2 * z) % 48) * 60;
	for (const Hill& c : hills) {
		const int d2 = (x - c.x) * (x - c.x) + (z - c.z) * (z - c.z);
		h += std::max(0, c.r * c.r - d2) * 40;
	}
	// The three hills do not overlap, so a height stays at or below 4000 + 47 * 60 + 36 * 36 * 40
	// = 58660; the clamp keeps a bigger hill from wrapping round in 16 bits.
	return static_cast<uint16_t>(std::min(h, 65535));
}
} // namespace

class UnitLifeDeterminismTest : public CFeatureWorldTest {
protected:
	static constexpr int NumUnits = 300;
	static constexpr int NumFrames = 900;

	void SetUp() override
	{
		TarnelMath::Init();
		SetUpWorld(MakeMapSpec(MapSquares, MapSquares, Hills, 0.0f, 160.0f), Defs, "return {}", FeatureTestDefs);
		for (const FeatureDef& fd : featureDefHandler->GetFeatureDefsVec()) {
			if (!fd.modelName.empty())
				fd.model = &model;
		}
		FillSetup({0, 1, 2, 3}, 4, 10000);
		// The rebuild comes after FillSetup so that the services are made for the four teams. Run
		// rebuilds a shorter list, without Teams and QuadField, so those two come from here for
		// every run.
		SimWorld::Rebuild(SimServices({ESimService::Teams, ESimService::QuadField, ESimService::Sight,
		                               ESimService::CommandAIs, ESimService::UnitScripts, ESimService::Units,
		                               ESimService::Features, ESimService::Projectiles}));
	}

	void ShapeWorld(SSimWorldSpec& world) override
	{
		CFeatureWorldTest::ShapeWorld(world);
		world.services |= SimServices({ESimService::Sight});
	}

	void TearDown() override
	{
		// Run's early return on a failed spawn skips its own reset of `pathManager`, so the global
		// is put back here, before the base class takes the world down.
		pathManager = &nullPathManager;
		ThreadPool::SetThreadCount(1);
		CFeatureWorldTest::TearDown();
	}

	static CUnit* SpawnOnGround(float x, float z, int team)
	{
		UnitLoadParams p;
		p.unitDef = unitDefHandler->GetUnitDefByName("tank");
		p.pos = float3(x, CGround::GetHeightReal(x, z), z);
		p.teamID = team;
		return CUnitLoader::GetInstance()->LoadUnit(p);
	}

	static std::vector<uint8_t> Visibility()
	{
		// One byte per unit and ally team, in active order. A unit's death shortens the list, so
		// Run counts that frame as a change as well.
		std::vector<uint8_t> v;
		for (const CUnit* u : unitHandler->GetActiveUnits()) {
			for (int a = 0; a < teamHandler.AllyTeamCount(); ++a)
				v.push_back(static_cast<uint8_t>(u->losStatus[a]));
		}
		return v;
	}

	/// One explosion at a drawn unit: slow blasts, paralysers and plain ones in turn.
	void ScriptedExplosion(int frame)
	{
		const std::vector<CUnit*>& active = unitHandler->GetActiveUnits();
		if (active.empty())
			return;
		// Both draws come from the synced generator, so which unit is hit and how hard depends on
		// the number of units left and on every draw made before.
		const CUnit* at = active[gsRNG.NextInt(static_cast<uint32_t>(active.size()))];
		DamageArray damages(150.0f + static_cast<float>(gsRNG.NextInt(200)));
		// `frame` is the number of the explosion, not of the simulation frame: number 1 (frame 10)
		// paralyses, number 2 (frame 20) spreads at speed 2, number 3 (frame 30) is plain, and so
		// on.
		damages.paralyzeDamageTime = (frame % 3 == 1) ? 5 : 0;
		const float speed = (frame % 3 == 2) ? 2.0f : 0.0f;
		helper->Explosion(CExplosionParams{at->pos, float3(), damages, nullptr, nullptr, ExplosionHitObject(), 30.0f,
		                                   90.0f, 0.3f, speed, 1.0f, 0.0f, false, false, true, -1});
	}

	RunRecord Run(int threads)
	{
		ThreadPool::SetThreadCount(threads);
		// Frame number, seed and world are all reset so that each run starts from the same state;
		// anything carried over from the run before would look like a difference between thread
		// counts.
		gs->frameNum = 0;
		gsRNG.SetSeed(99, true);
		SimWorld::Rebuild(SimServices({ESimService::Sight, ESimService::CommandAIs, ESimService::UnitScripts,
		                               ESimService::Units, ESimService::Features, ESimService::Projectiles}));
		helper->Init();
		CStraightLinePathManager paths;
		pathManager = &paths;

		const float span = float3::maxxpos - 40.0f;
		// An integer below 2^24 is exact in a float, and so is the division by 2^24. The result
		// lies between 20 and maxxpos - 20, which keeps units off the edge; z uses the same span
		// because the map is square.
		const auto draw = [span]() { return 20.0f + static_cast<float>(gsRNG.NextInt(1u << 24)) * (span / (1u << 24)); };
		for (int i = 0; i < NumUnits; ++i) {
			// x and z are drawn in separate statements because the order in which a call's
			// arguments are evaluated is unspecified, and swapped draws would move the unit on
			// another compiler.
			const float x = draw();
			const float z = draw();
			CUnit* u = SpawnOnGround(x, z, i % 4);
			EXPECT_NE(u, nullptr);
			if (u == nullptr)
				return {};
			u->featureDefID = FDef("rock")->id;
			static_cast<CRecordingUnitScript*>(u->script)->killedWreckLevel = (i % 2 == 0) ? 1 : -1;
			// Every third unit, 100 of the 300, gets a goal. The two extra draws hang on the index
			// alone, so the random sequence stays the same in every run.
			if (i % 3 == 0) {
				const float gx = draw();
				const float gz = draw();
				u->moveType->StartMoving(float3(gx, 0.0f, gz), 0.0f);
			}
		}

		RunRecord r;
		std::vector<uint8_t> seen = Visibility();
		for (int frame = 1; frame <= NumFrames; ++frame) {
			gs->frameNum = frame;
			CSyncChecker::NewFrame();
			helper->Update();
			unitHandler->UpdatePreFrame();
			unitHandler->Update();
			unitHandler->UpdatePostAnimation();
			featureHandler->UpdatePreFrame();
			featureHandler->Update();
			losHandler->Update();
			// The explosion comes after the updates but before the hash, so what it does at once
			// shows in this frame's record and what it delays shows in later ones. 900 frames give
			// 90 explosions.
			if (frame % 10 == 0)
				ScriptedExplosion(frame / 10);
			r.checksums.push_back(CSyncChecker::g_checksum);
			r.hashes.push_back(HashWorld());
			std::vector<uint8_t> now = Visibility();
			r.visibilityChanges += (now != seen) ? 1 : 0;
			seen = std::move(now);
		}
		// `paths` is a local of this call, so the global must stop pointing at it before the
		// function returns.
		pathManager = &nullPathManager;
		r.unitsLeft = unitHandler->GetActiveUnits().size();
		r.features = featureHandler->GetActiveFeatureIDs().size();
		return r;
	}
};

TEST_F(UnitLifeDeterminismTest, HealthPositionsVisibilityAndWrecksMatchOnOneTwoAndEightThreads)
{
	const RunRecord one = Run(1);
	ASSERT_EQ(one.hashes.size(), size_t(NumFrames));
	// These three checks make sure the run had deaths, wrecks and changes of sight in it; a world
	// where nothing happened would match on any number of threads.
	EXPECT_LT(one.unitsLeft, size_t(NumUnits)) << "units died";
	EXPECT_GT(one.features, 0u) << "and left wrecks";
	EXPECT_GT(one.visibilityChanges, 10) << "units came into and out of sight";
	EXPECT_GOLDEN(GoldenUnitLifeRun, one.Digest());
	// Both pooled runs are held against the one-thread run, which alone is compared with the
	// golden value.
	for (const int workers : {2, 8}) {
		const RunRecord other = Run(workers);
		EXPECT_EQ(one.checksums, other.checksums) << workers << " workers";
		EXPECT_EQ(one.hashes, other.hashes) << workers << " workers";
		EXPECT_EQ(one.unitsLeft, other.unitsLeft);
		EXPECT_EQ(one.features, other.features);
		EXPECT_EQ(one.visibilityChanges, other.visibilityChanges);
	}
}
