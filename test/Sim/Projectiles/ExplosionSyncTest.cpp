// Effects never reach the simulation: eight units whose COB scripts emit
// smoke, generator effects, detonations of their own weapon, shots and thrown
// pieces for 600 frames, with impacts running custom and standard generators,
// leave the same synced random state and the same sync checksum in every frame
// whether the generators exist or not, with a particle budget of 0 or 10,000,
// and on 1, 2 or 8 worker threads.
#include "ExplosionGeneratorTestUtil.h"

#include "Sim/Models/3DModel.h"
#include "Sim/Units/Scripts/CobFile.h"
#include "Sim/Units/Scripts/CobTestUtil.h"
#include "Sim/Units/Scripts/UnitScriptEngine.h"
#include "Sim/Units/Scripts/UnitScriptFactory.h"
#include "Sim/Weapons/WeaponDefHandler.h"
#include "System/GlobalRNG.h"
#include "System/Sync/SyncChecker.h"
#include "System/Threading/ThreadPool.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace {
// Run looks up both weapon names, 'gun' and 'boom', to give them the generator 'custom:puff';
// renaming one here means changing it there too.
constexpr const char* BlastDefs = R"(UnitDefs = {
	blaster = {name = 'Blaster', health = 1000000, mass = 200, footprintX = 1, footprintZ = 1, objectName = 'm.q3o',
		buildCostMetal = 50, weapons = {'gun', 'boom'}, script = 'blaster.cob',
		sfxTypes = {explosionGenerators = {'custom:puff', 'plain'}, pieceExplosionGenerators = {'trail'}}},
})";

// The generators are chained: puff starts spark through its 'later' spawner, so spark runs some
// frames after the explosion that caused it and not within it.
constexpr const char* BlastGenerators = R"(return {
	puff = {
		useDefaultExplosions = true,
		smoke = {class = 'CSmokeProjectile', count = 3, ground = true, air = true,
			properties = {size = '2 r3', startSize = '1', sizeExpansion = '0.1', ageSpeed = '0.05'}},
		later = {class = 'CExpGenSpawner', ground = true, properties = {delay = '2 r5', explosionGenerator = 'custom:spark'}},
		groundflash = {ttl = 10, flashSize = 20, flashAlpha = 0.5},
	},
	spark = {s = {class = 'CHeatCloudProjectile', nounit = true, count = 2, properties = {heat = '10 r5'}}},
	trail = {t = {class = 'CHeatCloudProjectile', nounit = true, properties = {heat = '3'}}},
})";

// What one Run leaves behind. The checksums hold one entry per frame, in frame order, and rngState
// is the synced generator after the last frame. mostEffects isn't compared between runs; it shows
// that the reference run had effects at all.
struct SSyncRun {
	std::vector<std::uint32_t> checksums;
	std::array<std::uint64_t, 2> rngState = {};
	std::size_t mostEffects = 0;
};
} // namespace

class ExplosionSyncTest : public CExplosionWorldTest {
protected:
#if defined(TARNEL_TSAN)
	// The race stress needs every kind of effect made and updated on several
	// workers, which the first few seconds already do; the full length runs in
	// the other builds.
	static constexpr int NumFrames = 200;
#else
	static constexpr int NumFrames = 600;
#endif

	void SetUp() override
	{
		// The base builds a first world; RebuildWorld then replaces it with one that knows the
		// blaster.
		CExplosionWorldTest::SetUp();
		RebuildWorld(MakeMapSpec(
		               MapSquares, MapSquares, [](int, int) { return uint16_t(0); }, GroundHeight, GroundHeight + 1.0f),
		           BlastDefs);
		pieces[0].name = "base";
		pieces[1].name = "arm";
		pieces[1].offset = float3(0.0f, 2.0f, 0.0f);
		// Parent and child are linked both ways before the tree is flattened from its root.
		pieces[0].children = {&pieces[1]};
		pieces[1].parent = &pieces[0];
		for (S3DModelPiece& p : pieces)
			p.model = &model;
		model.numPieces = 2;
		model.FlattenPieceTree(&pieces[0]);
		model.SetPieceMatrices();
		// Only writes the files. The generators are made in Run, because some runs have to go
		// without them.
		WriteDefinitions(BlastGenerators);
		script = std::make_unique<CCobFile>(ScriptBytes(), "scripts/blaster.cob");
		blastFile = script.get();
	}
	void ShapeWorld(SSimWorldSpec& world) override
	{
		CExplosionWorldTest::ShapeWorld(world);
		// Adds to the services of the base world. The replacement only hands over the factory
		// function; blastFile is read later, when a unit gets its script.
		world.services |= SimServices({ESimService::GameHelper});
		world.replacements[ESimService::UnitScripts] = [] { CUnitScriptFactory::InitStatic(&MakeBlasterScript); };
	}
	void TearDown() override
	{
		ThreadPool::SetThreadCount(1);
		// The world goes before blastFile is cleared, since the scripts of its units were made
		// from that file.
		SimWorld::Kill();
		CUnitScriptEngine::KillStatic();
		model.pieceObjects.clear();
		blastFile = nullptr;
		CExplosionWorldTest::TearDown();
	}

