/*
 * Exercises the ROAM terrain mesh from the bottom up: the node pools, a single patch, then the
 * whole drawer. The pool and patch cases size the shared pool themselves and drive a Patch of
 * their own beside a mode 1 drawer. The later ones switch to mode 2, place the test camera, call
 * Update and inspect the patches' indices and flags. Pools are process-wide, so the fixture frees
 * them before each case.
 */
#include "Rendering/Map/QMF/ROAM/RoamMeshDrawer.h"

#include "Rendering/Map/QMF/QMFGroundDrawer.h"
#include "Map/QMF/QMFReadMap.h"
#include "Rendering/Map/QMF/ROAM/Patch.h"
#include "System/Log/LogCapture.h"
#include "TerrainTestEnv.h"
#include "Rendering/Map/MapRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <unordered_map>
#include <utility>

namespace {
// Counts records, not occurrences, and does not look at their level.
size_t CountWarnings(const CLogCapture& log, const std::string& part)
{
	size_t n = 0;
	for (const SCapturedRecord& r : log.Records())
		n += (r.text.find(part) != std::string::npos) ? 1 : 0;
	return n;
}

class RoamTest : public CTerrainTest {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(context->ok);
		CTriNodePool::FreePools();
	}

	void LoadRoughMap(int patches, uint32_t seed)
	{
		// A fixed seed gives the same heights on each run. A map of n squares has n + 1 corners a
		// side: 3 patches make 384 squares and 385 * 385 heights.
		std::mt19937 rng(seed);
		const int n = patches * 128;
		std::vector<uint16_t> h(size_t(n + 1) * (n + 1));
		for (uint16_t& v : h)
			v = uint16_t(rng() % 65536);
		LoadMap(MakeMapSpec(
		    n, n, [&](int x, int z) { return h[size_t(z) * (n + 1) + x]; }, -200.0f, 800.0f));
	}
	// Needs a loaded map. Mode 2 gives the ROAM mesh drawer, which the later cases reach by
	// dynamic_cast.
	std::unique_ptr<CQMFGroundDrawer> MakeDrawer(int mode)
	{
		auto drawer =
		    std::make_unique<CQMFGroundDrawer>(static_cast<CQMFReadMap*>(readMap), &CMapRenderer::Get()->GL());
		drawer->SwitchMeshDrawer(mode);
		return drawer;
	}
};
} // namespace

TEST_F(RoamTest, PoolsHandOutEvenPairsAndRefuseWhenEmpty)
{
	CTriNodePool::InitPools(false, 0);
	EXPECT_EQ(CTriNodePool::GetPool(false)->GetPoolSize(), 0u) << "0 does nothing";
	// Nodes are handed out in pairs, so 5 is rounded up to 6 and three allocations use the pool
	// up.
	CTriNodePool::InitPools(false, 5);
	CTriNodePool* pool = CTriNodePool::GetPool(false);
	EXPECT_EQ(pool->GetPoolSize(), 6u);

	CLogCapture log;
	TriTreeNode* l = nullptr;
	TriTreeNode* r = nullptr;
	for (int i = 0; i < 3; ++i)
		EXPECT_TRUE(pool->Allocate(l, r));
	EXPECT_TRUE(pool->OutOfNodes());
	EXPECT_FALSE(pool->Allocate(l, r));
	// A refused allocation overwrites both pointers with dummies, so the pair from the last
	// success is no longer reachable through them.
	EXPECT_TRUE(l->IsDummy() && r->IsDummy());
	EXPECT_EQ(CountWarnings(log, "[TriNodePool::Allocate] #nodes=6 #pool=6"), 1u);

	// a pool that ran out grows at the next reset, up to the limit
	CTriNodePool::ResetAll(false);
	EXPECT_EQ(pool->GetPoolSize(), 10u);
	EXPECT_EQ(pool->GetNextTriNodeIdx(), 0u);
}

TEST_F(RoamTest, AnEmptyPoolFailsEverySplitWithOneWarningEach)
{
	LoadFlatMap(128, 128, 100);
	auto drawer = MakeDrawer(1);
	// One pair is all this pool has, and it is taken below. The patch's two roots do not come from
	// the pool, so they exist even when it is empty.
	CTriNodePool::InitPools(false, 2);
	Patch patch;
	patch.Init(drawer.get(), 0, 0);
	patch.ComputeVariance();
	TriTreeNode* a = nullptr;
	TriTreeNode* b = nullptr;
	ASSERT_TRUE(CTriNodePool::GetPool(false)->Allocate(a, b)) << "use the pool up";

	CLogCapture log;
	// close enough that even a flat patch wants to split
	EXPECT_FALSE(patch.Tessellate(patch.GetCenter(), 1000, false));
	EXPECT_FALSE(patch.Split(patch.GetBaseLeft()));
	EXPECT_FALSE(patch.Split(patch.GetBaseRight()));
	EXPECT_TRUE(patch.GetBaseLeft()->IsLeaf());
	// Two warnings come from Tessellate, one for each root, and one from each direct Split.
	EXPECT_EQ(CountWarnings(log, "[TriNodePool::Allocate]"), 4u) << log.AllText();
}

