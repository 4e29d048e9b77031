/*
 * Checks how the projectile handler hands out ids, announces projectiles, walks its two
 * registries, counts particles and comes back from a save. The synced and the unsynced registry
 * each keep their projectiles in a dense list where the last one fills a deleted one's place.
 * Deleting only marks a projectile; the next handler update destroys it and sends the events. The
 * unsynced walk may run on several threads, yet its result must equal that of a serial walk, which
 * a small model in this code computes. Tests that change the thread count set it back afterwards.
 */
#include "ProjectileTestUtil.h"

#include "Rendering/Env/Particles/Effects/SmokeProjectile.h"
#include "Sim/Projectiles/FireProjectile.h"
#include "System/GlobalRNG.h"
#include "System/Sync/SyncChecker.h"
#include "System/Threading/ThreadPool.h"
#include "System/creg/CregTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

using ProjectileHandlerTest = CProjectileWorldTest;

namespace {
// The ids come back in creation order, which lets the seed test compare two runs element by
// element.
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
	// Repeating the ids takes both steps: emptying the handler brings all keys back, and seeding
	// again repeats the draws among them.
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
	// The random keys are 0 to NumSyncedKeys - 1, so NumSyncedKeys is the first id past them.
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
	// Both freed ids are in use again and b still holds 1, so the next id is a new one.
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
	// Cleared when the creation is announced, so that a later pass does not announce it again.
	EXPECT_FALSE(s->createMe);
	s->Delete();
	u->Delete();
	// Still the three creation events: Delete has only marked the two.
	EXPECT_EQ(events.log.size(), 3u);
	projectileHandler.Update();
	// On the way out the render event comes before the synced one, the reverse of the creation.
	// The synced registry is handled before the unsynced one.
	EXPECT_EQ(events.log, (std::vector<std::string>{"created " + sid, "render created " + sid, "render created " + uid,
	                                                "render destroyed " + sid, "destroyed " + sid,
	                                                "render destroyed " + uid}));

	events.log.clear();
	Make(float3(100.0f, 50.0f, 100.0f), float3(), true);
	Make(float3(), float3(), false);
	// Drops the creation events of the two new projectiles, so anything left in the log would come
	// from Kill.
	events.log.clear();
	projectileHandler.Kill();
	EXPECT_TRUE(events.log.empty());
	EXPECT_TRUE(Registry(true).empty());
	EXPECT_TRUE(Registry(false).empty());
	EXPECT_EQ(projMemPool.NumLive(), 0u);
}

TEST_F(ProjectileHandlerTest, TheProjectileMovedIntoADeletedOnesPlaceIsStillUpdatedThatFrame)
{
	// Both registries are tried, as the synced and the unsynced projectiles are walked separately.
	for (const bool synced : {true, false}) {
		CTestProjectile* a = Make(float3(100.0f, 50.0f, 100.0f), float3(), synced);
		CTestProjectile* b = Make(float3(100.0f, 50.0f, 100.0f), float3(), synced);
		CTestProjectile* c = Make(float3(100.0f, 50.0f, 100.0f), float3(), synced);
		a->Delete();
		// c is last and moves into place 0. The walk has to look at that place again before it
		// goes on, or c would miss its update.
		projectileHandler.Update();
		ASSERT_EQ(Registry(synced).size(), 2u);
		EXPECT_EQ(Registry(synced)[0], c) << synced;
		EXPECT_EQ(c->updates, 1) << synced;
		EXPECT_EQ(b->updates, 1) << synced;
	}
}

