// The hierarchical path overlay and every other debug overlay read every frame
// of a 600-frame match of walkers that keep requests queued for the next
// frame's searches and block cost updates pending: the per-frame hashes of the
// walkers and their paths must be those of the same match without the
// overlays, on 1, 2 and 8 threads.
#include "Rendering/EveryDebugOverlay.h"
#include "Rendering/GLRecorder.h"
#include "Rendering/Path/HAPFSPathDrawer.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Path/HAPFS/PathingState.h"
#include "Sim/Path/HierarchicalManagerFixture.h"
#include "Sim/Path/IPathManager.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Threading/ThreadPool.h"
#include "TestGolden.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {
// Plays the same match from a fresh manager several times and compares the runs frame by frame. A
// run takes one hash per frame, after the manager's update and after any overlay reading, so that
// a disturbed path or walker can show at once. Random draws come from generators with fixed seeds,
// and the reading takes none of them. Walkers move along the way points returned, which carries an
// early difference into later frames.
struct SLcg {
	uint32_t s;
	int Next(int n)
	{
		// The state wraps modulo 2^32. The result leaves out the low 8 bits, which repeat with
		// short periods in such a generator: from s = 7 the state becomes 3429651764, shifted
		// 13397077, and Next(124) gives 117. n must be above zero.
		s = s * 1103515245u + 12345u;
		return int((s >> 8) % uint32_t(n));
	}
};

class HAPFSOverlayMatchTest : public CHierarchicalManagerTest {
protected:
	static constexpr int MapSize = 256;
	static constexpr int Walkers = 40;
	static constexpr int Frames = 600;

	struct SWalker {
		CSolidObject* body = nullptr;
		unsigned path = 0;
	};

	void AddWorldServices(SSimWorldSpec& world) override
	{
		CHierarchicalManagerTest::AddWorldServices(world);
		world.services |= SimServices({ESimService::SmoothMesh, ESimService::QuadField});
	}

	/// Open ground with 8 x 8 rocks.
	static SGridWorldSpec RockWorld()
	{
		SGridWorldSpec spec = OpenWorld(MapSize);
		spec.terrain.assign(MapSize, std::string(MapSize, '.'));
		SLcg r{7};
		for (int i = 0; i < 60; ++i) {
			// Corners are even and at most 246, so a rock ends at square 253 or before and the
			// replace stays inside its row. Rocks may overlap.
			const int x = 2 * r.Next(MapSize / 2 - 4), z = 2 * r.Next(MapSize / 2 - 4);
			for (int dz = 0; dz < 8; ++dz)
				spec.terrain[std::size_t(z + dz)].replace(std::size_t(x), 8, 8, '#');
		}
		return spec;
	}

	float3 OpenPoint(SLcg& r) const
	{
		// Draws again until the square is open, so the number of draws depends on the terrain.
		// Open squares are plentiful: 60 rocks cover at most 3840 of 65536.
		for (;;) {
			const int x = 4 + r.Next(MapSize - 8), z = 4 + r.Next(MapSize - 8);
			if (worldSpec.terrain[std::size_t(z)][std::size_t(x)] == '.')
				return SquarePos(x, z) + float3(4.0f, 0.0f, 4.0f);
		}
	}

	/// What the windowed program reads of the path overlay between frames with it on.
	static std::size_t ReadOverlay(HAPFSPathDrawer& drawer, const HAPFS::CPathManager& m, int frame,
	                               std::vector<std::uint8_t>& texels)
	{
		const MoveDef& md = moveDefHandler.moveDefs[0];
		std::size_t drawn = 0;
		drawer.DrawInMiniMap();
		for (const auto& strip : drawer.HeldPathStrips())
			drawn += strip.size();
		drawn += drawer.GoalCircles().size();
		if (const HAPFS::CPathFinder* finder = m.GetMaxResPF())
			drawn += drawer.VisitedSegments(*finder).size();
		// Both estimators are asked in every frame, since the graph shown alternates in spans of
		// 150 frames; a match takes in both.
		for (const HAPFS::PathingState* state : {m.GetMedResPS(), m.GetLowResPS()})
			drawn += drawer.EstimatorGraph(*state, md, frame).lines.size();
		drawn += drawer.PendingBlocks().size();
		for (int mode = 4; mode <= 7; ++mode)
			drawer.UpdateExtraTexture(mode, 0, MapSize / 2, 0, texels.data());
		return drawn;
	}

