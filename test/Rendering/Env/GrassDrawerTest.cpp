/*
 * Checks the grass from its settings to its pixels: distances and blade counts, which cells a walk
 * of the grid lists as blades or billboards, when stored billboards are dropped, and the textures
 * drawn on a real context. A test loads its map first and makes the drawer second, since the
 * drawer takes the map's grass and limits as it is built. Update fills the lists of the static
 * blockDrawer, which the tests read or pass on to the vertex builders. Several tests write the
 * drawer's frame counters and flags directly to stage a state.
 */
#include "EnvTestEnv.h"

#include "Map/GrassMap.h"
#include "Map/TerrainView.h"
#include "Rendering/Env/GrassDrawer.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/ShadowHandler.h"
#include "System/Config/ConfigHandler.h"
#include "System/Rectangle.h"
#include "System/Threading/ThreadPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {
/// A flat map at height 0 with a grass section, a real context and the test camera;
/// the grass drawer is made by each case.
class GrassDrawerTest : public CEnvTest {
protected:
	GrassDrawerTest() : savedViewHooks(InstalledHooks<STerrainViewHooks>())
	{
		STerrainViewHooks hooks = savedViewHooks;
		// the grid walk sees everything around the camera
		hooks.cullingGroundLines = [](float, float, float) { return STestCamera::view; };
		InstallHooks(hooks);
		// The extension and vendor flags are fixed here so that whether grass is enabled doesn't
		// depend on the machine's driver.
		globalRendering->glExtensions.insert("GL_EXT_framebuffer_blit");
		globalRendering->haveAMD = false;
		globalRendering->amdHacks = false;
		globalRendering->drawFrame = 100;
		CGrassDrawer::ResetStatics();
	}
	~GrassDrawerTest() override
	{
		// The global pointer is cleared before the drawer dies, so nothing can reach a destroyed
		// drawer through it. The static state is reset afterwards, as it would otherwise carry
		// over to the next test.
		grassDrawer = nullptr;
		drawer.reset();
		CGrassDrawer::ResetStatics();
		shadowHandler.shadowsReady = false;
		InstallHooks(savedViewHooks);
	}

	/// A map of mapx * mapy squares whose grass cells are all `grass` (none: no section).
	void LoadGrassMap(int mapx, int mapy, std::optional<uint8_t> grass, const std::string& config = "return {}")
	{
		// A grass cell covers 4 by 4 squares, so 128 by 128 squares need 32 * 32 = 1024 bytes. No
		// value leaves the section out, which is not the same as a section filled with 0.
		SQMFSpec spec = MakeMapSpec(
		    mapx, mapy, [](int, int) { return uint16_t(0); }, 0.0f, 1.0f);
		if (grass.has_value())
			spec.grassMap = std::vector<uint8_t>(std::size_t(mapx / 4) * std::size_t(mapy / 4), *grass);
		LoadMap(spec, config);
		sunLightingInst->Init();
	}
	void MakeDrawer(int detail)
	{
		// The detail is set before the drawer is built because the constructor reads it. Where a
		// drawer exists already, the assignment builds the new one before destroying the old, so a
		// test that makes several clears the old one first.
		configHandler->Set("GrassDetail", detail, true, false);
		drawer = std::make_unique<CGrassDrawer>();
		grassDrawer = drawer.get();
	}
	/// The camera on the ground at (x, 0, z), looking along +x.
	static void StandAt(float x, float z) { STestCamera::Place({x, 0.0f, z}, {1.0f, 0.0f, 0.0f}); }

	STerrainViewHooks savedViewHooks;
	std::unique_ptr<CGrassDrawer> drawer;
};

bool Contains(const std::vector<CGrassDrawer::InviewNearGrass>& cells, int cx, int cz)
{
	return std::any_of(cells.begin(), cells.end(), [&](const auto& c) { return c.cellX == cx && c.cellZ == cz; });
}