TEST_F(ProjectileHandlerTest, SyncedProjectilesAddedDuringTheSyncedPassJoinAfterItWhileTheRegistryGrows)
{
	// Enough spawners that the registry must grow while the pass walks it.
	for (int i = 0; i < 100; ++i) {
		// Each spawner adds one synced child in its only update here, which doubles the registry
		// during the walk.
		CTestProjectile* spawner = Make(float3(100.0f, 50.0f, 100.0f), float3(), true);
		spawner->spawnEvery = 1;
		spawner->spawnSynced = true;
	}
	projectileHandler.Update();

	ASSERT_EQ(Registry(true).size(), 200u);
	EXPECT_TRUE(Registry(true).IsConsistent());
	int spawnerUpdates = 0;
	int childUpdates = 0;
	for (std::size_t i = 0; i < Registry(true).size(); ++i) {
		// Every projectile here is a CTestProjectile, so the cast holds. Only the parents have
		// spawnEvery set, which tells them from their children.
		const auto* p = static_cast<const CTestProjectile*>(Registry(true)[i]);
		(p->spawnEvery > 0 ? spawnerUpdates : childUpdates) += p->updates;
	}
	EXPECT_EQ(spawnerUpdates, 100);
	EXPECT_EQ(childUpdates, 0) << "children get their first update in the next frame";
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
	// Removes the 200 creation events of the spawners, leaving the count below to the children.
	events.log.clear();
	projectileHandler.Update();
	// Put back before the assertions, because a failing ASSERT leaves the test at once.
	ThreadPool::SetThreadCount(1);
	ThreadPool::SetMaxThreadsOverride(0);

	ASSERT_EQ(Registry(false).size(), 400u);
	EXPECT_TRUE(Registry(false).IsConsistent());
	EXPECT_EQ(events.log.size(), 200u) << "every child announced once, by the main thread";
	int childUpdates = 0;
	// Children are appended behind the 200 parents, so they hold places 200 to 399.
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
	// Asked twice on purpose: effects counted as newcomers by the first call must not be added
	// again by the second.
	EXPECT_EQ(projectileHandler.GetCurrentParticles(), 4);

	// A copy of the generator in its present state. After one draw from the copy, the next
	// integers of both agree only if the handler drew exactly once too.
	CGlobalUnsyncedRNG reference = guRNG;
	// Four particles of at most ten give 0.4.
	EXPECT_FLOAT_EQ(projectileHandler.GetParticleSaturation(false), 0.4f);
	reference.NextFloat();
	EXPECT_EQ(guRNG.NextInt(), reference.NextInt()) << "the saturation drew once, randomize or not";

	// A limit of zero must not divide by zero; the result is the same as for a limit of one, 4 /
	// 1.
	projectileHandler.maxParticles = 0;
	EXPECT_FLOAT_EQ(projectileHandler.GetParticleSaturation(false), 4.0f);
}

// A save holds the synced projectiles alone: the effects in flight are the drawer's.
TEST_F(ProjectileHandlerTest, AReadBackHandlerHoldsNoEffectsAndAnnouncesEverySyncedProjectileAgain)
{
	for (int i = 0; i < 5; ++i)
		NewProjectile<CFireProjectile>(float3(100.0f + 10.0f * i, 50.0f, 100.0f), float3(), nullptr, 64, 10, 60.0f, 5.0f);
	for (int i = 0; i < 3; ++i)
		NewProjectile<CSmokeProjectile>(nullptr, float3(100.0f, 50.0f, 100.0f), float3(0.0f, 1.0f, 0.0f), 90.0f, 6.0f,
		                                0.4f, 0.5f);
	// Destroying one of the five leaves four to save and gives a key back, so the saved free keys
	// are no longer those of a handler that only handed keys out.
	Registry(true)[1]->Delete();
	projectileHandler.Update();
	const creg_test::Bytes package = creg_test::SavePackage(projectileHandler);
	// Copied before Kill resets it. The order matters as well as the content, since later ids are
	// drawn from this list.
	const std::vector<int> freeKeys = Registry(true).freeKeys;
	projectileHandler.Kill();
	projectileHandler.Init();

	CProjectileHandler* loaded = creg_test::LoadPackage<CProjectileHandler>(package);
	ASSERT_NE(loaded, nullptr);
	ASSERT_TRUE(loaded->IsConsistent());
	EXPECT_EQ(loaded->projectiles[false].size(), 0u) << "no effect comes back";
	EXPECT_EQ(loaded->projectiles[true].size(), 4u);
	EXPECT_EQ(loaded->projectiles[true].freeKeys, freeKeys);
	for (const CProjectile* p : loaded->projectiles[true])
		EXPECT_TRUE(p->createMe) << "not saved: announced again";

	projectileHandler.projectiles = loaded->projectiles;
	// Emptied before the loaded handler is deleted, so that the projectiles belong to the global
	// handler alone.
	loaded->projectiles = {};
	CProjectileHandler::creg_class.DeleteInstance(loaded);
	CProjectileEventLog events;
	projectileHandler.Update();
	// Counts the entries that begin with the given text. Render events begin with "render", so
	// "created " matches the synced ones only.
	const auto told = [&events](const char* what) {
		return std::count_if(events.log.begin(), events.log.end(),
		                     [what](const std::string& e) { return e.starts_with(what); });
	};
	EXPECT_EQ(told("created "), 4) << "the simulation hears of each again";
	EXPECT_EQ(told("render created "), 4) << "and so does the drawer";
	for (const CProjectile* p : Registry(true))
		EXPECT_FALSE(p->createMe);
}

