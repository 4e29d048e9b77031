// A 600-frame battle on flat ground watched by the ground decals: gunners that
// leave tracks drive and shell targets that drive away, the shells' explosions
// scar the ground and a pad under its plate stands beside them. The per-frame
// sync checksum, unit states and synced generator state must be those of the
// same battle without decals, on 1, 2 and 8 worker threads; the decal list the
// battle left is written as a package and read back by a program without
// decals, field for field. The map's drawing half needs a real context (Mesa's
// software renderer); the decals themselves draw nothing here.
#include "../../../Sim/Weapons/WeaponTestUtil.h"
#include "../../../System/creg/CregTestUtil.h"
#include "../../GL/GLTestFixture.h"
#include "LuaHosting/EventHandler.h"
#include "Rendering/Env/Decals/GroundDecalHandler.h"
#include "Sim/MoveTypes/MoveType.h"
#include "Sim/Path/StraightLinePathManager.h"
#include "Sim/Projectiles/ExplosionListener.h"
#include "Sim/Projectiles/InterceptHandler.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Sight/LosHandler.h"
#include "Records/Command.h"
#include "Sim/Units/Scripts/UnitScriptFactory.h"
#include "System/GlobalRNG.h"
#include "System/Sync/SyncChecker.h"
#include "System/Threading/ThreadPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {
/// A script that aims at once and tells nothing else.
class CQuickAimScript : public CNullUnitScript {
public:
	explicit CQuickAimScript(CUnit* u) : CNullUnitScript(u) {}
	static CUnitScript* Make(CUnit* u) { return new (u->usMemBuffer.data()) CQuickAimScript(u); }
	void AimWeapon(int weaponNum, float, float) override
	{
		unit->weapons[static_cast<size_t>(weaponNum)]->angleGood = true;
	}
};

constexpr const char* BattleDefs = R"(
UnitDefs = {
	gunner = {name = 'Gunner', health = 30000, mass = 200, speed = 30, canMove = true, movementClass = 'tank2',
		footprintX = 1, footprintZ = 1, objectName = 'm.q3o', buildCostMetal = 50, weapons = {'shell'},
		sightDistance = 900, canAttack = true, fireState = 2, category = 'ground',
		turnRate = 800, leaveTracks = true, trackType = 'StdTank', trackStrength = 2, trackWidth = 24},
	target = {name = 'Target', health = 30000, mass = 200, speed = 15, canMove = true, movementClass = 'tank2',
		footprintX = 1, footprintZ = 1, objectName = 'm.q3o', buildCostMetal = 50, flankingBonusMode = 0,
		sightDistance = 900, fireState = 0, category = 'ground',
		turnRate = 800, leaveTracks = true, trackType = 'StdTank', trackStrength = 1, trackWidth = 16},
	pad = {name = 'Pad', health = 30000, mass = 200, speed = 0, footprintX = 4, footprintZ = 4, objectName = 'm.q3o',
		buildCostMetal = 50, category = 'ground', useBuildingGroundDecal = true, buildingGroundDecalType = 'pad.bmp',
		buildingGroundDecalSizeX = 6, buildingGroundDecalSizeY = 6},
},
WeaponDefs = {noweapon = {},
	shell = {weaponType = 'Cannon', turret = true, range = 600, weaponVelocity = 450, reloadTime = 1, areaOfEffect = 48,
		edgeEffectiveness = 1, impulseFactor = 0, accuracy = 600, damage = {default = 60}},
})";

/// The standard handler's CPU side: built inert (no GL), then switched on and subscribed as
/// the drawing program's handler subscribes, reading every ally team's events.
class CWatchingDecals : public CGroundDecalHandler {
public:
	void Watch()
	{
		SetReadAllyTeam(AllAccessTeam);
		eventHandler.AddClient(this);
		CExplosionCreator::AddExplosionListener(this);
	}
};

struct SBattle {
	/// Per frame: the sync checksum, then every unit's health and position bits, then the
	/// synced generator's state.
	std::vector<std::uint32_t> checksums;
	/// Whether the pad owned a plate after the rules took its decal away, and at the end
	/// after they laid it again.
	bool padPlateTakenAway = false;
	bool padPlateAtEnd = false;
	std::vector<std::vector<float>> units;
	std::vector<std::uint64_t> rngStates;
};

class GroundDecalBattleTest : public CWeaponWorldTest {
protected:
	static constexpr int Frames = 600;

