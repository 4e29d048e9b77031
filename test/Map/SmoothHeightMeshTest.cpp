/*
 * Checks the smoothed height mesh over a loaded map: its sizes, its values against the ground, the
 * frames at which changes show, the switch in the mod rules and a save taken in mid-update. Each
 * test loads a map, calls Init and then reads the mesh back. The mesh, map, frame number and mod
 * rules are globals, so the order of steps matters. In the schedule and save tests, time moves by
 * setting the frame number and then calling UpdateSmoothMesh.
 */
#include "Map/SmoothHeightMesh.h"

#include "Map/ReadMap.h"
#include "MapTestUtil.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/World/GlobalSynced.h"
#include "TestSaveBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {
class SmoothHeightMeshTest : public CLoadedMapTest {
protected:
	// The globals outlive a test, so the mesh is dropped and the frame reset here, before the base
	// class destructor runs.
	~SmoothHeightMeshTest() override
	{
		smoothGround.Kill();
		gs->frameNum = -1;
	}
	// Converts a mesh cell to its map corner. Corner rows are one longer than the map: with
	// divider 2 on a 128 map, cell (32, 32) is index 64 * 129 + 64.
	static float Ground(int cx, int cz)
	{
		const int d = smoothGround.GetResDivider();
		return readMap->GetCornerHeightMapSynced()[(cz * d) * mapDims.mapxp1 + cx * d];
	}
	static float Mesh(int cx, int cz) { return smoothGround.GetMeshData()[cz * smoothGround.GetMaxX() + cx]; }
};
} // namespace

TEST_F(SmoothHeightMeshTest, SizesFollowTheDividerAndRadius)
{
	LoadMap(MakeMapSpec(256, 256, [](int, int) { return uint16_t(0); }));
	const struct {
		int divider, radius;
		int cells, chunks, storedRadius;
		const char* why;
	} cases[] = {
	    {2, 40, 128, 4, 40, "the defaults"},
	    {1, 2, 256, 8, 4, "radius below 4 is raised"},
	    {0, 40, 256, 8, 40, "divider 0 is 1"},
	    {-3, 40, 256, 8, 40, "a negative divider is 1"},
	    {100000, 40, 1, 1, 40, "a divider above the map size is the map size"},
	};
	// Init runs again without Kill, so each call must replace the sizes of the one before. The
	// counts show 32 cells to a chunk side, with one chunk left for a single cell.
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		smoothGround.Init(int2(256, 256), c.divider, c.radius, true);
		EXPECT_EQ(smoothGround.GetMaxX(), c.cells);
		EXPECT_EQ(smoothGround.GetMaxY(), c.cells);
		EXPECT_EQ(smoothGround.GetChunksX(), c.chunks);
		EXPECT_EQ(smoothGround.GetSmoothRadius(), c.storedRadius);
		EXPECT_EQ(smoothGround.GetMeshData().size(), size_t(c.cells) * c.cells);
	}
	smoothGround.Init(int2(256, 256), 2, 40, false);
	EXPECT_TRUE(smoothGround.GetMeshData().empty() ||
	            std::all_of(smoothGround.GetMeshData().begin(), smoothGround.GetMeshData().end(),
	                        [](float v) { return v == 0.0f; }))
	    << "disabled: nothing built";
}

TEST_F(SmoothHeightMeshTest, FlatMapGivesAFlatMesh)
{
	LoadMap(MakeMapSpec(
	    128, 128, [](int, int) { return uint16_t(0); }, 37.0f, 100.0f));
	smoothGround.Init(int2(128, 128), 2, 40, true);
	// Exact equality: averaging equal heights must not drift by rounding. The base height 37 also
	// tells a built mesh from a zeroed one.
	for (const float v : smoothGround.GetMeshData())
		ASSERT_EQ(v, 37.0f);
	EXPECT_EQ(smoothGround.GetHeight(-500.0f, 1e9f), 37.0f);
}

TEST_F(SmoothHeightMeshTest, ASpikeRaisesItsNeighbourhoodButNeverBelowTheGround)
{
	// a spike of 1000 at corner (64, 64) on flat ground at 0, with a dip that the mesh must follow
	LoadMap(MakeMapSpec(128, 128, [](int x, int z) {
		if (x == 64 && z == 64)
			return uint16_t(1000);
		return uint16_t((x > 100 && z > 100) ? 5 : 0);
	}));
	smoothGround.Init(int2(128, 128), 2, 8, true);
	// d = 2, w = 4, b = 2: the maxima reach 4 cells around cell (32, 32)
	const std::vector<float>& maxima = smoothGround.GetMaxMeshData();
	const int cells = smoothGround.GetMaxX();
	// Column 36 is 4 cells from the spike and still inside, column 37 is outside. Cell (28, 28)
	// shows that the window is a square, as a circle of radius 4 would miss it.
	EXPECT_EQ(maxima[32 * cells + 36], 1000.0f);
	EXPECT_EQ(maxima[32 * cells + 37], 0.0f);
	EXPECT_EQ(maxima[28 * cells + 28], 1000.0f);

	// The maxima still hold 1000 at column 36, so the drop from 32 to 36 comes from the averaging
	// that follows.
	EXPECT_GT(Mesh(32, 32), Mesh(36, 32));
	EXPECT_GT(Mesh(36, 32), Mesh(40, 32));
	for (int z = 0; z < cells; ++z)
		for (int x = 0; x < cells; ++x)
			ASSERT_GE(Mesh(x, z), Ground(x, z)) << x << "," << z;

	// at a cell corner the height is that cell's value; outside the map the border cells
	EXPECT_EQ(smoothGround.GetHeight(32 * 16.0f, 32 * 16.0f), Mesh(32, 32));
	EXPECT_EQ(smoothGround.GetHeight(-100.0f, -100.0f), Mesh(0, 0));
	EXPECT_EQ(smoothGround.GetHeight(1e9f, 1e9f), Mesh(cells - 1, cells - 1));
}

