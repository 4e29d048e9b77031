// The visibility and smooth-mesh overlays over small loaded maps: grid sizes,
// the boxes' corners and indices, the minimap cells' colours and heights, the
// mesh quads and pending chunks, and no GL call (nor map query) while off.
#include "Rendering/DebugVisibilityDrawer.h"

#include "LuaHosting/EventHandler.h"
#include "Map/MapTestUtil.h"
#include "Map/SmoothHeightMesh.h"
#include "Rendering/GLRecorder.h"
#include "Rendering/SmoothHeightMeshDrawer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {
// Prints the channels as numbers, so that a mismatch in a test reads as a colour.
std::string Bytes(const SColor& c)
{
	return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a);
}

class DebugOverlayMapTest : public CLoadedMapTest {
protected:
	// Runs before the base class's destructor, so the mesh drawer and the smooth ground are
	// released ahead of whatever the base tears down. The enable flag is static and would
	// otherwise carry over to the next test.
	~DebugOverlayMapTest() override
	{
		SmoothHeightMeshDrawer::FreeInstance();
		smoothGround.Kill();
		DebugVisibilityDrawer::enable = false;
	}
	void Load(int size)
	{
		LoadMap(MakeMapSpec(size, size, [](int, int) { return uint16_t(0); }));
	}
};

/// The twelve triangles as sets of corner positions; every edge of a closed box is shared by
/// exactly two of them.
bool ClosesTheBox(const std::vector<VA_TYPE_0>& v, const std::vector<std::uint32_t>& idx)
{
	// Keyed by the vertex pair with the smaller index first, so an edge counts as the same one
	// whichever way a triangle runs along it.
	std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
	for (size_t t = 0; t + 2 < idx.size(); t += 3) {
		for (int e = 0; e < 3; ++e) {
			std::uint32_t a = idx[t + size_t(e)], b = idx[t + size_t((e + 1) % 3)];
			if (a > b)
				std::swap(a, b);
			++edges[{a, b}];
		}
	}
	for (const auto& [edge, count] : edges) {
		// Two corners at the same position would make a collapsed edge, which could pass the count
		// without closing anything.
		if (count != 2 || v[edge.first].pos == v[edge.second].pos)
			return false;
	}
	// Twelve triangles have 36 sides, and with two to an edge that leaves 18: the box's 12 edges
	// and a diagonal on each of its 6 faces.
	return edges.size() == 18;
}
} // namespace

TEST(CDebugVisibilityDrawer, TheGridDropsPartialCellsAndIgnoresCellsOutsideIt)
{
	// A cell is 16 squares wide. 520 / 16 is 32.5, so the last 8 squares get no cell.
	const struct {
		int squares, cells;
	} cases[] = {{512, 32}, {520, 32}, {256, 16}};
	const MapDimensions saved = mapDims;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.squares);
		// map files come in multiples of 128 squares; the grid reads only the sizes
		mapDims.mapx = c.squares;
		mapDims.mapy = c.squares;
		CDebugVisibilityDrawer grid;
		grid.ResetState();
		EXPECT_EQ(grid.numQuadsX, c.cells);
		EXPECT_EQ(grid.numQuadsZ, c.cells);
		// The first column past the end and one before the start. In a list kept row by row, an
		// unchecked index would mark a cell of a neighbouring row, and the count of 1 below would
		// catch it.
		grid.DrawQuad(c.cells, 0);
		grid.DrawQuad(-1, 3);
		grid.DrawQuad(1, 2);
		EXPECT_EQ(std::count(grid.seenQuads.begin(), grid.seenQuads.end(), true), 1);
		EXPECT_TRUE(grid.IsSeen(1, 2));
	}
	mapDims = saved;
}