TEST_F(RoamTest, FlatPatchKeepsItsRootsFromTheSplitDistance)
{
	LoadFlatMap(128, 128, 100);
	auto drawer = MakeDrawer(1);
	CTriNodePool::InitPools(false, 4096);
	Patch patch;
	patch.Init(drawer.get(), 0, 0);
	patch.ComputeVariance();
	EXPECT_FLOAT_EQ(patch.GetVariance(0, 1), 0.001f);

	const int radius = 1000;
	const struct {
		// With radius 1000 the limit lies between 54.0 and 54.7 units above the patch centre: 54.7
		// and 60 keep the roots whole, 54.0 and 10 split them.
		float dist;
		bool split;
	} cases[] = {{0.0547f * radius, false}, {0.06f * radius, false}, {0.0540f * radius, true}, {10.0f, true}};
	for (const auto& c : cases) {
		// Both resets belong together: the pool starts again at its first node, so a patch still
		// linked to old children would share them with new splits.
		CTriNodePool::ResetAll(false);
		patch.Reset();
		patch.Tessellate(patch.GetCenter() + float3(0.0f, c.dist, 0.0f), radius, false);
		EXPECT_EQ(patch.GetBaseLeft()->IsBranch(), c.split) << "distance " << c.dist;
		patch.GenerateIndices();
		if (!c.split) {
			EXPECT_EQ(patch.GetIndices().size(), 6u) << "two root triangles";
		}
	}
}

TEST_F(RoamTest, TrianglesAcrossTheWaterLineAreRough)
{
	// corner heights alternate around 0 along x
	LoadMap(MakeMapSpec(
	    128, 128, [](int x, int) { return uint16_t((x % 2 == 0) ? 1000 : 64000); }, -100.0f, 100.0f));
	auto drawer = MakeDrawer(1);
	Patch patch;
	patch.Init(drawer.get(), 0, 0);
	patch.ComputeVariance();
	// The heights are about -96.9 at even x and 95.3 at odd x. Large triangles have their corners
	// at even x, so the corners alone look flat, yet their variance must still reach 20.
	for (int node = 1; node < 64; ++node) {
		EXPECT_GE(patch.GetVariance(0, node), 20.0f) << node;
		EXPECT_GE(patch.GetVariance(1, node), 20.0f) << node;
	}
}

TEST_F(RoamTest, RandomTessellationsStayWatertightAcrossPatches)
{
	LoadRoughMap(3, 7);
	auto drawer = MakeDrawer(2);
	auto* roam = dynamic_cast<CRoamMeshDrawer*>(drawer->GetMeshDrawer());
	ASSERT_NE(roam, nullptr);

	std::mt19937 rng(11);
	for (int round = 0; round < 4; ++round) {
		SCOPED_TRACE(round);
		// Each draw has its own statement because the order in which constructor arguments are
		// evaluated is not fixed. 3072 is the map's width, 384 squares of 8 units.
		const float ex = float(rng() % 3072);
		const float ey = 100.0f + float(rng() % 2000);
		const float ez = float(rng() % 3072);
		const float3 eye(ex, ey, ez);
		STestCamera::Place(eye, float3(0.0f, -1.0f, 0.0f));
		// Makes this round tessellate regardless of how little the camera moved since the last
		// one.
		CRoamMeshDrawer::forceNextTesselation[0] = true;
		drawer->SetDetail(int(20 + rng() % 180));
		roam->Update();

		// every edge of the map's inside is shared by exactly two triangles, whichever patch holds them
		std::unordered_map<int64_t, int> edges;
		edges.reserve(1 << 20);
		for (const auto& p : roam->GetPatches(false)) {
			const std::vector<uint32_t>& idx = p->GetIndices();
			ASSERT_FALSE(idx.empty());
			for (size_t t = 0; t < idx.size(); t += 3) {
				int64_t v[3];
				// Turns a patch's own index, on a grid of 129 by 129 corners, into an id for the
				// whole map, so neighbours agree on shared corners. Index 257 of the patch at (0,
				// 0) is row 1, column 128; index 129 of the patch at (128, 0) is row 1, column 0;
				// both give 1024 + 128 = 1152.
				for (int k = 0; k < 3; ++k)
					v[k] = int64_t(p->GetOffset().y + int(idx[t + k] / 129)) * 1024 + p->GetOffset().x +
					       int(idx[t + k] % 129);
				for (int k = 0; k < 3; ++k) {
					// Sorting the ends makes both directions of an edge one key. Ids stay below
					// 2^20 (at most 384 * 1024 + 384), so the two fit side by side and can be
					// split again below.
					const auto [a, b] = std::minmax(v[k], v[(k + 1) % 3]);
					++edges[a * (1 << 20) + b];
				}
			}
		}
		for (const auto& [edge, count] : edges) {
			const int64_t a = edge >> 20, b = edge & ((1 << 20) - 1);
			const int ax = int(a % 1024), az = int(a / 1024), bx = int(b % 1024), bz = int(b / 1024);
			// Only edges lying along the outer rim, at 0 or 384, belong to one triangle. A crack
			// or T-junction inside leaves an edge with a count of 1.
			const bool onBorder = (ax == bx && ax % 384 == 0) || (az == bz && az % 384 == 0);
			ASSERT_EQ(count, onBorder ? 1 : 2) << "edge (" << ax << "," << az << ")-(" << bx << "," << bz << ")";
		}
	}
}