/// How many times "q += 1/m while q < 1" runs, as the float loop runs it.
int FloatLoopCount(int m)
{
	int n = 0;
	// The float sum decides the count: with m = 2 it reaches exactly 1 after two steps, but for
	// some m it stays just below 1 after m steps and the loop runs once more.
	for (float q = 0.0f; q < 1.0f; q += 1.0f / float(m))
		++n;
	return n;
}
} // namespace

TEST_F(GrassDrawerTest, DetailSetsDistancesTurfsAndBlades)
{
	LoadGrassMap(128, 128, 1);
	MakeDrawer(7);
	ASSERT_FALSE(drawer->IsGrassDisabled());
	struct SCase {
		int detail;
		float drawDistance, bladeDistance;
		int turfs, blades, radius;
	};
	// The draw distance is 800 + 240 * sqrt(detail), so detail 2 gives 1139.41, and the blade
	// distance is 146 + 24 * detail. The blades follow 50 + 10 * sqrt(detail) rounded down, 64 at
	// detail 2, but stay at 67 for detail 7, where that would give 76.
	const SCase cases[] = {
	    {0, 800.0f, 146.0f, 3, 50, 3},   {1, 1040.0f, 170.0f, 3, 60, 3},  {2, 1139.41f, 194.0f, 4, 64, 4},
	    {3, 1215.69f, 218.0f, 4, 67, 4}, {7, 1434.98f, 314.0f, 4, 67, 4},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.detail);
		drawer->ChangeDetail(c.detail);
		EXPECT_NEAR(drawer->drawDistance, c.drawDistance, 0.01f);
		EXPECT_FLOAT_EQ(drawer->bladeDistance, c.bladeDistance);
		EXPECT_EQ(drawer->turfsPerCell, c.turfs);
		EXPECT_EQ(drawer->bladesPerTurf, c.blades);
		EXPECT_EQ(drawer->bladeBlockRadius, c.radius);
		// Changing an existing drawer to detail 0 leaves grass on, whereas a drawer built at
		// detail 0 is disabled.
		EXPECT_FALSE(drawer->IsGrassDisabled());
	}
}

TEST_F(GrassDrawerTest, TheMapsStrawLimitCapsTheBlades)
{
	// The limit of 20 wins over the 67 blades that detail 7 gives by itself.
	LoadGrassMap(128, 128, 1, "return {grass = {maxStrawsPerTurf = 20}}");
	MakeDrawer(7);
	EXPECT_EQ(drawer->bladesPerTurf, 20);
}

