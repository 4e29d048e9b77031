// The path overlay's base and factory, and the quad-tree overlay over a real
// manager on small generated maps: the speed colours, which overlay the
// factory makes, the culled leaf walk, outlines, paths, labels, the minimap's
// pending cells and the speed texture, and the search replay.
#include "Rendering/Path/QTPFSPathDrawer.h"

#include "LuaHosting/EventHandler.h"
#include "Map/ReadMap.h"
#include "Rendering/GLRecorder.h"
#include "Rendering/Map/ViewGround.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Path/QTPFS/Path.h"
#include "Sim/Path/QTPFS/QtpfsWorldFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace {
// Prints the four channels as decimal numbers; to_string widens each byte to int, so a failed
// comparison shows "255,127,0,255" and not raw characters.
std::string Bytes(const SColor& c)
{
	return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a);
}

/// Every leaf reachable from the layer's roots, by a plain walk.
std::set<const QTPFS::INode*> AllLeaves(const QTPFS::NodeLayer& layer)
{
	// Nodes are told apart by address. A set also drops the order of the walk, so callers can
	// compare it with a list gathered in another order.
	std::set<const QTPFS::INode*> out;
	std::vector<const QTPFS::INode*> stack;
	for (int i = 0; i < layer.GetRootCount(); ++i)
		stack.push_back(&layer.GetRootNode(i));
	while (!stack.empty()) {
		const QTPFS::INode* n = stack.back();
		stack.pop_back();
		if (n->IsLeaf()) {
			out.insert(n);
			continue;
		}
		// A node that isn't a leaf has four children, kept in the layer's pool and found by index,
		// while the roots are reached by their own accessor.
		for (uint32_t c = 0; c < 4; ++c)
			stack.push_back(&layer.GetPoolNode(n->GetChildIndex(c)));
	}
	return out;
}

// Makes a node that belongs to no layer, for drawing functions that take nodes directly. Corners
// are in squares, x2 and z2 being the far edge, and must fit 16 bits. An infinite cost means
// closed ground.
QTPFS::INode MakeNode(int x1, int z1, int x2, int z2, float cost, bool exitOnly)
{
	QTPFS::INode n;
	n.x1 = uint16_t(x1), n.z1 = uint16_t(z1), n.x2 = uint16_t(x2), n.z2 = uint16_t(z2);
	n.moveCost = cost;
	n.nodeInfo = exitOnly ? QTPFS::INode::ExitOnlyBit : 0u;
	return n;
}

// Adds the overlay to the world fixture. A test calls StartSplitWorld before it touches drawer,
// which is the global pathDrawer seen as its derived type and is not owned here.
class QTPFSPathDrawerTest : public CQtpfsWorldTest {
protected:
	void TearDown() override
	{
		// The overlay goes before the world it draws. A test that stopped before making one passes
		// null, which FreeInstance accepts.
		IPathDrawer::FreeInstance(pathDrawer);
		CQtpfsWorldTest::TearDown();
	}
	/// A 128 x 64 map of two 64-square roots; a structure in the first splits it.
	void StartSplitWorld(std::vector<std::string> moveDefs = {"{name = 'tank'}"}, bool wet = false)
	{
		// Roots are 64 squares wide, so they start at x = 0 and x = 64. The wet variant drops the
		// ground from x = 48 on, 16 squares before the second root, so the shore lies wholly in
		// the first.
		qtpfs_test::SWorldSpec spec = qtpfs_test::FlatWorld(128, 64);
		spec.structures = {SRectangle(4, 4, 10, 10)};
		spec.moveDefs = std::move(moveDefs);
		// the second root deep under water, closed for a tank from edge to edge
		if (wet)
			spec.height = [](int x, int) { return x >= 48 ? -300.0f : 20.0f; };
		// The manager has to be running before GetInstance is called, because the factory picks
		// the overlay class by the manager it finds. With another manager the cast below gives
		// null.
		Start(spec);
		drawer = dynamic_cast<QTPFSPathDrawer*>(IPathDrawer::GetInstance());
		ASSERT_NE(drawer, nullptr);
	}
	QTPFSPathDrawer* drawer = nullptr;
};
} // namespace