TEST_F(RoamTest, AStillCameraGeneratesNothingAndATurnPassesTheEarlyExit)
{
	LoadRoughMap(1, 3);
	auto drawer = MakeDrawer(2);
	auto* roam = dynamic_cast<CRoamMeshDrawer*>(drawer->GetMeshDrawer());
	ASSERT_NE(roam, nullptr);
	STestCamera::Place({512.0f, 900.0f, 512.0f}, float3(0.0f, -1.0f, 0.0f));
	roam->Update();
	Patch& patch = *roam->GetPatches(false)[0];
	ASSERT_FALSE(patch.GetIndices().empty());
	EXPECT_FALSE(patch.IsChanged());

	// an empty index list would be filled again by any generation: it shows what runs
	const_cast<std::vector<uint32_t>&>(patch.GetIndices()).clear();
	roam->Update();
	EXPECT_TRUE(patch.GetIndices().empty()) << "the camera did not move";

	const float3 down(0.0f, -1.0f, 0.0f);
	const struct {
		float turn;
		bool passes;
	} turns[] = {{0.0155f, false}, {0.0165f, true}};
	for (const auto& t : turns) {
		STestCamera::Place({512.0f, 900.0f, 512.0f}, down + float3(t.turn, 0.0f, 0.0f));
		roam->Update();
		// The stored direction changes only when Update gets past its early exit, so equality
		// shows that it did.
		EXPECT_EQ(roam->GetLastCamDir(false) == STestCamera::view->forward, t.passes) << "turn " << t.turn;
		// Back to straight down, so the next turn is measured from the same direction.
		STestCamera::Place({512.0f, 900.0f, 512.0f}, down);
		roam->Update();
	}
	EXPECT_TRUE(patch.GetIndices().empty()) << "turning alone regenerates nothing that did not change";
}

TEST_F(RoamTest, HeightChangesMarkPatchesWithinTwoSquaresInBothSets)
{
	LoadFlatMap(512, 256, 100);
	auto drawer = MakeDrawer(2);
	auto* roam = dynamic_cast<CRoamMeshDrawer*>(drawer->GetMeshDrawer());
	ASSERT_NE(roam, nullptr);
	// Computing the variance clears the dirty flags, so those seen below come from the height
	// change.
	for (int s = 0; s < 2; ++s)
		for (const auto& p : roam->GetPatches(s))
			p->ComputeVariance();

	// The change lies at x = 128, the seam between patches 0 and 1. The second row of patches
	// starts at z = 128, well away from it.
	roam->UnsyncedHeightMapUpdate(SRectangle(127, 10, 128, 20));
	for (int s = 0; s < 2; ++s) {
		SCOPED_TRACE(s);
		EXPECT_TRUE(roam->HasHeightMapChanged(s)) << "each set has its own flag";
		const auto& grid = roam->GetPatches(s);
		for (int i = 0; i < int(grid.size()); ++i)
			EXPECT_EQ(grid[size_t(i)]->IsDirty(), i == 0 || i == 1) << "patch " << i;
	}
	EXPECT_EQ(roam->GetBorderPatches(false).size(), 8u) << "every patch of a 4 by 2 map touches the edge";
}

TEST_F(RoamTest, AOnePatchWideMapListsEachBorderPatchOnce)
{
	// On a map one patch wide a patch touches two opposite edges, and on a single patch all four,
	// yet it must be listed once.
	const struct {
		int mapx, mapy;
		size_t border;
	} cases[] = {{128, 384, 3}, {384, 128, 3}, {128, 128, 1}, {256, 256, 4}};
	for (const auto& c : cases) {
		LoadFlatMap(c.mapx, c.mapy, 10);
		auto drawer = MakeDrawer(2);
		auto* roam = dynamic_cast<CRoamMeshDrawer*>(drawer->GetMeshDrawer());
		ASSERT_NE(roam, nullptr);
		EXPECT_EQ(roam->GetBorderPatches(false).size(), c.border) << c.mapx << "x" << c.mapy;
	}
}