TEST_F(GrassDrawerTest, GrassIsOffWithoutAMapDetailOrBlitButTheMapOperationsStay)
{
	struct SCase {
		bool grass;
		int detail;
		bool amd;
		bool blit;
		bool disabled;
		const char* why;
	};
	// The vendor cases at 6, 7 and 8 show that exactly the default detail is refused there, not a
	// range.
	const SCase cases[] = {
	    {true, 7, false, true, false, "the default"},
	    {false, 7, false, true, true, "no grass section"},
	    {true, 0, false, true, true, "detail 0"},
	    {true, 7, true, true, true, "the vendor at the default detail"},
	    {true, 6, true, true, false, "the vendor one below"},
	    {true, 8, true, true, false, "the vendor one above"},
	    {true, 7, false, false, true, "no blit extension"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		grassDrawer = nullptr;
		drawer.reset();
		LoadGrassMap(128, 128, c.grass ? std::optional<uint8_t>(1) : std::nullopt);
		globalRendering->haveAMD = c.amd;
		// The extension is missing just while the drawer is built and is back before the check, so
		// the drawer must decide this in its constructor.
		if (!c.blit)
			globalRendering->glExtensions.erase("GL_EXT_framebuffer_blit");
		MakeDrawer(c.detail);
		globalRendering->glExtensions.insert("GL_EXT_framebuffer_blit");
		EXPECT_EQ(drawer->IsGrassDisabled(), c.disabled);

		const float3 pos(100.0f, 0.0f, 100.0f);
		// The edits go through even when drawing is disabled. Without a grass section reads give
		// 255 and writes change nothing. The cell at (500, 500) keeps its 1, so the edit touched
		// its own cell alone.
		drawer->AddGrass(pos, 9);
		EXPECT_EQ(drawer->GetGrass(pos), c.grass ? 9 : 255);
		drawer->RemoveGrass(pos);
		EXPECT_EQ(drawer->GetGrass(pos), c.grass ? 0 : 255);
		EXPECT_EQ(drawer->GetGrass(float3(500.0f, 0.0f, 500.0f)), c.grass ? 1 : 255);
	}
}

TEST_F(GrassDrawerTest, TurfsFollowThePcgReferenceStream)
{
	LoadGrassMap(128, 128, 1);
	MakeDrawer(7);
	CGrassRNG rng;
	rng.SetSeed(0, false);
	// At detail 7 the transition ends at 314 + 128 + 64 * u, and u = 0.397682 gives 467.45. This
	// draw must come first: GetTurfParams carries on from the same generator, so another order
	// would yield other turfs.
	const float u = rng.NextFloat();
	EXPECT_NEAR(u, 0.3976820f, 1e-7f);
	EXPECT_NEAR(drawer->TransitionEnd(u), 467.45f, 0.01f);
	const float3 turf = CGrassDrawer::GetTurfParams(rng, 0, 0);
	EXPECT_NEAR(turf.x, 20.18f, 0.01f);
	EXPECT_NEAR(turf.y, 7.88f, 0.01f);
	EXPECT_NEAR(turf.z, 142.46f, 0.01f);
}

TEST_F(GrassDrawerTest, CellsAreSortedByTheirDistanceAndTransition)
{
	// one grassy cell, (8, 8), its low corner at (256, 256)
	LoadGrassMap(512, 512, 0);
	// Cells are 32 units wide, so 260 falls into cell 8. A block is 4 by 4 cells, which puts this
	// cell into block (2, 2), the one drawn below.
	grassMap.AddGrass(float3(260.0f, 0.0f, 260.0f), 1);
	MakeDrawer(7);
	CGrassRNG rng;
	// Seeding with the cell's index gives a cell the same transition each time it is drawn. The
	// end lies between 442 and 506, depending on the first number drawn.
	rng.SetSeed(uint64_t(CGrassDrawer::CellIndex(8, 8)), false);
	const float transitionEnd = drawer->TransitionEnd(rng.NextFloat());
	ASSERT_GT(transitionEnd, 442.0f);
	ASSERT_LT(transitionEnd, 506.0f);

	struct SCase {
		float distance;
		bool blades;
		bool billboards;
	};
	// Below the blade distance of 314 a cell has blades alone. Between there and its transition
	// end it is in both lists, so that one can fade into the other, and from 506 on just the
	// billboards are left.
	const SCase cases[] = {
	    {300.0f, true, false},
	    {400.0f, true, true},
	    {470.0f, transitionEnd > 470.0f, true},
	    {506.0f, false, true},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.distance);
		// The distance is measured from the cell's low corner, so standing on the same z makes it
		// exactly c.distance.
		StandAt(256.0f + c.distance, 256.0f);
		CGrassBlockDrawer& bd = CGrassDrawer::blockDrawer;
		// The block drawer is static, so the lists of the previous case are cleared, and the owner
		// and camera position are set by hand before a block is drawn.
		bd.ResetState();
		bd.owner = drawer.get();
		bd.cameraPos = STestCamera::view->pos;
		bd.DrawDetailQuad(2, 2);
		EXPECT_EQ(Contains(bd.bladeCells, 8, 8), c.blades);
		EXPECT_EQ(Contains(bd.billboardCells, 8, 8), c.billboards);
		EXPECT_EQ(bd.bladeCells.size() + bd.billboardCells.size(), size_t(c.blades) + size_t(c.billboards))
		    << "no other cell of the block has grass";
	}
}