	/// A loop of every kind of effect at the arm, then a random sleep.
	static std::vector<std::uint8_t> ScriptBytes()
	{
		using namespace cob;
		constexpr int Explode = 0x10071000;
		SCobWriter writer;
		writer.pieces = {"base", "arm"};
		// The closing JUMP to 0 makes this an endless loop, so a unit keeps emitting until its run
		// ends. The sleep is drawn between 100 and 400, which at 33 per Tick is about 4 to 13
		// frames.
		writer.Func("Create", {PUSH_CONST, 257,  EMIT_SFX,   1,          PUSH_CONST, 1024, EMIT_SFX,   1,
		                       PUSH_CONST, 1025, EMIT_SFX,   1,          PUSH_CONST, 0,    EMIT_SFX,   1,
		                       PUSH_CONST, 4097, EMIT_SFX,   1,          PUSH_CONST, 2048, EMIT_SFX,   1,
		                       PUSH_CONST, 26,   Explode,    1,          PUSH_CONST, 100,  PUSH_CONST, 400,
		                       RAND,       SLEEP, JUMP,      0});
		return writer.Bytes();
	}
	static CUnitScript* MakeBlasterScript(CUnit* unit) { return CUnitScriptFactory::CreateCOBScript(unit, blastFile); }

	// Plays the whole scenario from the same start: worker count, frame number, seed and world are
	// all set anew. Any further state that a run changes must be reset here as well, or two runs
	// differ for reasons that have nothing to do with effects.
	SSyncRun Run(bool effects, int maxParticles, int threads)
	{
		ThreadPool::SetThreadCount(threads);
		gs->frameNum = 0;
		// Seeded before the world is rebuilt, so synced draws made while building or spawning also
		// start from the same point.
		gsRNG.SetSeed(2024, true);
		SimWorld::Rebuild(SimServices({ESimService::QuadField, ESimService::UnitScripts, ESimService::Units,
		                               ESimService::Projectiles, ESimService::GameHelper}));
		projectileHandler.maxParticles = maxParticles;
		if (effects) {
			explGenHandler.Init();
			for (const char* weapon : {"gun", "boom"})
				const_cast<WeaponDef*>(weaponDefHandler->GetWeaponDef(weapon))->visuals.explosionGenerator = "custom:puff";
		} else {
			explGenHandler.Kill();
		}
		// Stands after the branch so that it works with the generators as this run has them, made
		// or killed.
		explGenHandler.LoadDefinitionGenerators();
		CUnitScriptEngine::InitStatic();

		// A grid of four by two, 20 apart, with the teams alternating: unit 5 stands at x 420, z
		// 420 in team 1.
		for (int i = 0; i < 8; ++i)
			Spawn("blaster", 400.0f + 20.0f * static_cast<float>(i % 4), 400.0f + 20.0f * static_cast<float>(i / 4), i % 2);
		SSyncRun run;
		for (int frame = 1; frame <= NumFrames; ++frame) {
			gs->frameNum = frame;
			// Called ahead of the updates, with the checksum read after the last of them, so an
			// entry covers the whole frame.
			CSyncChecker::NewFrame();
			unitHandler->UpdatePreFrame();
			unitHandler->Update();
			helper->Update();
			projectileHandler.Update();
			unitScriptEngine->Tick(33);
			unitHandler->UpdatePostAnimation();
			run.checksums.push_back(CSyncChecker::g_checksum);
			run.mostEffects = std::max(run.mostEffects, Registry(false).size());
		}
		run.rngState = {gsRNG.pcg.state, gsRNG.pcg.inc};
		return run;
	}

	// Static because MakeBlasterScript is passed as a plain function and has no fixture object to
	// ask.
	static inline CCobFile* blastFile = nullptr;
	std::array<S3DModelPiece, 2> pieces;
	std::unique_ptr<CCobFile> script;
};

TEST_F(ExplosionSyncTest, EffectsChangeNoSyncedBitWhateverTheBudgetOrTheWorkerCount)
{
	// Without a good number of effects in the reference, equal checksums would prove nothing.
	const SSyncRun reference = Run(true, 10000, 1);
	EXPECT_GT(reference.mostEffects, 100u) << "the scripts and explosions really make effects";
	// The first four cases each change one setting of the reference (true, 10000, 1); the last
	// changes all three at once.
	const struct {
		bool effects;
		int maxParticles;
		int threads;
	} cases[] = {{false, 10000, 1}, {true, 0, 1}, {true, 10000, 2}, {true, 10000, 8}, {false, 0, 8}};
	for (const auto& c : cases) {
		const SSyncRun other = Run(c.effects, c.maxParticles, c.threads);
		const std::string what = std::string(c.effects ? "effects" : "no effects") + ", budget " +
		                         std::to_string(c.maxParticles) + ", " + std::to_string(c.threads) + " threads";
		EXPECT_EQ(other.checksums, reference.checksums) << what;
		EXPECT_EQ(other.rngState, reference.rngState) << what;
	}
}
