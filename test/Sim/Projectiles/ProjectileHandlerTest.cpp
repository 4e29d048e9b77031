#include "ProjectileTestUtil.h"

#include "Sim/Projectiles/Unsynced/SmokeProjectile.h"
#include "System/GlobalRNG.h"
#include "System/creg/CregTestUtil.h"
#include "System/Sync/SyncChecker.h"
#include "System/Threading/ThreadPool.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

using ProjectileHandlerTest = CProjectileWorldTest;

namespace {
std::vector<int> MakeSynced(int n)
{
	std::vector<int> ids;
	for (int i = 0; i < n; ++i)
		ids.push_back(NewProjectile<CTestProjectile>(float3(100.0f, 50.0f, 100.0f), float3(), true)->id);
	return ids;
}
} // namespace

TEST_F(ProjectileHandlerTest, SyncedIdsAreDrawnFromTheSyncedGeneratorAndRepeatWithTheSeed)
{
	gsRNG.SetSeed(1234, true);
	const std::vector<int> first = MakeSynced(50);
	projectileHandler.Kill();
	projectileHandler.Init();
	gsRNG.SetSeed(1234, true);
	const std::vector<int> second = MakeSynced(50);
	EXPECT_EQ(first, second);
	for (const int id : first) {
		EXPECT_GE(id, 0);
		EXPECT_LT(id, CProjectileHandler::NumSyncedKeys);
	}
	EXPECT_NE(first, std::vector<int>(first.size(), first[0]));
	EXPECT_NE(first[1], first[0] + 1) << "not handed out in order";
}

TEST_F(ProjectileHandlerTest, OnlyWhenAllRandomSyncedKeysAreLiveDoesTheNextIdFollowThem)
{
	MakeSynced(CProjectileHandler::NumSyncedKeys);
	EXPECT_TRUE(Registry(true).freeKeys.empty());
	EXPECT_EQ(MakeSynced(1)[0], CProjectileHandler::NumSyncedKeys);
}

TEST_F(ProjectileHandlerTest, UnsyncedIdsReuseTheLastFreedFirst)
{
	CTestProjectile* a = Make(float3(), float3(), false);
	CTestProjectile* b = Make(float3(), float3(), false);
	CTestProjectile* c = Make(float3(), float3(), false);
	EXPECT_EQ((std::vector<int>{a->id, b->id, c->id}), (std::vector<int>{0, 1, 2}));
	a->Delete();
	c->Delete();
	projectileHandler.Update();
	// The pass destroys a first; c, moved into a's place, is destroyed after it.
	EXPECT_EQ(Make(float3(), float3(), false)->id, 2);
	EXPECT_EQ(Make(float3(), float3(), false)->id, 0);
	EXPECT_EQ(Make(float3(), float3(), false)->id, 3);
}

TEST_F(ProjectileHandlerTest, CreationEventsAtRegistrationDestructionEventsAtTheNextPassNoneOnKill)
{
	CProjectileEventLog events;
	CTestProjectile* s = Make(float3(100.0f, 50.0f, 100.0f), float3(), true);
	CTestProjectile* u = Make(float3(100.0f, 50.0f, 100.0f), float3(), false);
	const std::string sid = std::to_string(s->id);
	const std::string uid = std::to_string(u->id);
	EXPECT_EQ(events.log, (std::vector<std::string>{"created " + sid, "render created " + sid, "render created " + uid}))
	    << "only synced projectiles reach the synced event";
	EXPECT_FALSE(s->createMe);
	s->Delete();
	u->Delete();
	EXPECT_EQ(events.log.size(), 3u);
	projectileHandler.Update();
	EXPECT_EQ(events.log, (std::vector<std::string>{"created " + sid, "render created " + sid, "render created " + uid,
	                                                "render destroyed " + sid, "destroyed " + sid,
	                                                "render destroyed " + uid}));

	events.log.clear();
	Make(float3(100.0f, 50.0f, 100.0f), float3(), true);
	Make(float3(), float3(), false);
	events.log.clear();
	projectileHandler.Kill();
	EXPECT_TRUE(events.log.empty());
	EXPECT_TRUE(Registry(true).empty());
	EXPECT_TRUE(Registry(false).empty());
	EXPECT_EQ(projMemPool.NumLive(), 0u);
}