TEST_F(GrassDrawerTest, TheGridIsWalkedOnlyWhenTheCameraMovesOrGrassChanges)
{
	LoadGrassMap(512, 512, 1);
	MakeDrawer(7);
	STestCamera::Place({1000.0f, 300.0f, 1000.0f}, float3(1.0f, -1.0f, 0.0f).SafeNormalize());
	globalRendering->drawFrame = 100;
	drawer->Update();
	// visibilityFrame holds the draw frame of the last walk, so an unchanged value means that
	// Update skipped the walk.
	EXPECT_EQ(drawer->visibilityFrame, 100u);
	EXPECT_FALSE(CGrassDrawer::blockDrawer.bladeCells.empty());
	EXPECT_FALSE(CGrassDrawer::blockDrawer.farBlocks.empty());

	// Floats near 1000 are about 0.00006 apart, so this moves the camera by a single step of the
	// float.
	STestCamera::view->pos.x += 0.00005f;
	globalRendering->drawFrame = 101;
	drawer->Update();
	EXPECT_EQ(drawer->visibilityFrame, 100u) << "a move below the tolerance";

	// The cell is at the map's corner, far from the camera: a changed cell triggers the walk by
	// itself, without any further camera move.
	drawer->AddGrass(float3(10.0f, 0.0f, 10.0f), 0);
	globalRendering->drawFrame = 102;
	drawer->Update();
	EXPECT_EQ(drawer->visibilityFrame, 102u) << "a changed cell walks again";

	STestCamera::view->pos.z += 1.0f;
	globalRendering->drawFrame = 103;
	drawer->Update();
	EXPECT_EQ(drawer->visibilityFrame, 103u);

	// far to near
	const auto& cells = CGrassDrawer::blockDrawer.billboardCells;
	EXPECT_TRUE(std::is_sorted(cells.begin(), cells.end(),
	                           [](const auto& a, const auto& b) { return a.distance > b.distance; }));
}

