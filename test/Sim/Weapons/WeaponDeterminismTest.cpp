// 2,000 armed units of four ally teams aim and fire at each other for 600
// frames, a third of them driving about: their targets, reload and salvo
// states, error vectors, the shells they request, the synced generator and the
// sync checksum are the same on one, two and eight worker threads.
#include "Map/Ground.h"
#include "Sim/MoveTypes/MoveType.h"
#include "Sim/Path/StraightLinePathManager.h"
#include "Sim/Sight/LosHandler.h"
#include "WeaponTestUtil.h"
#include "System/GlobalRNG.h"
#include "System/Sync/SyncChecker.h"
#include "System/Threading/ThreadPool.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace {
// Xors the value in, then multiplies by an odd constant, wrapping modulo 2^64. An odd factor loses
// nothing, so two runs that differ in one value keep different hashes as long as the values after
// it agree. Swapping two calls generally changes the result.
uint64_t Mix(uint64_t h, uint32_t v)
{
	return (h ^ v) * 0x100000001B3ull;
}

// Hashes the bit pattern rather than the number, so even 0.0f and -0.0f, which compare equal,
// count as different.
uint64_t Mix(uint64_t h, float v)
{
	return Mix(h, std::bit_cast<uint32_t>(v));
}

uint64_t Mix(uint64_t h, const float3& v)
{
	return Mix(Mix(Mix(h, v.x), v.y), v.z);
}

/// A script that aims at once and tells nothing else.
class CAimAtOnceScript : public CNullUnitScript {
public:
	explicit CAimAtOnceScript(CUnit* u) : CNullUnitScript(u) {}
	// The script is built inside the unit's own buffer, so the class must fit there and must not
	// be freed with a plain delete.
	static CUnitScript* Make(CUnit* u) { return new (u->usMemBuffer.data()) CAimAtOnceScript(u); }
	// The requested heading and pitch are ignored: the weapon counts as aimed within the call, so
	// no turning time delays the fire.
	void AimWeapon(int weaponNum, float, float) override { unit->weapons[static_cast<size_t>(weaponNum)]->angleGood = true; }
};

constexpr const char* Defs = R"(UnitDefs = {
	gunner = {name = 'Gunner', health = 300, mass = 200, speed = 30, canMove = true, movementClass = 'tank2',
		footprintX = 1, footprintZ = 1, objectName = 'm.q3o', buildCostMetal = 50, weapons = {'shell'},
		sightDistance = 200, radarDistance = 300, fireState = 2, category = 'ground'},
}, WeaponDefs = {noweapon = {}, shell = {weaponType = 'Cannon', range = 220, weaponVelocity = 300, reloadTime = 0.8,
	burst = 2, burstRate = 0.1, accuracy = 0.02, sprayAngle = 0.01, targetMoveError = 0.2, predictBoost = 0.3,
	damage = {default = 10}}})";

// Gives raw heights from 4000 to 7920 in steps of 80: x = 10, z = 0 gives 70 % 50 = 20, so 4000 +
// 1600 = 5600. The largest value fits 16 bits.
uint16_t Rolling(int x, int z)
{
	return static_cast<uint16_t>(4000 + ((x * 7 + z * 3) % 50) * 80);
}

// What one run leaves behind. The two vectors get one entry per frame, with frame f at index f -
// 1, so the first differing index tells when two runs parted.
struct RunRecord {
	std::vector<uint32_t> checksums;
	std::vector<uint64_t> hashes;
	uint64_t shellHash = 0;
	size_t shells = 0;
	uint32_t rngAfter = 0;
	bool operator==(const RunRecord&) const = default;
};

// Both totals are globals because the projectile factory takes a plain function, which can't carry
// state. Run resets them before it spawns anything.
uint64_t shellDigest = 0xCBF29CE484222325ull;
size_t shellCount = 0;

// Stands in for the projectile's creator and returns null, so a shot is only recorded. The digest
// depends on the order of the requests too: the same shells asked for in another order give
// another value. The owner must not be null.
CWeaponProjectile* RecordShellDigest(const ProjectileParams& p)
{
	shellDigest = Mix(Mix(Mix(shellDigest, static_cast<uint32_t>(gs->frameNum)), static_cast<uint32_t>(p.owner->id)), p.weaponID);
	shellDigest = Mix(Mix(Mix(shellDigest, p.pos), p.speed), static_cast<uint32_t>(p.ttl));
	++shellCount;
	return nullptr;
}

uint64_t HashWeapons()
{
	uint64_t h = 0xCBF29CE484222325ull;
	for (const CUnit* u : unitHandler->GetActiveUnits()) {
		h = Mix(Mix(h, static_cast<uint32_t>(u->id)), float3(u->pos));
		for (const CWeapon* w : u->weapons) {
			const SWeaponTarget& t = w->currentTarget;
			// A target enters by its id, since its address may differ from run to run; ~0u marks a
			// weapon without a target unit.
			h = Mix(Mix(h, static_cast<uint32_t>(t.type)), (t.unit != nullptr) ? static_cast<uint32_t>(t.unit->id) : ~0u);
			h = Mix(Mix(Mix(h, static_cast<uint32_t>(w->reloadStatus)), static_cast<uint32_t>(w->salvoLeft)),
			        static_cast<uint32_t>(w->nextSalvo));
			h = Mix(Mix(Mix(h, w->currentTargetPos), w->errorVector), w->wantedDir);
			h = Mix(Mix(h, w->aimFromPos), w->weaponMuzzlePos);
			h = Mix(h, static_cast<uint32_t>(w->angleGood));
		}
	}
	return h;
}
} // namespace