	void SetUp() override
	{
		// the map's drawing half is linked here: it needs a context to load
		ASSERT_TRUE(context.ok) << "Mesa's software renderer gives no context";
		TarnelMath::Init();
		SetUpWorld(
		    MakeMapSpec(
		        MapSquares, MapSquares, [](int, int) { return uint16_t(0); }, GroundHeight, GroundHeight + 100.0f),
		    BattleDefs);
		FillSetup({0, 1}, 2, 16000);
	}
	void ShapeWorld(SSimWorldSpec& world) override
	{
		CWeaponWorldTest::ShapeWorld(world);
		world.services |= SimServices({ESimService::Sight});
		world.replacements[ESimService::UnitScripts] = [] { CUnitScriptFactory::InitStatic(&CQuickAimScript::Make); };
	}
	void TearDown() override
	{
		DropDecals();
		IGroundDecalDrawer::hasDecals = false;
		pathManager = &nullPathManager;
		ThreadPool::SetThreadCount(1);
		CWeaponWorldTest::TearDown();
	}

	void StartDecals()
	{
		IGroundDecalDrawer::hasDecals = false;
		handler = std::make_unique<CWatchingDecals>();
		IGroundDecalDrawer::hasDecals = true;
		// the atlas would give the scars their slots
		handler->maxUniqueScars = 3;
		handler->Watch();
		// the rules' object decals reach it on the bus, as they reach the drawing program's
		groundDecals.reset(handler.get());
	}
	void DropDecals()
	{
		// the battle's handler is lent to the instance, never given
		static_cast<void>(groundDecals.release());
		handler.reset();
	}
	bool PadOwnsAPlate(const CUnit* pad) const
	{
		return handler != nullptr && handler->FindOwnerEntry(CGroundDecalHandlerData::DecalOwner(pad)).has_value();
	}

	SBattle Run(int threads, bool decals)
	{
		ThreadPool::SetThreadCount(threads);
		gs->frameNum = 0;
		gsRNG.SetSeed(4321, true);
		SimWorld::Rebuild(
		    SimServices({ESimService::Teams, ESimService::QuadField, ESimService::Sight, ESimService::CommandAIs,
		                 ESimService::UnitScripts, ESimService::Units, ESimService::Projectiles}));
		helper->Init();
		for (const int code : {4, 8, 16, 128, 512, 1024})
			WeaponProjectileFactory::SetCreator(code, nullptr);
		CStraightLinePathManager paths;
		pathManager = &paths;
		DropDecals();
		IGroundDecalDrawer::hasDecals = false;
		if (decals)
			StartDecals();

		std::vector<CUnit*> all;
		all.push_back(SpawnSeen("pad", 450.0f, 500.0f, 0));
		for (int i = 0; i < 3; ++i) {
			CUnit* gunner = SpawnSeen("gunner", 200.0f, 300.0f + 120.0f * float(i), 0);
			CUnit* target = SpawnSeen("target", 650.0f, 300.0f + 120.0f * float(i), 1);
			all.push_back(gunner);
			all.push_back(target);
			target->commandAI->GiveCommand(Command(CMD_MOVE, 0, float3(900.0f, 0.0f, 200.0f + 250.0f * float(i))));
			gunner->commandAI->GiveCommand(Command(CMD_ATTACK, 0, static_cast<float>(target->id)));
		}

		SBattle b;
		for (int frame = 1; frame <= Frames; ++frame) {
			gs->frameNum = frame;
			CSyncChecker::NewFrame();
			unitHandler->UpdatePreFrame();
			unitHandler->Update();
			unitHandler->UpdatePostAnimation();
			losHandler->Update();
			projectileHandler.Update();
			interceptHandler.Update(false);
			eventHandler.GameFramePost(frame);
			// the rules take the pad's decal away and lay it again, as AddObjectDecal and
			// RemoveObjectDecal do; without decals nothing is there to reach
			if (frame == 100)
				eventHandler.ObjectDecalRemoved(all[0]);
			if (frame == 150)
				b.padPlateTakenAway = !PadOwnsAPlate(all[0]);
			if (frame == 200)
				eventHandler.ObjectDecalAdded(all[0]);
			if (frame == 300) {
				// the gunners drive on: their tracks turn and run on
				for (std::size_t i = 1; i < all.size(); i += 2)
					all[i]->commandAI->GiveCommand(Command(CMD_MOVE, 0, float3(400.0f, 0.0f, 700.0f)));
			}
			b.checksums.push_back(CSyncChecker::g_checksum);
			std::vector<float> state;
			for (const CUnit* u : all) {
				state.push_back(u->isDead ? -1.0f : u->health);
				state.push_back(u->pos.x);
				state.push_back(u->pos.y);
				state.push_back(u->pos.z);
			}
			b.units.push_back(std::move(state));
			std::uint64_t rng = 0;
			static_assert(sizeof(gsRNG) >= sizeof(rng));
			std::memcpy(&rng, &gsRNG, sizeof(rng));
			b.rngStates.push_back(rng);
		}
		b.padPlateAtEnd = PadOwnsAPlate(all[0]);
		pathManager = &nullPathManager;
		return b;
	}