TEST_F(GrassDrawerTest, AHeightChangeInvalidatesTheBlocksItOverlaps)
{
	LoadGrassMap(256, 128, 1);
	MakeDrawer(7);
	ASSERT_EQ(drawer->blockCountX, 16);
	ASSERT_EQ(drawer->blockCountZ, 8);
	struct SCase {
		SRectangle rect;
		std::vector<int> blocks;
		const char* why;
	};
	// Blocks are 16 squares wide and numbered x + z * 16. The rectangle's upper edge counts, so 15
	// to 16 touches blocks 0 and 1. Square 256 would be block 16 and is held to 15, as row 8 is
	// held to 7.
	const SCase cases[] = {
	    {SRectangle(20, 20, 25, 30), {1 + 1 * 16}, "inside one block"},
	    {SRectangle(15, 0, 16, 0), {0, 1}, "across a block edge"},
	    {SRectangle(256, 128, 256, 128), {15 + 7 * 16}, "the last corner row and column"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		// Any value but 0 would do: a billboardFrame of 0 is what marks a block whose billboards
		// must be rebuilt.
		for (auto& g : drawer->blocks)
			g.billboardFrame = 5;
		drawer->UnsyncedHeightMapUpdate(c.rect);
		std::vector<int> reset;
		for (int i = 0; i < int(drawer->blocks.size()); ++i) {
			if (drawer->blocks[std::size_t(i)].billboardFrame == 0)
				reset.push_back(i);
		}
		EXPECT_EQ(reset, c.blocks);
	}
	// a position on the map's far edge stays in the last block
	for (auto& g : drawer->blocks)
		g.billboardFrame = 5;
	drawer->ResetPos(float3(2048.0f, 0.0f, 1024.0f));
	EXPECT_EQ(drawer->blocks.back().billboardFrame, 0u);
}

TEST_F(GrassDrawerTest, TheSyncedStoresChangesReachTheDrawerWhileItLives)
{
	LoadGrassMap(256, 256, 1);
	MakeDrawer(7);
	for (auto& g : drawer->blocks)
		g.billboardFrame = 5;
	// as the rules scripts and craters change it: through the store, not the drawer
	grassMap.AddGrass(float3(300.0f, 0.0f, 140.0f), 0);
	// With blocks 128 units wide, (300, 140) lies in column 2 of row 1, block 18. Block 0 keeps
	// its 5, so the change is not answered by resetting everything.
	EXPECT_EQ(drawer->blocks[2 + 1 * 16].billboardFrame, 0u);
	EXPECT_EQ(drawer->blocks[0].billboardFrame, 5u);

	// After this the store must no longer call into the drawer, or the next AddGrass would reach a
	// destroyed object.
	grassDrawer = nullptr;
	drawer.reset();
	grassMap.AddGrass(float3(300.0f, 0.0f, 140.0f), 1);
	EXPECT_EQ(grassMap.GetGrass(float3(300.0f, 0.0f, 140.0f)), 1) << "the store works on without a drawer";
}

TEST_F(GrassDrawerTest, UnseenBlocksLoseTheirBillboardsOnlyAfterFiftyFrames)
{
	LoadGrassMap(256, 256, 1);
	MakeDrawer(7);
	struct SCase {
		uint32_t frame;
		uint32_t lastSeen;
		bool dropped;
		const char* why;
	};
	// The counters are unsigned, so 10 - 50 would wrap to a huge number: the first two cases pin
	// that early frames drop nothing. The last two lie on either side of the limit, 40 and 51
	// frames unseen.
	const SCase cases[] = {
	    {10, 0, false, "the first fifty frames keep everything"},
	    {49, 0, false, "still within them"},
	    {100, 60, false, "seen forty frames ago"},
	    {100, 49, true, "unseen for fifty-one frames"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		for (auto& g : drawer->blocks) {
			g.billboardFrame = 1;
			g.lastVisibleFrame = c.lastSeen;
		}
		// The last camera is set to the present one and the dirty flag is cleared so that Update
		// does not walk the grid, which could mark blocks as seen and undo the staged values.
		drawer->visibilityFrame = 5000;
		drawer->lastCameraPos = STestCamera::view->pos;
		drawer->lastCameraDir = STestCamera::view->forward;
		drawer->visibilityDirty = false;
		globalRendering->drawFrame = c.frame;
		drawer->Update();
		EXPECT_EQ(drawer->blocks[0].billboardFrame == 0, c.dropped);
	}
}

TEST_F(GrassDrawerTest, BillboardsFadeInOverTheTransitionAndOutBeforeTheDrawDistance)
{
	LoadGrassMap(128, 128, 1);
	MakeDrawer(7);
	CGrassRNG rng;
	// This is the cell's own seed, so end is the very distance at which DrawBillboard finishes
	// fading this cell in.
	rng.SetSeed(uint64_t(CGrassDrawer::CellIndex(1, 1)), false);
	const float end = drawer->TransitionEnd(rng.NextFloat());
	struct SCase {
		float distance;
		float alpha;
	};
	// The alpha is 0 where the billboards start and 1 at the cell's transition end. It still is 1
	// at 128 before the draw distance, is back at 0 one unit before it, and must not turn negative
	// beyond.
	const SCase cases[] = {
	    {drawer->bladeDistance, 0.0f},         {end, 1.0f},
	    {drawer->drawDistance - 128.0f, 1.0f}, {drawer->drawDistance - 1.0f, 0.0f},
	    {drawer->drawDistance + 50.0f, 0.0f},
	};
	std::vector<VA_TYPE_TN> out(std::size_t(4 * drawer->turfsPerCell));
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.distance);
		// The distance is passed in, so one cell can be tried at any range without moving the
		// camera. The call fills 4 vertices per turf, the size of out, with the alpha in normal.z.
		drawer->DrawBillboard(1, 1, c.distance, out.data());
		for (const VA_TYPE_TN& v : out)
			EXPECT_NEAR(v.normal.z, c.alpha, 1e-5f);
	}
	// the corners of one turf: shared position, offsets of half a view
	EXPECT_EQ(out[0].pos.x, out[3].pos.x);
	// normal.x and normal.y hold the corner's offset, 20 to either side, so a turf is 40 wide. The
	// texture coordinate 0.0625 is 1/16, the width of one of the sixteen views.
	EXPECT_EQ(out[0].normal.x, -20.0f);
	EXPECT_EQ(out[2].normal.y, 20.0f);
	EXPECT_EQ(out[1].u, 0.0625f);
	EXPECT_EQ(out[2].v, 0.0f);
}

