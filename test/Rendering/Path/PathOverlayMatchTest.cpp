// The quad-tree path overlay read every frame of a 600-frame match of walkers
// that keep paths pending (requests queued, searches in the background, map
// changes queued), its minimap half waiting out the background searches, with
// every other debug overlay drawn too: the per-frame hashes of the path records
// and walkers must be those of the same match without the overlays, on 1, 2 and
// 8 threads.
#include "Rendering/EveryDebugOverlay.h"
#include "Rendering/GLRecorder.h"
#include "Rendering/Path/QTPFSPathDrawer.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Path/QTPFS/Path.h"
#include "Sim/Path/QTPFS/QtpfsSearchUtil.h"
#include "Sim/Path/QTPFS/QtpfsWorldFixture.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/SimWorldTestUtil.h"
#include "System/Threading/ThreadPool.h"
#include "TestGolden.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {
// Builds the same generated world for each run, plays the match on it and returns a hash per
// frame, which the test compares with those of a single-threaded run without overlays. The hash
// covers the path records in the registry as well as the walkers, so a change in a path shows even
// before a walker follows it. World, registries and frame number start anew in a run, since the
// match itself alters all three.
struct SLcg {
	uint32_t s;
	int Next(int n)
	{
		s = s * 1103515245u + 12345u;
		return int((s >> 8) % uint32_t(n));
	}
};

class PathOverlayMatchTest : public CQtpfsWorldTest {
protected:
	static constexpr int MapSize = 256;
	static constexpr int Walkers = 48;
	static constexpr int Frames = 600;

	struct SWalker {
		// Held by pointer, so the address given to the manager with a request stays the same for
		// the whole match.
		std::unique_ptr<sim_world_test::CPlainSolidObject> body;
		unsigned path = 0;
		float3 goal;
	};

	float3 OpenPoint(SLcg& r) const
	{
		// Squares from 8 to 247. A point always takes two draws, whatever the ground there is, so
		// the sequence does not depend on the world.
		const int x = 8 + r.Next(MapSize - 16);
		const int z = 8 + r.Next(MapSize - 16);
		return qtpfs_test::SquareCentre(x, z);
	}

	/// What the windowed program does between frames with every path overlay on.
	void ReadOverlay(QTPFSPathDrawer& drawer, std::vector<std::uint8_t>& texels) const
	{
		const MoveDef& md = moveDefHandler.moveDefs[0];
		drawer.DrawInMiniMap();
		// These point into the manager's node layer, which later updates may change, so they are
		// used within this call and collected again next frame.
		const std::vector<const QTPFS::INode*> nodes = drawer.CollectVisibleNodes(manager->GetNodeLayer(0));
		std::vector<VA_TYPE_C> verts;
		QTPFSPathDrawer::DrawNodes(md, verts, nodes);
		drawer.DrawPaths(md, verts);
		(void)drawer.CostLabels(nodes);
		drawer.UpdateExtraTexture(4, 0, MapSize / 2, 0, texels.data());
	}

