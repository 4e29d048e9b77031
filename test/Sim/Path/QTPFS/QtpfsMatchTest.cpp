// A scripted match on the quad-tree finder: walkers of four ally teams on a
// generated 1024-square map take trips (several on the same trip, some to
// closed goals), ask for waypoints from the parallel movement phase as move
// types do, while buildings go up and craters are dug under their paths and
// synced Lua asks for immediate paths. Every frame's hash of every synced path
// record, of the walkers and (every few frames) of the layers must be the same
// on 1, 2 and 8 threads, with searches inline or in the background; unsynced
// requests made on one machine only must leave them unchanged; and both
// compilers must compute the golden values.
#include "Map/MemoryReadMap.h"
#include "Map/ReadMap.h"
#include "Sim/Path/QTPFS/Components.h"
#include "Sim/Path/QTPFS/PathManager.h"
#include "Sim/Path/QTPFS/QtpfsSearchUtil.h"
#include "Sim/Path/QTPFS/QtpfsWorldFixture.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/SimWorldTestUtil.h"
#include "System/Sync/SyncChecker.h"
#include "System/Threading/ThreadPool.h"
#include "TestGolden.h"
#include "streflop/streflop_math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {
using namespace QTPFS;

struct SLcg {
	uint32_t s;
	int Next(int n)
	{
		s = s * 1103515245u + 12345u;
		return int((s >> 8) % uint32_t(n));
	}
};

struct SMatchSize {
	int walkers;
	int frames;
};

struct SWalker {
	std::unique_ptr<sim_world_test::CPlainSolidObject> body;
	unsigned path = 0;
	float3 goal;
	float3 waypoint;
	bool haveWaypoint = false;
	unsigned layer = 0;
	int trips = 0;
};

class QtpfsMatchTest : public CQtpfsWorldTest {
protected:
	static qtpfs_test::SWorldSpec Spec()
	{
		qtpfs_test::SWorldSpec spec = qtpfs_test::GeneratedWorld(1024, 1024, 5);
		const std::vector<std::string> all = qtpfs_test::EightMoveDefs();
		// a small tank, a large bot and a hover: three footprints, water crossed or not
		spec.moveDefs = {all[0], all[2], all[4]};
		return spec;
	}

	void Load()
	{
		qtpfs_test::DropManager(manager);
		ResetRegistry();
		// a fresh process: the same ids on every machine
		registry.Reset();
		unsyncedRegistry.Reset();
		world.Build(Spec());
		manager = std::make_unique<PathManager>();
		pathManager = manager.get();
		manager->Finalize();
		gs->frameNum = 0;
	}

	// One draw per statement: the order of a call's arguments is up to the compiler.
	float3 OpenPoint(SLcg& r) const
	{
		const int x = 8 + r.Next(1008);
		const int z = 8 + r.Next(1008);
		return qtpfs_test::SquareCentre(x, z);
	}

	void NewTrip(SWalker& w, SLcg& r, int i)
	{
		if (w.path != 0)
			manager->DeletePath(w.path, (w.trips & 3) == 0);
		// pairs share their trips; every 16th goes to a goal it cannot reach
		if ((i & 1) == 1 && walkers[std::size_t(i - 1)].path != 0 && (w.trips & 1) == 0) {
			const SWalker& lead = walkers[std::size_t(i - 1)];
			w.body->pos = lead.body->pos;
			w.goal = lead.goal;
		} else if ((i & 15) == 0) {
			const int2 g = blockedGoals[std::size_t(r.Next(int(blockedGoals.size())))];
			w.goal = qtpfs_test::SquareCentre(g.x, g.y);
		} else {
			w.goal = OpenPoint(r);
		}
		w.path = manager->RequestPath(w.body.get(), &moveDefHandler.moveDefs[w.layer], w.body->pos, w.goal, 16.0f,
		                              true, false);
		w.haveWaypoint = false;
		++w.trips;
	}