TEST_F(GrassDrawerTest, ParallelBillboardsEqualSerialOnes)
{
	LoadGrassMap(512, 512, 1);
	MakeDrawer(7);
	STestCamera::Place({1000.0f, 300.0f, 1000.0f}, float3(1.0f, -1.0f, 0.0f).SafeNormalize());
	drawer->Update();
	// The list is copied so that the runs and the serial reference work from the same cells.
	const std::vector<CGrassDrawer::InviewNearGrass> cells = CGrassDrawer::blockDrawer.billboardCells;
	ASSERT_GT(cells.size(), 20u);

	std::vector<std::vector<VA_TYPE_TN>> results;
	std::vector<std::vector<VA_TYPE_TN>> blockResults;
	ThreadPool::SetMaxThreadsOverride(8);
	for (const int threads : {1, 2, 8}) {
		ThreadPool::SetThreadCount(threads);
		drawer->nearBillboardVertices.clear();
		drawer->DrawNearBillboards(cells);
		results.push_back(drawer->nearBillboardVertices);

		// A frame of 0 forces a rebuild. Without it the later thread counts would compare vertices
		// left by the first.
		for (auto& g : drawer->blocks)
			g.billboardFrame = 0;
		drawer->billboardsDirty = true;
		drawer->DrawFarBillboards(CGrassDrawer::blockDrawer.farBlocks);
		std::vector<VA_TYPE_TN> all;
		for (const auto* g : CGrassDrawer::blockDrawer.farBlocks)
			all.insert(all.end(), g->vertices.begin(), g->vertices.end());
		blockResults.push_back(all);
	}
	// The pool is shared by the whole process, so its thread count and override are put back for
	// later tests.
	ThreadPool::SetThreadCount(1);
	ThreadPool::SetMaxThreadsOverride(0);

	// the serial reference: each cell's vertices at its own place, in index order
	std::vector<VA_TYPE_TN> serial(results[0].size());
	// Cell i writes from perCell * i on, so threads fill separate ranges and the order in which
	// they finish can't show in the result.
	const std::size_t perCell = std::size_t(4 * drawer->turfsPerCell);
	for (std::size_t i = 0; i < cells.size(); ++i)
		drawer->DrawBillboard(cells[i].cellX, cells[i].cellZ, cells[i].distance, &serial[perCell * i]);
	for (std::size_t k = 0; k < results.size(); ++k) {
		SCOPED_TRACE(k);
		ASSERT_EQ(results[k].size(), serial.size());
		// The comparison is bit for bit: even a rounding difference between threads fails. The far
		// blocks have no serial reference and are held against the run with one thread.
		EXPECT_EQ(std::memcmp(results[k].data(), serial.data(), serial.size() * sizeof(VA_TYPE_TN)), 0);
		ASSERT_EQ(blockResults[k].size(), blockResults[0].size());
		EXPECT_EQ(
		    std::memcmp(blockResults[k].data(), blockResults[0].data(), blockResults[0].size() * sizeof(VA_TYPE_TN)),
		    0);
	}
	// Empty results would compare equal and prove nothing.
	EXPECT_FALSE(blockResults[0].empty());
}

TEST_F(GrassDrawerTest, BladesAreTheSameForTheSameSettings)
{
	LoadGrassMap(128, 128, 1);
	MakeDrawer(7);
	std::vector<VA_TYPE_TN> a, b;
	std::vector<uint32_t> ea, eb;
	// The second argument receives the vertex count reached after each blade, so it has 67 entries
	// for 67 blades. Building another drawer in between must not shift the random numbers of the
	// second call.
	drawer->MakeTurfBlades(a, ea);
	CGrassDrawer second;
	second.bladesPerTurf = drawer->bladesPerTurf;
	second.MakeTurfBlades(b, eb);
	ASSERT_EQ(ea, eb);
	ASSERT_EQ(a.size(), b.size());
	EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(VA_TYPE_TN)), 0);
	EXPECT_EQ(ea.size(), 67u);
}