TEST_F(DebugOverlayMapTest, SeenCellsGetClosedBoxesFiftyHighOneAboveTheCentre)
{
	Load(512);
	CDebugVisibilityDrawer grid;
	grid.ResetState();
	// Marked in the reverse of the order expected below: the boxes follow the grid and not the
	// order of marking.
	grid.DrawQuad(31, 31);
	grid.DrawQuad(2, 0);
	std::vector<float3> asked;
	// Stands in for the ground height and notes where it is asked: cell (2, 0) has its centre at
	// 2.5 * 128 = 320 and 0.5 * 128 = 64.
	const auto g = DebugVisibilityDrawer::WorldBoxes(grid, [&asked](float x, float z) {
		asked.emplace_back(x, 0.0f, z);
		return 100.0f;
	});
	// Two boxes of 8 corners and 36 indices each. At a ground height of 100 they reach from 101 to
	// 151.
	ASSERT_EQ(g.verts.size(), 16u);
	ASSERT_EQ(g.indices.size(), 72u);
	EXPECT_EQ(asked, (std::vector<float3>{{320, 0, 64}, {4032, 0, 4032}})) << "rows first, one query a cell";
	// the corner order of the box numbering: 1, 3, 2, 0, 5, 7, 6, 4
	const std::vector<float3> second = {{3968, 101, 4096}, {4096, 101, 4096}, {4096, 101, 3968}, {3968, 101, 3968},
	                                    {3968, 151, 4096}, {4096, 151, 4096}, {4096, 151, 3968}, {3968, 151, 3968}};
	for (size_t i = 0; i < 8; ++i)
		EXPECT_EQ(g.verts[8 + i].pos, second[i]) << i;
	EXPECT_EQ(g.indices[36], 8u + 3u) << "indices of the second box start at its first vertex";
	// The first box is used because its indices start at 0 and fit the cut-out corners as they
	// are.
	const std::vector<VA_TYPE_0> box(g.verts.begin(), g.verts.begin() + 8);
	EXPECT_TRUE(ClosesTheBox(box, std::vector<std::uint32_t>(g.indices.begin(), g.indices.begin() + 36)));
}

TEST_F(DebugOverlayMapTest, MinimapCellsAreGreenWhenSeenRedElseOverTheirPatchTop)
{
	Load(256);
	CDebugVisibilityDrawer grid;
	grid.ResetState();
	// Column 9 starts at 9 * 128 = 1152, inside the second patch of 1024 units.
	grid.DrawQuad(9, 0);
	std::set<std::pair<int, int>> patches;
	// NaN stands for a patch without bounds; its cells fall back to height 0. The patch at (1, 0)
	// has its top at 40, and its cells are drawn one unit above, at 41.
	const auto g = DebugVisibilityDrawer::MinimapCells(grid, [&patches](int px, int pz) {
		patches.insert({px, pz});
		return (px == 1 && pz == 0) ? 40.0f : std::nanf("");
	});
	// 256 squares give 16 cells each way, with four vertices and six indices a cell. Seen or not,
	// every cell gets its quad.
	ASSERT_EQ(g.verts.size(), 16u * 16u * 4u);
	ASSERT_EQ(g.indices.size(), 16u * 16u * 6u);
	EXPECT_EQ(patches.size(), 4u) << "1024-unit patches";
	EXPECT_EQ(Bytes(g.verts[0].color), "191,0,0,114");
	EXPECT_EQ(g.verts[0].pos.y, 0.0f) << "a patch without bounds";
	const VA_TYPE_C& seen = g.verts[9 * 4];
	EXPECT_EQ(Bytes(seen.color), "0,191,0,114");
	EXPECT_EQ(seen.pos, float3(1152, 41, 128));
	EXPECT_EQ(std::vector<std::uint32_t>(g.indices.begin() + 6, g.indices.begin() + 12),
	          (std::vector<std::uint32_t>{7, 4, 5, 7, 5, 6}));
}