	/// What move types do in their parallel phase: ask for the next waypoint when the
	/// current one is reached or not yet usable, and step towards it.
	void MoveWalker(SWalker& w)
	{
		if (w.path == 0)
			return;
		const float3 pos = w.body->pos;
		const float dx = w.waypoint.x - pos.x;
		const float dz = w.waypoint.z - pos.z;
		if (!w.haveWaypoint || w.waypoint.y == -1.0f || dx * dx + dz * dz < 64.0f) {
			w.waypoint = manager->NextWayPoint(w.body.get(), w.path, 0, pos, 16.0f, true);
			w.haveWaypoint = true;
		}
		if (w.waypoint.x == -1.0f && w.waypoint.z == -1.0f)
			return;
		const float ex = w.waypoint.x - pos.x;
		const float ez = w.waypoint.z - pos.z;
		const float d = math::sqrt(ex * ex + ez * ez);
		if (d <= 0.0f)
			return;
		const float step = (d < 6.0f) ? d : 6.0f;
		w.body->pos.x = pos.x + ex / d * step;
		w.body->pos.z = pos.z + ez / d * step;
	}

	/// One machine's match; its per-frame hashes.
	std::vector<uint64_t> Play(const SMatchSize& size, bool unsyncedTraffic)
	{
		Load();
		SLcg r{77};
		SLcg local{1234};
		walkers.clear();
		walkers.resize(std::size_t(size.walkers));
		for (int i = 0; i < size.walkers; ++i) {
			SWalker& w = walkers[std::size_t(i)];
			w.body = std::make_unique<sim_world_test::CPlainSolidObject>();
			w.body->team = i % 4;
			w.body->allyteam = i % 4;
			w.body->pos = OpenPoint(r);
			w.layer = unsigned(i % 3);
		}
		std::vector<unsigned> luaPaths;
		std::vector<unsigned> unsyncedPaths;
		std::vector<uint64_t> hashes;
		CMemoryReadMap* map = static_cast<CMemoryReadMap*>(readMap);
		for (int f = 1; f <= size.frames; ++f) {
			gs->frameNum = f;
			// the movement phase, on the pool as the ground move types run it
			for_mt(0, int(walkers.size()), [this](int i) { MoveWalker(walkers[std::size_t(i)]); });
			for (int i = 0; i < int(walkers.size()); ++i) {
				SWalker& w = walkers[std::size_t(i)];
				const float gx = w.goal.x - w.body->pos.x;
				const float gz = w.goal.z - w.body->pos.z;
				const bool arrived = gx * gx + gz * gz < 16.0f * 16.0f;
				const bool stuck = w.path != 0 && w.haveWaypoint && w.waypoint.y != -1.0f &&
				                   manager->CurrentWaypointIsUnreachable(w.path) &&
				                   (w.waypoint.x - w.body->pos.x) * (w.waypoint.x - w.body->pos.x) +
				                           (w.waypoint.z - w.body->pos.z) * (w.waypoint.z - w.body->pos.z) <
				                       64.0f;
				if (w.path == 0 || arrived || stuck || (f + i) % 400 == 0)
					NewTrip(w, r, i);
				else if (manager->PathUpdated(w.path)) {
					manager->ClearPathUpdated(w.path);
					w.haveWaypoint = false;
				}
			}
			if (f % 40 == 0) {
				// a building goes up somewhere
				const int x = 16 + r.Next(980), z = 16 + r.Next(980);
				const int w = 4 + r.Next(8);
				const int d = 4 + r.Next(8);
				const SRectangle b(x, z, x + w, z + d);
				world.AddStructure(b);
				manager->TerrainChange(unsigned(b.x1), unsigned(b.y1), unsigned(b.x2), unsigned(b.y2), 3);
			}
			if (f % 55 == 0) {
				// a crater under a walker's feet
				const SWalker& w = walkers[std::size_t(r.Next(int(walkers.size())))];
				const int cx = std::clamp(int(w.body->pos.x / 8.0f), 6, 1016);
				const int cz = std::clamp(int(w.body->pos.z / 8.0f), 6, 1016);
				const SRectangle c(cx - 5, cz - 5, cx + 5, cz + 5);
				map->SetHeights(c, -30.0f);
				manager->TerrainChange(unsigned(c.x1), unsigned(c.y1), unsigned(c.x2 + 1), unsigned(c.y2 + 1), 0);
			}
			if (f % 10 == 0) {
				// synced Lua asks for a path at once and forgets it a little later
				const unsigned layer = unsigned(r.Next(3));
				const float3 from = OpenPoint(r);
				const float3 to = OpenPoint(r);
				const unsigned id = manager->RequestPath(nullptr, &moveDefHandler.moveDefs[layer], from, to, 8.0f, true, true);
				if (id != 0)
					luaPaths.push_back(id);
				if (luaPaths.size() > 4) {
					manager->DeletePath(luaPaths.front(), false);
					luaPaths.erase(luaPaths.begin());
				}
			}
			if (unsyncedTraffic && f % 3 == 0) {
				// a widget on this machine only
				const unsigned layer = unsigned(local.Next(3));
				const float3 from = OpenPoint(local);
				const float3 to = OpenPoint(local);
				const bool immediate = local.Next(2) == 0;
				const unsigned id = manager->RequestPath(nullptr, &moveDefHandler.moveDefs[layer], from, to, 8.0f, false, immediate);
				if (id != 0) {
					unsyncedPaths.push_back(id);
					manager->NextWayPoint(nullptr, id, 0, OpenPoint(local), 0.0f, false);
				}
				if (unsyncedPaths.size() > 6) {
					manager->DeletePath(unsyncedPaths.front(), false);
					unsyncedPaths.erase(unsyncedPaths.begin());
				}
			}
			manager->Update();
			hashes.push_back(FrameHash(f));
			const auto sizeOf = [](const auto* st) { return st == nullptr ? std::size_t(0) : st->Size(); };
			stats.dirty += sizeOf(registry.FindStorage<PathIsDirty>());
			stats.shared = std::max(stats.shared, sizeOf(registry.FindStorage<SharedPathChain>()));
			registry.Each<IPath>([&](ecs::Entity, const IPath& p) {
				stats.partial += (!p.haveFullPath && p.havePath) ? 1 : 0;
				stats.updated += (p.numPathUpdates > 0) ? 1 : 0;
				stats.nodeRoutes += p.nodes.empty() ? 0 : 1;
			});
		}
		for (SWalker& w : walkers) {
			if (w.path != 0)
				manager->DeletePath(w.path, true);
		}
		for (unsigned id : luaPaths)
			manager->DeletePath(id, true);
		for (unsigned id : unsyncedPaths)
			manager->DeletePath(id, true);
		qtpfs_test::DropManager(manager);
		walkers.clear();
		return hashes;
	}