TEST_F(SmoothHeightMeshTest, ChangesFollowTheFrameSchedule)
{
	LoadMap(MakeMapSpec(128, 128, [](int, int) { return uint16_t(0); }));
	smoothGround.Init(int2(128, 128), 1, 4, true);
	ASSERT_EQ(smoothGround.GetChunksX(), 4);

	// squares 28..68 of row 40 touch chunk columns 0 to 2 of chunk row 1
	gs->frameNum = 100;
	readMap->SetCornerHeightSynced(40 * 129 + 50, 500.0f);
	smoothGround.MapChanged(28, 40, 68, 41);
	// Square (30, 41) lies in chunk column 0 of row 1, which the first call already queued, so the
	// count stays 3.
	smoothGround.MapChanged(30, 41, 31, 42);
	EXPECT_EQ(smoothGround.GetSwapFrame(), 130);
	EXPECT_EQ(smoothGround.GetQueuedChunks(), 3u) << "a chunk is queued once";

	std::vector<int> changedFrames;
	std::vector<float> last = smoothGround.GetMeshData();
	std::vector<size_t> queued;
	for (int frame = 101; frame <= 142; ++frame) {
		gs->frameNum = frame;
		smoothGround.UpdateSmoothMesh();
		if (smoothGround.GetMeshData() != last)
			changedFrames.push_back(frame);
		last = smoothGround.GetMeshData();
		// A chunk leaves the queue only with its vertical pass, one per frame from 137 on.
		if (frame >= 129 && frame <= 140)
			queued.push_back(smoothGround.GetQueuedChunks());
	}
	// hand-over at 130, maxima 131-133, horizontal 134-136, vertical 137-139
	EXPECT_EQ(queued, (std::vector<size_t>{3, 3, 3, 3, 3, 3, 3, 3, 2, 1, 0, 0}));
	EXPECT_EQ(changedFrames, (std::vector<int>{138})) << "only the chunk that holds the raised cell's window";
	EXPECT_GE(Mesh(50, 40), 500.0f);
}

TEST_F(SmoothHeightMeshTest, TheModRulesSwitchTheMeshOff)
{
	LoadMap(MakeMapSpec(
	    128, 128, [](int, int) { return uint16_t(0); }, 37.0f, 100.0f));
	modInfo.enableSmoothMesh = false;
	smoothGround.Init(int2(128, 128), 2, 40);
	// Set back before the checks: IsEnabled must report what Init read, not the current flag.
	modInfo.enableSmoothMesh = true;
	EXPECT_FALSE(smoothGround.IsEnabled());
	smoothGround.MapChanged(0, 0, 128, 128);
	EXPECT_EQ(smoothGround.GetQueuedChunks(), 0u);
	EXPECT_EQ(smoothGround.GetHeight(100.0f, 100.0f), 0.0f) << "nothing built";

	smoothGround.Init(int2(128, 128), 2, 40);
	EXPECT_TRUE(smoothGround.IsEnabled());
	EXPECT_EQ(smoothGround.GetHeight(100.0f, 100.0f), 37.0f);
}

TEST_F(SmoothHeightMeshTest, AMeshSavedBetweenItsPassesGoesOnAsItWould)
{
	LoadMap(MakeMapSpec(128, 128, [](int x, int z) { return uint16_t((x * 5 + z * 3) % 40); }));
	const auto prepare = [] {
		smoothGround.Init(int2(128, 128), 1, 4, true);
		gs->frameNum = 100;
		readMap->SetCornerHeightSynced(40 * 129 + 50, 500.0f);
		readMap->SetCornerHeightSynced(90 * 129 + 10, 300.0f);
	};
	const auto runTo = [](int last) {
		for (int frame = gs->frameNum + 1; frame <= last; ++frame) {
			gs->frameNum = frame;
			smoothGround.UpdateSmoothMesh();
		}
	};

	prepare();
	smoothGround.MapChanged(28, 40, 68, 41);
	runTo(131);
	// Arrives after the hand-over at 130, so the save holds a batch in progress and a newer change
	// still waiting.
	smoothGround.MapChanged(5, 88, 15, 92);
	runTo(134);
	ASSERT_GT(smoothGround.GetQueuedChunks(), 0u) << "saved in the middle of the passes";
	CSaveBytes writer;
	smoothGround.Serialize(&writer);
	const int savedFrame = gs->frameNum;
	runTo(200);
	const std::vector<float> played = smoothGround.GetMeshData();
	ASSERT_EQ(smoothGround.GetQueuedChunks(), 0u);

	// the loaded game's mesh was built from the map alone, as a fresh game's is
	prepare();
	// The raised corners are still in the map, so this Init already built them in. Loading must
	// replace that mesh and the pending work with the saved state.
	CSaveBytes reader(writer.bytes);
	smoothGround.Serialize(&reader);
	EXPECT_EQ(reader.pos, writer.bytes.size());
	// prepare() put the frame back to 100; the passes have to resume from the frame of the save.
	gs->frameNum = savedFrame;
	runTo(200);
	EXPECT_EQ(smoothGround.GetMeshData(), played);

	// a mesh of another size is refused
	smoothGround.Init(int2(128, 128), 2, 4, true);
	// Divider 2 gives 64 x 64 cells against the 128 x 128 in the save. A new reader is needed
	// because the first has reached its end.
	CSaveBytes otherSize(writer.bytes);
	EXPECT_THROW(smoothGround.Serialize(&otherSize), content_error);
}