	std::vector<uint64_t> Play(int threads, bool overlay)
	{
		ThreadPool::SetThreadCount(threads);
		// every run's owners are new, with the same ids
		pathManager = &nullPathManager;
		// The global pointer has already left this manager, so it never names a destroyed one. The
		// manager goes before the owners its paths were requested for.
		manager.reset();
		owners.clear();
		StartManager(worldSpec, {"{name = 'tank'}"});
		// Made in the plain run too, but not read there, so the runs differ by the reading and not
		// by the drawer's presence.
		HAPFSPathDrawer drawer(manager.get());
		drawer.enabled = true;
		SOverlayView view;
		view.spectating = view.spectatingFullView = true;
		view.cameraPos = float3(1024.0f, 600.0f, 1024.0f);
		view.farPlaneDist = 3000.0f;
		view.farCorners = {float3(0.0f, 0.0f, 2048.0f), float3(2048.0f, 0.0f, 2048.0f), float3(2048.0f, 0.0f, 0.0f),
		                   float3(0.0f, 0.0f, 0.0f)};
		view.nearPlane = float4(0.0f, -1.0f, 0.0f, 599.0f);
		view.mouseDir = float3(-0.2f, -0.9f, 0.3f).SafeNormalized();
		drawer.SetView(view);
		std::optional<CEveryDebugOverlay> others;
		if (overlay)
			others.emplace(view);
		// Half resolution at 4 bytes a texel: 128 * 128 * 4 = 65536 = 256 * 256 bytes.
		std::vector<std::uint8_t> texels(std::size_t(MapSize) * MapSize, 0);

		SLcg r{29};
		std::vector<SWalker> walkers(Walkers);
		for (SWalker& w : walkers)
			w.body = MakeOwner(OpenPoint(r));
		std::vector<uint64_t> hashes;
		for (int f = 1; f <= Frames; ++f) {
			gs->frameNum = f;
			for (std::size_t i = 0; i < walkers.size(); ++i) {
				SWalker& w = walkers[i];
				// Every walker asks on frame 1 and again when f + i is a multiple of 80: walker 39
				// at frame 41, walker 0 at frame 80. That spreads the requests over the frames. A
				// walker left with path 0 asks again in the next frame.
				if (w.path != 0 && (f + int(i)) % 80 != 0) {
					const float3 next = manager->NextWayPoint(w.body, w.path, 0, w.body->pos, 16.0f, true);
					if (next.y != -1.0f)
						w.body->pos = w.body->pos + (next - w.body->pos) * 0.1f;
					continue;
				}
				if (w.path != 0)
					manager->DeletePath(w.path, false);
				w.path = manager->RequestPath(w.body, w.body->moveDef, w.body->pos, OpenPoint(r), 16.0f, true, false);
			}
			if (f % 40 == 0) {
				// At most 239, so the far edge is at most 251, inside the map. The block is only
				// reported as changed; its ground stays as it was.
				const unsigned x = unsigned(r.Next(MapSize - 16)), z = unsigned(r.Next(MapSize - 16));
				manager->TerrainChange(x, z, x + 12, z + 12, 3);
			}
			manager->Update();
			if (overlay) {
				pathDrawn += ReadOverlay(drawer, *manager, f, texels);
				othersDrawn += others->DrawFrame(f);
			}
			hashes.push_back(FrameHash(walkers));
		}
		for (SWalker& w : walkers) {
			if (w.path != 0)
				manager->DeletePath(w.path, true);
		}
		return hashes;
	}

	uint64_t FrameHash(const std::vector<SWalker>& walkers)
	{
		CGoldenDigest d;
		for (const SWalker& w : walkers) {
			d.Add(w.path);
			d.Add(w.body->pos.x);
			d.Add(w.body->pos.z);
			manager->GetPathWayPoints(w.path, points, starts);
			// The count goes in ahead of the points, so a point moving from one walker's list to
			// the next still changes the digest.
			d.Add(uint32_t(points.size()));
			for (const float3& p : points) {
				d.Add(p.x);
				d.Add(p.z);
			}
		}
		return d.Value();
	}

	SGridWorldSpec worldSpec = RockWorld();
	std::vector<float3> points;
	std::vector<int> starts;
	// Summed over the runs with overlays, to show at the end that the hashes did not agree merely
	// because nothing was read.
	std::size_t pathDrawn = 0;
	std::size_t othersDrawn = 0;
};
} // namespace

TEST_F(HAPFSOverlayMatchTest, ReadingEveryOverlayEveryFrameChangesNoHashOnAnyThreadCount)
{
	CGLRecorder gl;
	CEveryDebugOverlay::StubGL(gl);
	const std::vector<uint64_t> plain = Play(1, false);
	ASSERT_EQ(plain.size(), size_t(Frames));
	ASSERT_NE(plain.front(), plain.back()) << "the walkers moved";
	// One thread comes first, so a difference made by the reading alone is met before the thread
	// count plays a part.
	for (const int threads : {1, 2, 8}) {
		SCOPED_TRACE(threads);
		const std::vector<uint64_t> drawn = Play(threads, true);
		ASSERT_EQ(drawn.size(), plain.size());
		for (std::size_t f = 0; f < plain.size(); ++f)
			ASSERT_EQ(drawn[f], plain[f]) << "frame " << f + 1;
	}
	EXPECT_GT(pathDrawn, 0u) << "the path overlay drew";
	EXPECT_GT(othersDrawn, 0u) << "the other overlays drew";
	EXPECT_GT(gl.Count("glRectf"), 0u) << "pending block updates were shown";
}