	uint64_t FrameHash(int f) const
	{
		CGoldenDigest d;
		const auto addPath = [&](ecs::Entity e, const IPath& p) {
			d.Add(uint32_t(e));
			d.Add(p.pathType);
			d.Add(p.nextPointIndex);
			d.Add(p.repathTriggerIndex);
			d.Add(p.numPathUpdates);
			d.Add(p.repairPointIndex);
			d.Add(p.hash.key);
			d.Add(p.virtualHash.key);
			d.Add(uint32_t(p.haveFullPath) | uint32_t(p.havePath) << 1 | uint32_t(p.boundingBoxFromNodes) << 2 |
			      uint32_t(p.isRawPath) << 3 | uint32_t(p.repathRequested) << 4);
			d.Add(uint32_t(p.points.size()));
			for (const float3& q : p.points) {
				d.Add(q.x);
				d.Add(q.z);
			}
			d.Add(uint32_t(p.nodes.size()));
			for (const IPath::PathNodeData& n : p.nodes)
				d.Add(n.nodeNumber);
			d.Add(p.boundingBoxMins.x);
			d.Add(p.boundingBoxMaxs.z);
		};
		registry.Each<IPath>(addPath);


		registry.Each<ExternallyManagedSyncedIPath>(addPath);
		const auto addMarks = [&](const auto* storage) {
			// a storage made by an earlier run in this process counts as none while empty
			if (storage == nullptr || storage->Size() == 0) {
				d.Add(0u);
				return;
			}
			d.Add(uint32_t(storage->Size()));
			for (ecs::Entity e : storage->Packed())
				d.Add(uint32_t(e));
		};
		addMarks(registry.FindStorage<PathIsDirty>());
		addMarks(registry.FindStorage<PathSearchRef>());
		addMarks(registry.FindStorage<PathDelayedDelete>());
		addMarks(registry.FindStorage<SharedPathChain>());
		d.Add(uint32_t(registry.Slots().size()));
		for (const SWalker& w : walkers) {
			d.Add(w.body->pos.x);
			d.Add(w.body->pos.z);
			d.Add(w.path);
		}
		if (f % 25 == 0)
			d.Add(qtpfs_test::LayerChecksum(*manager));
		return d.Value();
	}