TEST_F(ProjectileHandlerTest, TheProjectileMovedIntoADeletedOnesPlaceIsStillUpdatedThatFrame)
{
	for (const bool synced : {true, false}) {
		CTestProjectile* a = Make(float3(100.0f, 50.0f, 100.0f), float3(), synced);
		CTestProjectile* b = Make(float3(100.0f, 50.0f, 100.0f), float3(), synced);
		CTestProjectile* c = Make(float3(100.0f, 50.0f, 100.0f), float3(), synced);
		a->Delete();
		projectileHandler.Update();
		ASSERT_EQ(Registry(synced).size(), 2u);
		EXPECT_EQ(Registry(synced)[0], c) << synced;
		EXPECT_EQ(c->updates, 1) << synced;
		EXPECT_EQ(b->updates, 1) << synced;
	}
}

TEST_F(ProjectileHandlerTest, EffectsSpawnedDuringTheParallelPassAreAddedAndAnnouncedAfterIt)
{
	ThreadPool::SetMaxThreadsOverride(4);
	ThreadPool::SetThreadCount(4);
	CProjectileEventLog events;
	std::vector<CTestProjectile*> spawners;
	for (int i = 0; i < 200; ++i) {
		spawners.push_back(Make(float3(100.0f, 50.0f, 100.0f), float3(), false));
		spawners.back()->spawnEvery = 1;
	}
	events.log.clear();
	projectileHandler.Update();
	ThreadPool::SetThreadCount(1);
	ThreadPool::SetMaxThreadsOverride(0);

	ASSERT_EQ(Registry(false).size(), 400u);
	EXPECT_TRUE(Registry(false).IsConsistent());
	EXPECT_EQ(events.log.size(), 200u) << "every child announced once, by the main thread";
	int childUpdates = 0;
	for (std::size_t i = 200; i < 400; ++i) {
		const CProjectile* child = Registry(false)[i];
		EXPECT_FALSE(child->createMe);
		childUpdates += static_cast<const CTestProjectile*>(child)->updates;
	}
	EXPECT_EQ(childUpdates, 0) << "children get their first update in the next frame";
}

TEST_F(ProjectileHandlerTest, ParticleCountsTheNewcomersOnceAndSaturationAlwaysDrawsTheUnsyncedGenerator)
{
	projectileHandler.maxParticles = 10;
	for (int i = 0; i < 4; ++i)
		Make(float3(), float3(), false);
	EXPECT_EQ(projectileHandler.GetCurrentParticles(), 4);
	EXPECT_EQ(projectileHandler.GetCurrentParticles(), 4);

	CGlobalUnsyncedRNG reference = guRNG;
	EXPECT_FLOAT_EQ(projectileHandler.GetParticleSaturation(false), 0.4f);
	reference.NextFloat();
	EXPECT_EQ(guRNG.NextInt(), reference.NextInt()) << "the saturation drew once, randomize or not";

	projectileHandler.maxParticles = 0;
	EXPECT_FLOAT_EQ(projectileHandler.GetParticleSaturation(false), 4.0f);
}

TEST_F(ProjectileHandlerTest, AReadBackHandlerAnnouncesEveryProjectileAgainInItsFirstPass)
{
	std::vector<int> ids;
	for (int i = 0; i < 5; ++i) {
		CSmokeProjectile* s = NewProjectile<CSmokeProjectile>(nullptr, float3(100.0f, 50.0f, 100.0f),
		                                                      float3(0.0f, 1.0f, 0.0f), 90.0f, 6.0f, 0.4f, 0.5f);
		ids.push_back(s->id);
	}
	Registry(false)[1]->Delete();
	projectileHandler.Update();
	const creg_test::Bytes package = creg_test::SavePackage(projectileHandler);
	const std::vector<int> freeKeys = Registry(false).freeKeys;
	projectileHandler.Kill();
	projectileHandler.Init();

	CProjectileHandler* loaded = creg_test::LoadPackage<CProjectileHandler>(package);
	ASSERT_NE(loaded, nullptr);
	ASSERT_TRUE(loaded->IsConsistent());
	EXPECT_EQ(loaded->projectiles[false].size(), 4u);
	EXPECT_EQ(loaded->projectiles[false].freeKeys, freeKeys);
	for (const CProjectile* p : loaded->projectiles[false]) {
		EXPECT_TRUE(p->createMe) << "not saved: announced again";
		EXPECT_FLOAT_EQ(static_cast<const CSmokeProjectile*>(p)->age, 1.0f / 90.0f);
	}

	projectileHandler.projectiles = loaded->projectiles;
	loaded->projectiles = {};
	CProjectileHandler::creg_class.DeleteInstance(loaded);
	CProjectileEventLog events;
	projectileHandler.Update();
	EXPECT_EQ(events.log.size(), 4u);
	for (const CProjectile* p : Registry(false))
		EXPECT_FALSE(p->createMe);
}