	std::size_t DecalsOfKind(std::uint32_t kind) const
	{
		std::size_t n = 0;
		for (const GroundDecal& d : handler->decals)
			n += (d.GetKind() == kind) ? 1 : 0;
		return n;
	}

	ScopedConfig config;
	ScopedFakeWindowSystem sdl;
	ScopedRealContext context;
	ScopedGlobalRendering rendering;
	std::unique_ptr<CWatchingDecals> handler;
};

struct SRegistryDelete {
	void operator()(CGroundDecalHandlerData* data) const { CGroundDecalHandlerData::creg_class.DeleteInstance(data); }
};
} // namespace

TEST_F(GroundDecalBattleTest, DecalsChangeNoSyncedStateOnAnyThreadCountAndTheirSaveReadsWithoutThem)
{
	const SBattle plain = Run(1, false);
	ASSERT_EQ(plain.checksums.size(), std::size_t(Frames));
	for (const int threads : {1, 2, 8}) {
		SCOPED_TRACE(testing::Message() << threads << " workers");
		const SBattle drawn = Run(threads, true);
		EXPECT_GT(DecalsOfKind(GroundDecalKind::Explosion), 0u) << "the shells scarred the ground";
		EXPECT_GT(DecalsOfKind(GroundDecalKind::Track), 0u) << "the tanks left tracks";
		EXPECT_GE(DecalsOfKind(GroundDecalKind::Plate), 1u) << "the pad stands on its plate";
		EXPECT_TRUE(drawn.padPlateTakenAway) << "RemoveObjectDecal took the pad's plate away";
		EXPECT_TRUE(drawn.padPlateAtEnd) << "AddObjectDecal laid it again";
		for (std::size_t f = 0; f < plain.checksums.size(); ++f) {
			ASSERT_EQ(drawn.checksums[f], plain.checksums[f]) << "frame " << f + 1;
			ASSERT_EQ(drawn.units[f], plain.units[f]) << "frame " << f + 1;
			ASSERT_EQ(drawn.rngStates[f], plain.rngStates[f]) << "frame " << f + 1 << ": the synced generator";
		}
		const SBattle again = Run(threads, false);
		EXPECT_EQ(again.checksums, plain.checksums) << "without decals on this thread count";
	}

	// The block a game with decals writes is the handler data's form: a program without
	// decals (null drawer, headless) reads it into a plain instance, every field intact.
	Run(2, true);
	ASSERT_FALSE(handler->decals.empty());
	CGroundDecalHandlerData& live = *handler;
	// The owners point at units, which a whole saved game carries beside the block; alone
	// here they would drag the units into the package.
	EXPECT_FALSE(live.decalOwners.empty());
	live.decalOwners.clear();
	const creg_test::Bytes bytes = creg_test::SavePackage(live);
	const std::vector<GroundDecal> decals = live.decals;
	const std::vector<std::uint32_t> freeIds = live.freeIds;
	const std::uint32_t nextId = live.nextId;
	DropDecals();
	IGroundDecalDrawer::hasDecals = false;
	const std::unique_ptr<CGroundDecalHandlerData, SRegistryDelete> loaded(
	    creg_test::LoadPackage<CGroundDecalHandlerData>(bytes));
	ASSERT_NE(loaded, nullptr);
	ASSERT_EQ(loaded->decals.size(), decals.size());
	for (std::size_t i = 0; i < decals.size(); ++i)
		EXPECT_EQ(std::memcmp(&loaded->decals[i], &decals[i], sizeof(GroundDecal)), 0) << "decal " << i;
	EXPECT_EQ(loaded->freeIds, freeIds);
	EXPECT_EQ(loaded->nextId, nextId);
}