TEST_F(GrassDrawerTest, StraightBladesRunTheirSegmentsAsTheFloatLoopDoes)
{
	LoadGrassMap(128, 128, 1, "return {grass = {bladeAngle = 0}}");
	MakeDrawer(7);
	std::vector<VA_TYPE_TN> verts;
	std::vector<uint32_t> ends;
	drawer->MakeTurfBlades(verts, ends);
	uint32_t begin = 0;
	float widest = 0.0f;
	for (const uint32_t end : ends) {
		const uint32_t n = end - begin;
		// root pair, one pair per step, the tip
		const int steps = int(n - 3) / 2;
		// Vertices 0 and 1 are the root, 2 and 3 the step at q = 0, and 4 and 5 the step at q = 1
		// / m, so this v yields the number of segments. With m = 2 a blade has 2 + 2 * 2 + 1 = 7
		// vertices.
		const float q1 = verts[begin + 4].v;
		const int m = int(std::lround(1.0f / q1));
		EXPECT_TRUE(m == 2 || m == 3) << m;
		EXPECT_EQ(steps, FloatLoopCount(m));
		// straight up: every ring vertex pair shares the root's x and z midpoint
		const float3 root = (verts[begin].pos + verts[begin + 1].pos) * 0.5f;
		const float3 tip = verts[end - 1].pos;
		EXPECT_NEAR(tip.x, root.x, 1e-4f);
		EXPECT_NEAR(tip.z, root.z, 1e-4f);
		widest = std::max(widest, root.Length2D());
		begin = end;
	}
	EXPECT_GT(widest, 17.0f) << "the roots spread over the whole radius";
	EXPECT_LE(widest, 20.0f);

	struct SCase {
		int m;
	};
	// For these m the rounded sum is still below 1 after m steps, so the loop runs m + 1 times.
	// Counting with an integer up to m would leave out that last step.
	for (const SCase c : {SCase{12}, SCase{19}, SCase{23}, SCase{27}, SCase{28}})
		EXPECT_EQ(FloatLoopCount(c.m), c.m + 1) << c.m;
}

TEST_F(GrassDrawerTest, WhiteBladesSaturateRatherThanWrap)
{
	LoadGrassMap(128, 128, 1, "return {grass = {bladeColor = {1, 1, 1}}}");
	MakeDrawer(7);
	std::vector<uint8_t> image(std::size_t(256 * 64 * 4), 0);
	// The seed fixes the random shades, so the bounds below apply to one repeatable image.
	CGrassDrawer::grng.SetSeed(15, false);
	drawer->CreateGrassBladeTex(image.data());
	// A row is 256 * 4 = 1024 bytes and row 63, the last, is the tip. White leaves no room above
	// 255, so a shade that went past it would wrap to a small number if it weren't clamped.
	const uint8_t* tipEven = &image[std::size_t(63 * 1024 + 0 * 4)];
	const uint8_t* tipOdd = &image[std::size_t(63 * 1024 + 1 * 4)];
	EXPECT_EQ(tipEven[0], 255);
	EXPECT_EQ(tipEven[1], 255);
	EXPECT_EQ(tipEven[3], 255);
	EXPECT_GE(tipOdd[1], 245);
	const uint8_t* root = &image[0];
	EXPECT_LT(root[1], tipOdd[1]) << "darker towards the root";
}