	struct SStats {
		std::size_t dirty = 0;
		std::size_t shared = 0;
		std::size_t partial = 0;
		std::size_t updated = 0;
		std::size_t nodeRoutes = 0;
	};
	SStats stats;
	std::vector<SWalker> walkers;
	/// Squares inside the map's blocked patches.
	std::vector<int2> blockedGoals;

	void FindBlockedGoals()
	{
		const qtpfs_test::SWorldSpec spec = Spec();
		blockedGoals.clear();
		for (const SRectangle& s : spec.structures)
			blockedGoals.push_back({(s.x1 + s.x2) / 2, (s.y1 + s.y2) / 2});
		if (blockedGoals.empty())
			blockedGoals.push_back({512, 512});
	}

	void Compare(const SMatchSize& size, uint64_t golden, const char* goldenName)
	{
		FindBlockedGoals();
		std::vector<uint64_t> reference;
		for (const int threads : {1, 2, 8}) {
			ThreadPool::SetThreadCount(threads);
			stats = {};
			const std::vector<uint64_t> hashes = Play(size, false);

			if (reference.empty()) {
				// the match must do what it is there for, or equal hashes show little
				EXPECT_GT(stats.dirty, 0u) << "no path was made dirty by a building or a crater";
				EXPECT_GT(stats.shared, 1u) << "no trip was shared";
				EXPECT_GT(stats.partial, 0u) << "no partial path";
				EXPECT_GT(stats.updated, 0u) << "no path was searched again";
				EXPECT_GT(stats.nodeRoutes, 0u) << "no node search";
				reference = hashes;
				CGoldenDigest all;
				all.AddAll(hashes);
				ExpectGolden(goldenName, golden, all.Value(), __FILE__, __LINE__);
				continue;
			}
			for (std::size_t f = 0; f < hashes.size(); ++f) {
				ASSERT_EQ(hashes[f], reference[f]) << threads << " threads, first difference in frame " << f + 1;
			}
		}
		// unsynced requests made on one machine change nothing synced
		ThreadPool::SetThreadCount(2);
		const std::vector<uint64_t> withWidget = Play(size, true);
		for (std::size_t f = 0; f < withWidget.size(); ++f) {
			ASSERT_EQ(withWidget[f], reference[f]) << "unsynced traffic, first difference in frame " << f + 1;
		}
	}
};

TEST_F(QtpfsMatchTest, ScriptedMatchIsTheSameOnAnyThreadCount)
{
	static constexpr uint64_t GoldenShortMatch = 0x027E79A641692AC7ull;
	Compare({120, 450}, GoldenShortMatch, "GoldenShortMatch");
}

TEST_F(QtpfsMatchTest, FullMatchIsTheSameOnAnyThreadCount)
{
	if (std::getenv("TARNEL_SLOW") == nullptr)
		GTEST_SKIP() << "500 walkers for 3,000 frames run with TARNEL_SLOW=1";
	static constexpr uint64_t GoldenFullMatch = 0x12B75A9A1EEAEE0Bull;
	Compare({500, 3000}, GoldenFullMatch, "GoldenFullMatch");
}
} // namespace