namespace {
/// One frame of an unsynced registry walked the plain serial way: the deleted
/// ones leave in index order, each replaced by the last; the survivors' children
/// follow in their parents' order. Returns the x positions in registry order and
/// appends the destroyed ids to `destroyed`.
std::vector<float> SerialFrame(std::vector<float> xs, const std::vector<bool>& dies, const std::vector<bool>& spawns,
                               std::vector<int>& destroyed)
{
	// Holds original indices, which are also the ids, because an empty unsynced registry hands out
	// 0, 1, 2 and so on.
	std::vector<int> slots(xs.size());
	for (std::size_t i = 0; i < slots.size(); ++i)
		slots[i] = static_cast<int>(i);
	for (std::size_t i = 0; i < slots.size();) {
		if (!dies[static_cast<std::size_t>(slots[i])]) {
			++i;
			continue;
		}
		destroyed.push_back(slots[i]);
		// The index stays where it is, so the one moved in is examined next. With four effects of
		// which 0 and 3 die, 3 moves into place 0 and goes too, then 2 moves in: destroyed is 0, 3
		// and the order left is 2, 1.
		slots[i] = slots.back();
		slots.pop_back();
	}
	std::vector<float> order;
	for (const int s : slots)
		order.push_back(xs[static_cast<std::size_t>(s)]);
	// A second loop, because children come after all the survivors. Each is found by its parent's
	// x, where it was spawned.
	for (const int s : slots) {
		if (spawns[static_cast<std::size_t>(s)])
			order.push_back(xs[static_cast<std::size_t>(s)]);
	}
	return order;
}
} // namespace

TEST_F(ProjectileHandlerTest, ParallelPassWalksKeepTheSerialOrderOnOneTwoAndEightThreads)
{
	// Several chunks of effects; some are deleted, some fall under the water line with
	// collisions on, a run at the end of the registry goes too, and some spawn a child.
	constexpr int N = 3000;
	std::vector<float> xs(N);
	std::vector<bool> dies(N);
	std::vector<bool> spawns(N);
	for (int i = 0; i < N; ++i) {
		// Every x is different and exact in a float, so it identifies the effect wherever it
		// moves.
		xs[static_cast<std::size_t>(i)] = 10.0f + static_cast<float>(i);
		// The reasons may overlap: 25 is a multiple of 5 and also leaves 3 when divided by 11, yet
		// it must be destroyed just once.
		dies[static_cast<std::size_t>(i)] = (i % 5 == 0) || (i % 11 == 3) || i >= N - 7;
		spawns[static_cast<std::size_t>(i)] = (i % 7 == 2);
	}
	std::vector<int> expectedDestroyed;
	const std::vector<float> expected = SerialFrame(xs, dies, spawns, expectedDestroyed);

	ThreadPool::SetMaxThreadsOverride(8);
	for (const int threads : {1, 2, 8}) {
		ThreadPool::SetThreadCount(threads);
		// Starts the ids at 0 again for each thread count, which the expected destroyed ids rely
		// on.
		projectileHandler.Kill();
		projectileHandler.Init();
		for (int i = 0; i < N; ++i) {
			const bool underWater = (i % 11 == 3);
			CTestProjectile* p = Make(float3(xs[static_cast<std::size_t>(i)], underWater ? -5.0f : 50.0f, 100.0f),
			                          float3(), false);
			// These effects are not deleted by the test; the collision check of the coming update
			// does it, in the same walk that removes the marked ones.
			p->checkCol = underWater;
			p->spawnEvery = spawns[static_cast<std::size_t>(i)] ? 1 : 0;
			if (i % 5 == 0 || i >= N - 7)
				p->Delete();
		}
		// Created after the effects, so the log begins with the events of the update.
		CProjectileEventLog events;
		projectileHandler.Update();

		std::vector<float> order;
		int particles = 0;
		for (const CProjectile* p : Registry(false)) {
			order.push_back(p->pos.x);
			particles += p->GetProjectilesCount();
		}
		EXPECT_EQ(order, expected) << threads << " threads";
		std::vector<std::string> destroyedLog;
		for (const int id : expectedDestroyed)
			destroyedLog.push_back("render destroyed " + std::to_string(id));
		ASSERT_GE(events.log.size(), destroyedLog.size()) << threads << " threads";
		// Only the front of the log is compared: the children's creation events follow once all
		// destructions are told.
		EXPECT_EQ(std::vector<std::string>(events.log.begin(), events.log.begin() + static_cast<long>(destroyedLog.size())),
		          destroyedLog)
		    << threads << " threads: destruction events in the serial order";
		EXPECT_EQ(projectileHandler.GetCurrentParticles(), particles) << threads << " threads";
		EXPECT_TRUE(Registry(false).IsConsistent());
	}
	ThreadPool::SetThreadCount(1);
	ThreadPool::SetMaxThreadsOverride(0);
}