TEST(IPathDrawer, SpeedModColoursRunFromRedToGreenAndMarkImpassablePurple)
{
	const struct {
		float sm;
		const char* rgba;
	} cases[] = {
	    {0.5f, "127,128,0,255"}, {0.25f, "191,64,0,255"}, {0.001f, "254,1,0,255"},
	    {1.0f, "0,255,0,255"},   {2.0f, "0,255,0,255"},   {std::numeric_limits<float>::infinity(), "0,255,0,255"},
	    {0.0f, "120,0,80,255"},  {-1.0f, "120,0,80,255"}, {std::numeric_limits<float>::quiet_NaN(), "120,0,80,255"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(Bytes(IPathDrawer::GetSpeedModColor(c.sm)), c.rgba) << c.sm;
}

TEST(IPathDrawer, AnyOtherManagerGetsTheBaseOverlayWhichOnlyHearsTheMinimap)
{
	// With a manager that is not the quad-tree one, the factory falls back to the base class.
	pathManager = &nullPathManager;
	IPathDrawer* first = IPathDrawer::GetInstance();
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(dynamic_cast<QTPFSPathDrawer*>(first), nullptr);
	EXPECT_EQ(IPathDrawer::GetInstance(), first) << "a second call makes nothing";
	EXPECT_FALSE(first->enabled);
	EXPECT_TRUE(eventHandler.IsListened("DrawInMiniMap"));
	EXPECT_FALSE(eventHandler.IsListened("DrawWorld"));
	EXPECT_FALSE(eventHandler.IsListened("GameFrame"));

	// The fill value 7 makes any write visible. Mode 4 is the one the quad-tree overlay answers,
	// and the overlay is enabled first, so untouched texels show that the base really draws
	// nothing and is not just switched off.
	std::vector<std::uint8_t> texels(64, 7);
	first->enabled = true;
	first->DrawAll();
	first->UpdateExtraTexture(4, 0, 2, 0, texels.data());
	EXPECT_EQ(texels, std::vector<std::uint8_t>(64, 7));

	// Freeing through a copy of the pointer still clears the global, so a later GetInstance would
	// make a new overlay. The null call below must then change nothing.
	IPathDrawer::FreeInstance(first);
	EXPECT_EQ(pathDrawer, nullptr);
	EXPECT_FALSE(eventHandler.IsListened("DrawInMiniMap")) << "the client left the bus";
	IPathDrawer::FreeInstance(nullptr);
	EXPECT_EQ(pathDrawer, nullptr);
}

TEST(IPathDrawer, NoSelectionOrAnUnknownUnitGivesNoMoveDefinition)
{
	SOverlayView view;
	EXPECT_EQ(IPathDrawer::GetSelectedMoveDef(view), nullptr);
	// One negative id and one id without a unit: both have to be passed over without looking up a
	// move definition.
	view.selectedUnits = {-1, 5};
	EXPECT_EQ(IPathDrawer::GetSelectedMoveDef(view), nullptr);
}

TEST_F(QTPFSPathDrawerTest, TheLeafWalkCullsSubtreesButNeverTestsTheNodeItStartsFrom)
{
	StartSplitWorld();
	const QTPFS::NodeLayer& layer = Layer(0);
	ASSERT_EQ(layer.GetRootCount(), 2);

	// No view has been set yet, and the default one hides nothing. The count and the set are
	// checked together: the set alone would miss a leaf listed twice.
	const std::vector<const QTPFS::INode*> all = drawer->CollectVisibleNodes(layer);
	EXPECT_EQ(all.size(), size_t(layer.GetNumLeafNodes()));
	EXPECT_EQ(std::set<const QTPFS::INode*>(all.begin(), all.end()), AllLeaves(layer));

	SOverlayView view;
	// Refusing every box still lets the walk enter the two roots, since the starting node is not
	// tested; it is their children that are refused.
	view.boxInView = [](const float3&, const float3&) { return false; };
	drawer->SetView(view);
	EXPECT_TRUE(drawer->CollectVisibleNodes(layer).empty()) << "roots this wide always have children";
	// a root that is a leaf is listed without a test
	const QTPFS::INode* leaf = *AllLeaves(layer).begin();
	std::vector<const QTPFS::INode*> out;
	drawer->GetVisibleNodes(*leaf, layer, out);
	ASSERT_EQ(out.size(), 1u);
	EXPECT_EQ(out[0], leaf);

	// only boxes starting in the quarter at the origin are seen: whole subtrees elsewhere go
	view.boxInView = [](const float3& mins, const float3&) { return mins.x < 256.0f && mins.z < 256.0f; };
	drawer->SetView(view);
	const std::vector<const QTPFS::INode*> quarter = drawer->CollectVisibleNodes(layer);
	EXPECT_FALSE(quarter.empty());
	EXPECT_LT(quarter.size(), all.size());
	// A square is 8 world units, so the limit of 256 is square 32. A leaf with xmin 32 starts
	// exactly at 256 and fails the strict comparison.
	for (const QTPFS::INode* n : quarter) {
		EXPECT_LT(n->xmin(), 32);
		EXPECT_LT(n->zmin(), 32);
	}
}

TEST_F(QTPFSPathDrawerTest, OutlinesAreColouredByPassabilityAndFollowTheClassGround)
{
	StartSplitWorld({"{name = 'tank'}", "{name = 'hover', speedModClass = 2}"}, true);
	const MoveDef& tank = moveDefHandler.moveDefs[0];
	const MoveDef& hover = moveDefHandler.moveDefs[1];
	ASSERT_EQ(hover.speedModClass, MoveDef::Hover);
	// The first three nodes differ only in cost and the exit-only bit. Infinite cost gives red;
	// the exit-only bit gives orange even though the cost of 2 is finite; what remains is green.
	const QTPFS::INode closed = MakeNode(0, 0, 8, 8, std::numeric_limits<float>::infinity(), false);
	const QTPFS::INode exitOnly = MakeNode(0, 0, 8, 8, 2.0f, true);
	const QTPFS::INode open = MakeNode(0, 0, 8, 8, 2.0f, false);
	const QTPFS::INode wet = MakeNode(64, 8, 96, 32, 1.0f, false);
	const struct {
		const QTPFS::INode* node;
		const MoveDef* md;
		const char* rgba;
		float y;
	} cases[] = {
	    {&closed, &tank, "255,0,0,255", 24.0f},
	    {&exitOnly, &tank, "255,127,0,255", 24.0f},
	    {&open, &tank, "0,255,0,255", 24.0f},
	    {&wet, &tank, "0,255,0,255", ViewGround::GetHeightReal(96 * 8, 32 * 8) + 4.0f},
	    {&wet, &hover, "0,255,0,255", 4.0f},
	};
	// Outlines float 4 units above the ground, so dry land at 20 gives 24. Over the wet node the
	// tank follows the sea bed, while the hovercraft rides on the water surface at 0 and gets 4.
	for (const auto& c : cases) {
		std::vector<VA_TYPE_C> verts;
		QTPFSPathDrawer::DrawNodes(*c.md, verts, {c.node});
		ASSERT_EQ(verts.size(), 4u);
		EXPECT_EQ(Bytes(verts[0].color), c.rgba);
		EXPECT_FLOAT_EQ(verts[2].pos.y, c.y) << c.rgba;
		// Corner 0 is (x1, z1), corner 2 is (x2, z2) and corner 3 shares z2. The y of corner 0 is
		// compared with itself, so only x and z count here.
		EXPECT_EQ(verts[0].pos, float3(float(c.node->x1 * 8), verts[0].pos.y, float(c.node->z1 * 8)));
		EXPECT_EQ(verts[2].pos.x, float(c.node->x2 * 8));
		EXPECT_EQ(verts[3].pos.z, float(c.node->z2 * 8));
	}
	EXPECT_LT(ViewGround::GetHeightReal(96 * 8, 32 * 8), 0.0f) << "the tank's outline dips under water";
}

TEST_F(QTPFSPathDrawerTest, PathsGetAYellowTailOnlyWhenTheyFallShortOfTheGoal)
{
	StartSplitWorld();
	const MoveDef& tank = moveDefHandler.moveDefs[0];
	// Blue counts the segments between successive points, yellow the tail from the last point to
	// the goal. A gap of 0.00005 still counts as arrived, 0.01 does not. One point has no segment
	// but can start a tail; an empty path has nowhere to start one, whatever its goal.
	const struct {
		std::vector<float3> points;
		float3 goal;
		size_t blue, yellow;
	} cases[] = {
	    {{{100, 0, 100}, {200, 0, 100}, {300, 0, 100}}, {300, 0, 100.00005f}, 2, 0},
	    {{{100, 0, 100}, {200, 0, 100}, {300, 0, 100}}, {300, 0, 100.01f}, 2, 1},
	    {{{100, 0, 100}}, {400, 0, 400}, 0, 1},
	    {{}, {400, 0, 400}, 0, 0},
	};
	for (const auto& c : cases) {
		QTPFS::IPath path;
		path.points = c.points;
		path.goalPosition = c.goal;
		std::vector<VA_TYPE_C> verts;
		drawer->DrawPath(tank, path, verts);
		ASSERT_EQ(verts.size(), 2 * (c.blue + c.yellow)) << c.points.size();
		// Each line takes two vertices and the tail comes last: two segments and a tail make six,
		// of which the first four are blue. The points were given at y = 0, so 20 shows that the
		// height is taken from the map.
		for (size_t i = 0; i < verts.size(); ++i) {
			EXPECT_EQ(Bytes(verts[i].color), i < 2 * c.blue ? "0,0,255,255" : "255,255,0,128");
			EXPECT_FLOAT_EQ(verts[i].pos.y, 20.0f) << "on the ground";
		}
	}
	// segments with neither end in view are left out
	SOverlayView view;
	// Only the point at x = 100 is seen. The first segment has one end in view and stays, the
	// second has none and goes, leaving two vertices. The goal equals the last point, so no tail
	// is added.
	view.sphereInView = [](const float3& p, float) { return p.x < 150.0f; };
	drawer->SetView(view);
	QTPFS::IPath path;
	path.points = {{100, 0, 100}, {200, 0, 100}, {300, 0, 100}};
	path.goalPosition = path.points.back();
	std::vector<VA_TYPE_C> verts;
	drawer->DrawPath(tank, path, verts);
	EXPECT_EQ(verts.size(), 2u);
}

TEST_F(QTPFSPathDrawerTest, CostLabelsAreRightAlignedAndOnlyNearTheCamera)
{
	StartSplitWorld();
	const QTPFS::INode near = MakeNode(0, 0, 16, 16, 1.5f, false);
	const QTPFS::INode closed = MakeNode(16, 0, 32, 16, std::numeric_limits<float>::infinity(), false);
	const QTPFS::INode far = MakeNode(112, 48, 128, 64, 2.0f, false);
	SOverlayView view;
	// The camera is at label height, 20 for the ground plus 4, so distances are purely horizontal.
	// The label centres lie about 90, 202 and 1059 units away, and only the last is dropped.
	view.cameraPos = float3(0.0f, 24.0f, 0.0f);
	drawer->SetView(view);
	const std::vector<QTPFSPathDrawer::SLabel> labels = drawer->CostLabels({&near, &closed, &far});
	ASSERT_EQ(labels.size(), 2u);
	// Texts are padded to eight characters with two decimals. The node's centre is square (8, 8),
	// which is 64 world units on both axes.
	EXPECT_EQ(labels[0].text, "    1.50");
	EXPECT_EQ(labels[0].pos, float3(64.0f, 24.0f, 64.0f));
	EXPECT_EQ(labels[1].text, "     inf");
}

TEST_F(QTPFSPathDrawerTest, MinimapCellsFadeWithTheShareOfTrackersThatQueueThem)
{
	StartSplitWorld({"{name = 'tank'}", "{name = 'bot', speedModClass = 1}"});
	ASSERT_EQ(manager->mapChangeTracks.size(), 2u);
	// Queue and flags are emptied together, so that the cells found below come only from the
	// blocks queued here.
	for (auto& track : manager->mapChangeTracks) {
		track.blockQueue.clear();
		std::fill(track.blockPending.begin(), track.blockPending.end(), false);
	}
	// A block's index is z * changeBlocksX + x, so 1 is cell (1, 0) and changeBlocksX + 2 is cell
	// (2, 1). The expected alphas fit 0.2 + 0.55 * share: both trackers give 0.75, one of two
	// gives 0.475.
	manager->mapChangeTracks[0].QueueBlock(1);
	manager->mapChangeTracks[1].QueueBlock(1);
	manager->mapChangeTracks[1].QueueBlock(manager->changeBlocksX + 2);
	const std::vector<QTPFSPathDrawer::SPendingCell> cells = drawer->PendingCells();
	ASSERT_EQ(cells.size(), 2u);
	EXPECT_EQ(cells[0].x, 1);
	EXPECT_EQ(cells[0].z, 0);
	EXPECT_FLOAT_EQ(cells[0].alpha, 0.75f);
	EXPECT_EQ(cells[1].x, 2);
	EXPECT_EQ(cells[1].z, 1);
	EXPECT_FLOAT_EQ(cells[1].alpha, 0.475f);
}

TEST_F(QTPFSPathDrawerTest, TheSpeedTextureFillsOnlyModeFourAndKnowsNoSelection)
{
	StartSplitWorld();
	// The texture has one texel of four bytes per two squares, padded to a power of two: 128
	// squares make 64 texels, 256 bytes a row. Row 1 would start at byte 256, and the offset of
	// 256 brings it to 0.
	const int rowBytes = mapDims.pwr2mapx / 2 * 4;
	std::vector<std::uint8_t> texels(size_t(rowBytes) * 2, 7);
	for (const int mode : {0, 1, 5, 6, 7})
		drawer->UpdateExtraTexture(mode, 0, 2, 0, texels.data());
	EXPECT_EQ(texels, std::vector<std::uint8_t>(texels.size(), 7));

	// the offset shifts every write back, so rows 1 to 2 land at the start
	drawer->UpdateExtraTexture(4, 1, 2, rowBytes, texels.data());
	// With no unit selected there is no class to take speeds from, so each texel of the row gets
	// the same dark blue.
	for (int tx = 0; tx < mapDims.hmapx; ++tx) {
		const std::uint8_t* t = &texels[size_t(tx) * 4];
		ASSERT_EQ(std::vector<int>(t, t + 4), (std::vector<int>{0, 0, 100, 255})) << tx;
	}
	EXPECT_EQ(texels[size_t(rowBytes)], 7) << "the second row was not asked for";
}

TEST_F(QTPFSPathDrawerTest, TheReplayShowsAtLeastOneIterationAFrameAndLinksToThePoppedNode)
{
	StartSplitWorld();
	QTPFSPathDrawer::SSearchExecution exec;
	exec.frame = 100;
	// Squares are numbered z * 128 + x. The first entry of an iteration is the popped node, here
	// (5, 5), and (100, 40) is linked to it. With four vertices a node, frames 100, 101 and 500
	// show one, two and all three iterations: 8, 12 and 16 vertices.
	exec.iterations = {{5 * 128 + 5, 40 * 128 + 100}, {0}, {20 * 128 + 20}};
	const QTPFSPathDrawer::STraceGeometry g0 = drawer->DrawSearchExecution(0, exec, 100);
	ASSERT_EQ(g0.quadVerts.size(), 8u) << "the first iteration: two nodes";
	ASSERT_EQ(g0.linkVerts.size(), 2u);
	EXPECT_EQ(Bytes(g0.linkVerts[0].color), "255,0,255,128");
	EXPECT_EQ(Bytes(g0.quadVerts[0].color), "255,127,0,255");
	EXPECT_EQ(drawer->DrawSearchExecution(0, exec, 101).quadVerts.size(), 12u);
	EXPECT_EQ(drawer->DrawSearchExecution(0, exec, 500).quadVerts.size(), 16u);
	EXPECT_TRUE(drawer->DrawSearchExecution(0, exec, 99).quadVerts.empty()) << "not yet run";

	// The static lookup has to agree with the layer's own, including at the first and the very
	// last square of the map.
	const int squares[][2] = {{100, 40}, {5, 5}, {0, 0}, {127, 63}};
	for (const auto& sq : squares) {
		const QTPFS::INode* leaf = QTPFSPathDrawer::LeafContaining(Layer(0), sq[0], sq[1]);
		ASSERT_NE(leaf, nullptr);
		EXPECT_EQ(leaf, Layer(0).GetLeafAt(sq[0], sq[1])) << sq[0] << "," << sq[1];
	}
	EXPECT_EQ(QTPFSPathDrawer::LeafContaining(Layer(0), 0, 64), nullptr) << "below the last root row";
}

TEST_F(QTPFSPathDrawerTest, TheMinimapNeedsAFullViewWhereTheWorldNeedsOnlySpectating)
{
	StartSplitWorld();
	for (auto& track : manager->mapChangeTracks)
		track.blockQueue.clear();
	// The fixture has one move class, so a single tracker. Block 3 covers 16 squares from 48 to
	// 64, which is the rectangle expected below.
	manager->mapChangeTracks[0].QueueBlock(3);
	CGLRecorder gl;
	GL_STUB(gl, MatrixMode);
	GL_STUB(gl, PushMatrix);
	GL_STUB(gl, PopMatrix);
	GL_STUB(gl, LoadIdentity);
	GL_STUB(gl, Translatef);
	GL_STUB(gl, Scalef);
	GL_STUB(gl, Ortho);
	GL_STUB(gl, Disable);
	GL_STUB(gl, Enable);
	GL_STUB(gl, Color4f);
	GL_STUB(gl, Rectf);

	SOverlayView view;
	// Two conditions are passed one at a time: first the overlay is disabled, then it is enabled
	// but lacks the full view. Neither may make a GL call, not even a matrix push.
	view.spectating = true;
	drawer->SetView(view);
	drawer->DrawInMiniMap();
	EXPECT_TRUE(gl.Calls().empty()) << "disabled";
	drawer->enabled = true;
	drawer->DrawInMiniMap();
	EXPECT_TRUE(gl.Calls().empty()) << "spectating without full view";

	view.spectatingFullView = true;
	int constraints = 0;
	view.applyMinimapConstraints = [&constraints] { ++constraints; };
	drawer->SetView(view);
	drawer->DrawInMiniMap();
	EXPECT_EQ(constraints, 1);
	ASSERT_EQ(gl.Count("glRectf"), 1u);
	EXPECT_EQ(gl.Texts("glRectf")[0], "glRectf(48, 0, 64, 16)");
	EXPECT_EQ(gl.Texts("glColor4f")[0], "glColor4f(1, 1, 0, 0.75)") << "one of one tracker";
	// Unequal counts would leave the minimap's own drawing with a changed matrix stack.
	EXPECT_EQ(gl.Count("glPushMatrix"), gl.Count("glPopMatrix"));
}