class WeaponDeterminismTest : public CUnitWorldTest {
protected:
	static constexpr int NumUnits = 2000;
#if defined(TARNEL_TSAN)
	// The race stress needs the parallel passes, not the whole battle: the full
	// length runs in the other builds, where it takes a minute rather than several.
	static constexpr int NumFrames = 120;
#else
	static constexpr int NumFrames = 600;
#endif
	/// 2048 units across: a few dozen enemies within reach of each gunner.
	static constexpr int BattleSquares = 256;

	void SetUp() override
	{
		TarnelMath::Init();
		SetUpWorld(MakeMapSpec(BattleSquares, BattleSquares, Rolling, 0.0f, 60.0f), Defs);
		FillSetup({0, 1, 2, 3}, 4, 10000);
	}
	void ShapeWorld(SSimWorldSpec& world) override
	{
		CUnitWorldTest::ShapeWorld(world);
		world.services |= SimServices({ESimService::Sight, ESimService::Projectiles, ESimService::GameHelper});
		// Replaces the script service's setup, so that the units get the script that aims at once.
		world.replacements[ESimService::UnitScripts] = [] { CUnitScriptFactory::InitStatic(&CAimAtOnceScript::Make); };
	}
	void TearDown() override
	{
		// These settings are global and outlive the fixture, so they are put back before the base
		// class takes the world down.
		pathManager = &nullPathManager;
		WeaponProjectileFactory::SetCreator(8, nullptr);
		ThreadPool::SetThreadCount(1);
		CUnitWorldTest::TearDown();
	}

	RunRecord Run(int threads)
	{
		ThreadPool::SetThreadCount(threads);
		gs->frameNum = 0;
		// The seed must be set before the first draw, because the same generator places the units
		// and then serves the battle.
		gsRNG.SetSeed(1234, true);
		SimWorld::Rebuild(SimServices({ESimService::Teams, ESimService::QuadField, ESimService::Sight, ESimService::CommandAIs,
		                               ESimService::UnitScripts, ESimService::Units, ESimService::Projectiles}));
		helper->Init();
		WeaponProjectileFactory::SetCreator(8, &RecordShellDigest);
		shellDigest = 0xCBF29CE484222325ull;
		shellCount = 0;
		CStraightLinePathManager paths;
		pathManager = &paths;

		const float span = float3::maxxpos - 40.0f;
		// An integer below 2^24 is exact in a float, so the scaling starts without rounding. The
		// results keep 20 units away from both map edges.
		const auto draw = [span]() { return 20.0f + static_cast<float>(gsRNG.NextInt(1u << 24)) * (span / (1u << 24)); };
		for (int i = 0; i < NumUnits; ++i) {
			// Two statements fix the order of the draws. As arguments of a single call they could
			// be evaluated in either order.
			const float x = draw();
			const float z = draw();
			UnitLoadParams p;
			p.unitDef = unitDefHandler->GetUnitDefByName("gunner");
			p.pos = float3(x, CGround::GetHeightReal(x, z), z);
			p.teamID = i % 4;
			CUnit* u = CUnitLoader::GetInstance()->LoadUnit(p);
			EXPECT_NE(u, nullptr);
			if (u == nullptr)
				return {};
			u->health = 1e9f;
			// The movers are 0, 3, 6, 9 and so on, whose teams are 0, 3, 2 and 1, so each team has
			// some: 667 units in all.
			if (i % 3 == 0) {
				const float gx = draw();
				const float gz = draw();
				u->moveType->StartMoving(float3(gx, 0.0f, gz), 0.0f);
			}
		}

		RunRecord r;
		for (int frame = 1; frame <= NumFrames; ++frame) {
			gs->frameNum = frame;
			CSyncChecker::NewFrame();
			unitHandler->UpdatePreFrame();
			unitHandler->Update();
			unitHandler->UpdatePostAnimation();
			losHandler->Update();
			r.checksums.push_back(CSyncChecker::g_checksum);
			r.hashes.push_back(HashWeapons());
		}
		// The path manager is a local of this call, so the global must let go of it before the
		// return.
		pathManager = &nullPathManager;
		r.shellHash = shellDigest;
		r.shells = shellCount;
		// One more draw exposes the generator's state: a run that drew once too often or too
		// seldom would very likely get another number here.
		r.rngAfter = gsRNG.NextInt();
		return r;
	}
};

TEST_F(WeaponDeterminismTest, TargetsReloadsShellsAndTheGeneratorMatchOnOneTwoAndEightThreads)
{
	const RunRecord one = Run(1);
	ASSERT_EQ(one.hashes.size(), size_t(NumFrames));
	// Without this, runs in which nobody fired would agree with each other and prove nothing.
	EXPECT_GT(one.shells, size_t(NumUnits)) << "the units fought";
	for (const int workers : {2, 8}) {
		const RunRecord other = Run(workers);
		EXPECT_EQ(one.checksums, other.checksums) << workers << " workers";
		EXPECT_EQ(one.hashes, other.hashes) << workers << " workers";
		EXPECT_EQ(one.shellHash, other.shellHash) << workers << " workers";
		EXPECT_EQ(one.shells, other.shells);
		EXPECT_EQ(one.rngAfter, other.rngAfter);
	}
}