TEST_F(DebugOverlayMapTest, SwitchedOffNeitherOverlayTouchesGLOrTheMap)
{
	Load(256);
	smoothGround.Init(int2(256, 256), 2, 40, true);
	CGLRecorder gl;
	GL_STUB(gl, Enable);
	GL_STUB(gl, Disable);
	GL_STUB(gl, PolygonMode);
	GL_STUB(gl, MatrixMode);
	GL_STUB(gl, PushMatrix);
	GL_STUB(gl, Rectf);
	// The drawer is static and may hold an earlier grid. ResetState takes the size from the map,
	// so it has to follow Load.
	DebugVisibilityDrawer::drawer.ResetState();
	DebugVisibilityDrawer::drawer.DrawQuad(3, 3);
	DebugVisibilityDrawer::DrawWorld();
	DebugVisibilityDrawer::DrawMinimap();
	EXPECT_TRUE(DebugVisibilityDrawer::drawer.IsSeen(3, 3)) << "the grid keeps its contents";
	// Fetching the instance is enough to subscribe it to the minimap event, even while drawing is
	// off; FreeInstance ends the subscription.
	SmoothHeightMeshDrawer* mesh = SmoothHeightMeshDrawer::GetInstance();
	EXPECT_FALSE(mesh->drawEnabled);
	mesh->Draw(1.0f);
	mesh->DrawInMiniMap();
	EXPECT_TRUE(gl.Calls().empty());
	EXPECT_EQ(SmoothHeightMeshDrawer::GetInstance(), mesh);
	EXPECT_TRUE(eventHandler.IsListened("DrawInMiniMap"));
	SmoothHeightMeshDrawer::FreeInstance();
	EXPECT_FALSE(eventHandler.IsListened("DrawInMiniMap"));
}

TEST_F(DebugOverlayMapTest, TheMeshIsOneQuadPerFourByFourCellsWithoutTheLastPartialStrip)
{
	// A quad is 4 cells of divider squares, at 8 units a square: 32 * divider units. With divider
	// 3 that is 96, and 2048 / 96 = 21.3 gives 21 columns; with 384 squares and divider 5 it is
	// 3072 / 160 = 19.2, so 19.
	const struct {
		int squares, divider;
		unsigned columns;
	} cases[] = {{256, 2, 32}, {256, 1, 64}, {256, 3, 21}, {256, 5, 12}, {384, 5, 19}};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::to_string(c.squares) + " / " + std::to_string(c.divider));
		Load(c.squares);
		smoothGround.Init(int2(c.squares, c.squares), c.divider, 40, true);
		const SmoothHeightMeshDrawer::SMesh m = SmoothHeightMeshDrawer::BuildMesh(smoothGround, 1.0f);
		const float q = 32.0f * float(c.divider);
		ASSERT_EQ(m.verts.size(), size_t(c.columns) * c.columns * 4);
		EXPECT_EQ(m.verts[1].pos, float3(q, smoothGround.GetHeight(q, 0) + 1.0f, 0));
		EXPECT_EQ(m.verts.back().pos.z, float(c.columns) * q);
		EXPECT_EQ(std::vector<std::uint32_t>(m.indices.begin() + 6, m.indices.begin() + 12),
		          (std::vector<std::uint32_t>{7, 4, 5, 7, 5, 6}))
		    << "(D, A, B), (D, B, C) of the second quad";
		// Each pass loads another map, so the mesh and the old map are released here; the
		// destructor sees just the last state.
		smoothGround.Kill();
		UnloadMap();
	}
}

TEST_F(DebugOverlayMapTest, PendingChunksAreOutlinedInSquares)
{
	Load(256);
	smoothGround.Init(int2(256, 256), 2, 40, true);
	EXPECT_TRUE(SmoothHeightMeshDrawer::PendingRects(smoothGround).empty());
	// Chunks are 64 squares wide, so a change at square (70, 10) falls in the one from 64 to 128
	// in x and 0 to 64 in z.
	smoothGround.MapChanged(70, 10, 71, 11);
	const std::vector<SmoothHeightMeshDrawer::SRect> rects = SmoothHeightMeshDrawer::PendingRects(smoothGround);
	ASSERT_FALSE(rects.empty());
	bool covers = false;
	for (const auto& r : rects) {
		EXPECT_EQ(r.x1 - r.x0, 64.0f) << "32 cells of 2 squares";
		// More chunks than this may be pending, so it is enough that one of them holds the changed
		// square.
		covers |= (r.x0 <= 70 && r.x1 > 70 && r.z0 <= 10 && r.z1 > 10);
	}
	EXPECT_TRUE(covers);
}