	std::vector<uint64_t> Play(int threads, bool overlay)
	{
		ThreadPool::SetThreadCount(threads);
		// The old manager goes before the registries holding its paths are emptied. Fresh
		// registries also hand out the same entity ids in each run, which the hash needs because
		// it includes them.
		qtpfs_test::DropManager(manager);
		ResetRegistry();
		QTPFS::registry.Reset();
		QTPFS::unsyncedRegistry.Reset();
		// Built again for each run because the match adds structures to the world; the same
		// arguments give the same ground.
		qtpfs_test::SWorldSpec spec = qtpfs_test::GeneratedWorld(MapSize, MapSize, 9);
		spec.moveDefs = {qtpfs_test::EightMoveDefs()[0]};
		spec.extraServices = SimServices({ESimService::SmoothMesh, ESimService::QuadField});
		world.Build(spec);
		manager = std::make_unique<QTPFS::PathManager>();
		pathManager = manager.get();
		manager->Finalize();
		gs->frameNum = 0;

		QTPFSPathDrawer drawer(manager.get());
		drawer.enabled = true;
		SOverlayView view;
		view.spectating = view.spectatingFullView = true;
		view.cameraPos = float3(1024.0f, 500.0f, 1024.0f);
		view.farPlaneDist = 3000.0f;
		view.farCorners = {float3(0.0f, 0.0f, 2048.0f), float3(2048.0f, 0.0f, 2048.0f), float3(2048.0f, 0.0f, 0.0f),
		                   float3(0.0f, 0.0f, 0.0f)};
		view.nearPlane = float4(0.0f, -1.0f, 0.0f, 499.0f);
		view.mouseDir = float3(0.3f, -0.9f, 0.3f).SafeNormalize();
		drawer.SetView(view);
		std::optional<CEveryDebugOverlay> others;
		if (overlay)
			others.emplace(view);
		std::vector<std::uint8_t> texels(std::size_t(MapSize) * MapSize, 0);

		SLcg r{41};
		std::vector<SWalker> walkers(Walkers);
		for (SWalker& w : walkers) {
			w.body = std::make_unique<sim_world_test::CPlainSolidObject>();
			w.body->pos = OpenPoint(r);
		}
		std::vector<uint64_t> hashes;
		for (int f = 1; f <= Frames; ++f) {
			gs->frameNum = f;
			for (std::size_t i = 0; i < walkers.size(); ++i) {
				SWalker& w = walkers[i];
				// Walker i renews its path when f + i is a multiple of 90: walker 47 at frame 43,
				// walker 0 at frame 90. Frame 1 has requests from all.
				if (w.path != 0 && (f + int(i)) % 90 != 0) {
					const float3 next = manager->NextWayPoint(w.body.get(), w.path, 0, w.body->pos, 16.0f, true);
					if (next.y != -1.0f)
						w.body->pos = w.body->pos + (next - w.body->pos) * 0.1f;
					continue;
				}
				if (w.path != 0)
					manager->DeletePath(w.path, false);
				w.goal = OpenPoint(r);
				w.path = manager->RequestPath(w.body.get(), &moveDefHandler.moveDefs[0], w.body->pos, w.goal, 16.0f,
				                              true, false);
			}
			if (f % 50 == 0) {
				const int x = 8 + r.Next(MapSize - 24);
				const int z = 8 + r.Next(MapSize - 24);
				// Corners reach 239 at most, so a structure's far edge is at most 245. It is added
				// to the world before the manager is told, so that the manager finds the new
				// ground when it looks.
				const SRectangle b(x, z, x + 6, z + 6);
				world.AddStructure(b);
				manager->TerrainChange(unsigned(b.x1), unsigned(b.y1), unsigned(b.x2), unsigned(b.y2), 3);
			}
			manager->Update();
			if (overlay) {
				ReadOverlay(drawer, texels);
				othersDrawn += others->DrawFrame(f);
			}
			hashes.push_back(FrameHash(walkers));
		}
		// The manager outlives this function, but the bodies do not, so their paths are given up
		// here.
		for (SWalker& w : walkers) {
			if (w.path != 0)
				manager->DeletePath(w.path, true);
		}
		return hashes;
	}

	static uint64_t FrameHash(const std::vector<SWalker>& walkers)
	{
		CGoldenDigest d;
		// Takes in every path record, whether or not a walker has begun to follow it. The point
		// count goes in first, so that points cannot shift between neighbouring records unnoticed.
		QTPFS::registry.Each<QTPFS::IPath>([&](ecs::Entity e, const QTPFS::IPath& p) {
			d.Add(uint32_t(e));
			d.Add(uint32_t(p.points.size()));
			for (const float3& q : p.points) {
				d.Add(q.x);
				d.Add(q.z);
			}
			d.Add(p.nextPointIndex);
		});
		for (const SWalker& w : walkers) {
			d.Add(w.path);
			d.Add(w.body->pos.x);
			d.Add(w.body->pos.z);
		}
		return d.Value();
	}

	std::size_t othersDrawn = 0;
};
} // namespace

TEST_F(PathOverlayMatchTest, ReadingTheOverlayEveryFrameChangesNoHashOnAnyThreadCount)
{
	CGLRecorder gl;
	CEveryDebugOverlay::StubGL(gl);
	const std::vector<uint64_t> plain = Play(1, false);
	ASSERT_EQ(plain.size(), size_t(Frames));
	for (const int threads : {1, 2, 8}) {
		SCOPED_TRACE(threads);
		const std::vector<uint64_t> drawn = Play(threads, true);
		ASSERT_EQ(drawn.size(), plain.size());
		for (std::size_t f = 0; f < plain.size(); ++f)
			ASSERT_EQ(drawn[f], plain[f]) << "frame " << f + 1;
	}
	// Equal hashes would mean little if the overlays had found nothing to show.
	EXPECT_GT(gl.Count("glRectf"), 0u) << "pending changes were shown";
	EXPECT_GT(othersDrawn, 0u) << "the other overlays drew";
}