TEST_F(ProjectileHandlerTest, ParallelPassEffectsThatTurnCollisionsOnAreTestedTheNextFrameOnOneTwoAndEightThreads)
{
	// Every effect sits under the water line, so its first collision test deletes it.
	// Effect i turns its collisions on in its update 1 + i % 3 (never when i % 7 == 0) and
	// so leaves in the next frame; several chunks, and deletions move effects about.
	constexpr int N = 3000;
	// Effect 5 turns its collisions on in update 1 + 5 % 3 = 3 and is gone after frame 4. Effect 7
	// returns 0 and stays.
	const auto turnsOnAt = [](int i) { return (i % 7 == 0) ? 0 : 1 + i % 3; };
	const auto survivorsAfter = [&](int frame) {
		std::vector<float> xs;
		for (int i = 0; i < N; ++i) {
			// Equality still survives, because a frame's checks run before its updates: collisions
			// turned on in frame 2 are first tested in frame 3.
			if (turnsOnAt(i) == 0 || turnsOnAt(i) >= frame)
				xs.push_back(static_cast<float>(i));
		}
		return xs;
	};
	ThreadPool::SetMaxThreadsOverride(8);
	for (const int threads : {1, 2, 8}) {
		ThreadPool::SetThreadCount(threads);
		projectileHandler.Kill();
		projectileHandler.Init();
		for (int i = 0; i < N; ++i)
			Make(float3(static_cast<float>(i), -5.0f, 100.0f), float3(), false)->collideFrom = turnsOnAt(i);
		// The latest turn is in update 3, so the fourth frame removes the last of those that
		// leave.
		for (int frame = 1; frame <= 4; ++frame) {
			projectileHandler.Update();
			std::vector<float> xs;
			int newcomers = 0;
			for (const CProjectile* p : Registry(false)) {
				// The original effects have x from 0 up, the ones added between frames have x from
				// -1 to -5.
				if (p->pos.x >= 0.0f)
					xs.push_back(p->pos.x);
				else
					++newcomers;
			}
			// Deletions move effects to other places, while the expected list is in rising order.
			std::sort(xs.begin(), xs.end());
			EXPECT_EQ(xs, survivorsAfter(frame)) << threads << " threads, frame " << frame;
			// The five added after the previous frame must be gone already, even though their
			// collisions were turned on outside any pass.
			EXPECT_EQ(newcomers, 0) << threads << " threads, frame " << frame;
			// Made between frames with collisions on, after the parallel pass: tested next frame.
			for (int k = 1; k <= 5; ++k)
				Make(float3(-static_cast<float>(k), -5.0f, 100.0f), float3(), false)->checkCol = true;
		}
	}
	ThreadPool::SetThreadCount(1);
	ThreadPool::SetMaxThreadsOverride(0);
}