TEST_F(GrassDrawerTest, TheBillboardTextureHoldsSixteenViewsOverBladeColouredClearTexels)
{
	LoadGrassMap(128, 128, 1);
	MakeDrawer(7);
	ASSERT_NE(drawer->billboardTexture, 0u);
	glBindTexture(GL_TEXTURE_2D, drawer->billboardTexture);
	GLint w = 0, h = 0, levels = 0;
	glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
	glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
	glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_LEVELS, &levels);
	EXPECT_EQ(w, 4096);
	EXPECT_EQ(h, 256);
	// The full chain from 4096 down to 1 has log2(4096) + 1 = 13 levels.
	EXPECT_EQ(levels, 13);

	std::vector<uint8_t> texels(std::size_t(4096) * 256 * 4);
	glPixelStorei(GL_PACK_ALIGNMENT, 1);
	glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
	glBindTexture(GL_TEXTURE_2D, 0);

	for (int view = 0; view < 16; ++view) {
		SCOPED_TRACE(view);
		int opaque = 0, clear = 0, greenClear = 0;
		for (int y = 0; y < 256; ++y) {
			for (int x = view * 256; x < (view + 1) * 256; ++x) {
				const uint8_t* t = &texels[(std::size_t(y) * 4096 + std::size_t(x)) * 4];
				// Texels with an alpha from 1 to 128 are the soft edges and count as neither.
				if (t[3] > 128) {
					++opaque;
				} else if (t[3] == 0) {
					++clear;
					// Filtering mixes the colours of neighbouring texels, clear ones included.
					// Black behind the blades would give them dark rims, so the clear texels have
					// to be green too.
					greenClear += (t[1] > t[0] && t[1] > t[2]) ? 1 : 0;
				}
			}
		}
		EXPECT_GT(opaque, 100) << "the turf is in the view";
		EXPECT_GT(clear, 100) << "and so is its background";
		EXPECT_EQ(greenClear, clear) << "clear texels carry the blade colour";
	}
	// the side view shows nothing below the ground: its lower half is clear
	int lowerOpaque = 0;
	// Row 0 is the top of the view: DrawBillboard gives v = 0 to a corner with offset +20. Rows
	// from 160 on therefore lie below the ground line, with some room left under the middle.
	for (int y = 160; y < 256; ++y) {
		for (int x = 0; x < 256; ++x)
			lowerOpaque += (texels[(std::size_t(y) * 4096 + std::size_t(x)) * 4 + 3] > 128) ? 1 : 0;
	}
	EXPECT_EQ(lowerOpaque, 0);
}

TEST_F(GrassDrawerTest, ADetailChangeRebuildsIntoTheSameNames)
{
	LoadGrassMap(128, 128, 1);
	MakeDrawer(7);
	const unsigned list = drawer->bladeListId;
	const unsigned tex = drawer->billboardTexture;
	drawer->ChangeDetail(1);
	EXPECT_EQ(drawer->bladesPerTurf, 60);
	// The display list and the texture are refilled under their old names, so a name fetched
	// before the change still works.
	EXPECT_EQ(drawer->bladeListId, list);
	EXPECT_EQ(drawer->billboardTexture, tex);
	EXPECT_TRUE(glIsList(list));
}

TEST_F(GrassDrawerTest, AShadowProgramThatFailsDisablesGrass)
{
	std::map<std::string, std::string> files = baseFiles;
	std::string& vs = files["shaders/GLSL/GrassVertProg.glsl"];
	// The #error takes effect just where SHADOW_GEN is defined, so programs built without it are
	// not broken by it. One failed program is enough to disable the grass.
	vs = "#ifdef SHADOW_GEN\n#error no shadow program here\n#endif\n" + vs;
	SetBaseFiles(files);
	LoadGrassMap(128, 128, 1);
	MakeDrawer(7);
	EXPECT_TRUE(drawer->IsGrassDisabled());
}

TEST_F(GrassDrawerTest, ShadowsOnTheWorkAroundDriversSkipTheBillboards)
{
	LoadGrassMap(512, 512, 1);
	MakeDrawer(7);
	shadowHandler.shadowsReady = true;
	// Both flags are set after the drawer was built, so the walk has to look at them itself.
	globalRendering->amdHacks = true;
	STestCamera::Place({1000.0f, 300.0f, 1000.0f}, float3(1.0f, -1.0f, 0.0f).SafeNormalize());
	// The flag is cleared by hand, as building the drawer may have set it. If it is still false
	// after Update, the walk did not ask for billboards, while the blade list is filled as usual.
	drawer->billboardsDirty = false;
	drawer->Update();
	EXPECT_FALSE(CGrassDrawer::BillboardsAreDrawn());
	EXPECT_FALSE(drawer->billboardsDirty) << "the walk sets nothing up for billboards";
	EXPECT_FALSE(CGrassDrawer::blockDrawer.bladeCells.empty());
}
