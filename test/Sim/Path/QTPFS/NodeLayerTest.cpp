// The node layers: root grids and numbering, the map's constants, speed bins
// and bytes, the bin cache over roots that reach past the map, incremental
// updates against fresh builds, and the area queries.
#include "Sim/Path/QTPFS/NodeLayer.h"
#include "Sim/Path/QTPFS/PathSearch.h"
#include "Sim/Path/QTPFS/QtpfsGridFixture.h"
#include "Sim/Path/QTPFS/QtpfsWorldFixture.h"
#include "Map/MapInfo.h"
#include "Sim/MoveTypes/MoveMath/MoveMath.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {
using LayerWorldTest = CQtpfsWorldTest;
using LayerGridTest = CQtpfsGridTest;

TEST_F(LayerWorldTest, RootsAreNumberedByTheirCountAndMayReachPastTheMap)
{
	struct Case {
		int mapx;
		int mapy;
		int rootSize;
		int roots;
		// Root i is numbered i << shift: the root count takes the top bits of a 32-bit number, and
		// each level below needs three bits. With 64 roots, 6 bits leave a shift of 26, which
		// holds 26 / 3 = 8 levels.
		uint32_t shift;
		uint32_t maxDepth;
	};
	// 1000 squares at a root size of 32 make 31.25 roots, rounded up to 32, so the last two maps
	// both have 32 * 32 = 1024 roots.
	const Case cases[] = {
	    {128, 128, 64, 4, 30, 10},
	    {512, 512, 64, 64, 26, 8},
	    {1024, 1024, 32, 1024, 22, 7},
	    {1000, 1024, 32, 1024, 22, 7},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::to_string(c.mapx) + " x " + std::to_string(c.mapy));
		world.Build(qtpfs_test::FlatWorld(c.mapx, c.mapy));
		QTPFS::PathManager m;
		m.layers.resize(1);
		m.rootNodeSize = c.rootSize;
		m.InitNodeLayer(0, SRectangle(0, 0, c.mapx, c.mapy));
		const QTPFS::NodeLayer& layer = m.GetNodeLayer(0);
		EXPECT_EQ(layer.GetRootCount(), c.roots);
		EXPECT_EQ(layer.GetNumLeafNodes(), c.roots);
		EXPECT_EQ(layer.GetNumOpenNodes(), c.roots);
		EXPECT_EQ(QTPFS::INode::MAX_DEPTH.load(), c.maxDepth);
		for (const int i : {0, 1, 2, c.roots - 1})
			EXPECT_EQ(layer.GetRootNode(i).nodeNumber, uint32_t(i) << c.shift) << i;
		const QTPFS::INode& last = layer.GetRootNode(c.roots - 1);
		// For the 1000-square map this is (1000 + 31) / 32 * 32 = 1024, so the last root ends 24
		// squares past the edge; the other widths divide evenly.
		EXPECT_EQ(last.xmax(), (c.mapx + c.rootSize - 1) / c.rootSize * c.rootSize);
		EXPECT_EQ(last.zmax(), c.mapy);
	}
}

TEST(SpeedModBin, RegularBinsAndTheTwoExtremes)
{
	// The bins depend on these statics, so the test sets all three itself and doesn't rely on what
	// an earlier test left in them.
	QTPFS::NodeLayer::NUM_SPEEDMOD_BINS = 10;
	QTPFS::NodeLayer::MIN_SPEEDMOD_VALUE = 0.0f;
	QTPFS::NodeLayer::MAX_SPEEDMOD_VALUE = 2.0f;
	struct Case {
		float speed;
		float rel;
		int bin;
		const char* why;
	};
	// A regular bin is rel * NUM rounded down: 0.995 * 10 = 9.95 gives 9, and 0.005 * 10 = 0.05
	// gives 0. The two extremes take the numbers after the last regular bin, 10 and 11.
	const Case cases[] = {
	    {0.0f, 0.0f, 10, "at the minimum: NUM"},
	    {2.0f, 1.0f, 11, "at the maximum: NUM + 1"},
	    {1.0f, 0.5f, 5, "speed 1 with the defaults"},
	    {1.99f, 0.995f, 9, "just below the maximum: the last regular bin"},
	    {0.01f, 0.005f, 0, "just above the minimum: the first"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(QTPFS::NodeLayer::GetSpeedModBin(c.speed, c.rel), c.bin);
	}
}

TEST_F(LayerWorldTest, SpeedAtTheLimitsGivesTheExtremeBinsAndBytes)
{
	// flat ground: every square has the same speed s (a hair below 1: the normals are approximate)
	world.Build(qtpfs_test::FlatWorld(128, 128));
	// The limits in the cases are built from this measured speed, because only the identical float
	// value lands exactly on a limit. The cases start the same flat world again, so s stays valid
	// for them.
	const float s = CMoveMath::GetPosSpeedMod(moveDefHandler.moveDefs[0], 70, 70);
	ASSERT_GT(s, 0.99f);
	struct Case {
		float lo;
		float hi;
		uint8_t bin;
		float cost;
		const char* why;
	};
	constexpr float Inf = std::numeric_limits<float>::infinity();
	// With limits 0 and 2 * s the relative speed is 0.5, and 0.5 * 255 = 127.5 is cut to byte 127,
	// hence the cost 255 / 127. When both limits are equal, the test against the minimum has to
	// come first, or the relative speed would divide by zero.
	const Case cases[] = {
	    {0.0f, 2.0f * s, 5, 255.0f / 127.0f, "half the maximum: byte 127, bin 5"},
	    {s, 2.0f, 10, Inf, "exactly the minimum: bin NUM, byte 0, closed"},
	    {0.0f, s, 11, 1.0f, "exactly the maximum: bin NUM + 1, byte 255"},
	    {s, s, 10, Inf, "equal limits: at or below counts 0 (not 0 / 0)"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		Start(qtpfs_test::FlatWorld(128, 128), [&] {
			QTPFS::NodeLayer::MIN_SPEEDMOD_VALUE = c.lo;
			QTPFS::NodeLayer::MAX_SPEEDMOD_VALUE = c.hi;
		});
		EXPECT_EQ(Layer().GetBinCacheByte(70, 70), c.bin);
		EXPECT_EQ(Layer().GetLeafAt(70, 70)->moveCost, c.cost);
	}
}

TEST_F(LayerGridTest, MapConstantsAreClampedAndLogged)
{
	Start(Open());
	struct Case {
		int bins;
		float lo;
		float hi;
		int wantBins;
		float wantLo;
		float wantHi;
	};
	// Bins are held to 1..126, the minimum to 0 or more and the maximum to 8 or less. At 126
	// regular bins the extremes are numbered 126 and 127, so the largest bin number still fits in
	// seven bits and leaves one bit of a cache byte for the exit-only flag.
	const Case cases[] = {
	    {10, 0.0f, 2.0f, 10, 0.0f, 2.0f},
	    {0, 0.0f, 2.0f, 1, 0.0f, 2.0f},
	    {-4, 0.0f, 2.0f, 1, 0.0f, 2.0f},
	    {126, 0.5f, 9.0f, 126, 0.5f, 8.0f},
	    {127, -1.0f, 3.0f, 126, 0.0f, 3.0f},
	    {5000, 0.0f, 2.0f, 126, 0.0f, 2.0f},
	};
	CMapInfo::pfs_t::qtpfs_constants_t& c = const_cast<CMapInfo*>(mapInfo)->pfs.qtpfs_constants;
	for (const Case& k : cases) {
		SCOPED_TRACE(k.bins);
		c.numSpeedModBins = k.bins;
		c.minSpeedModVal = k.lo;
		c.maxSpeedModVal = k.hi;
		// A new capture for each case keeps the lines of earlier cases out of the exact comparison
		// below.
		const CLogCapture capture;
		QTPFS::NodeLayer::InitStatic();
		EXPECT_EQ(QTPFS::NodeLayer::NUM_SPEEDMOD_BINS, k.wantBins);
		EXPECT_EQ(QTPFS::NodeLayer::MIN_SPEEDMOD_VALUE, k.wantLo);
		EXPECT_EQ(QTPFS::NodeLayer::MAX_SPEEDMOD_VALUE, k.wantHi);
		char line[160];
		std::snprintf(line, sizeof(line), "InitStatic: NUM_SPEEDMOD_BINS=%d, MIN_SPEEDMOD_VALUE=%f, MAX_SPEEDMOD_VALUE=%f",
		              k.wantBins, double(k.wantLo), double(k.wantHi));
		EXPECT_EQ(capture.Texts(), std::vector<std::string>{line});
	}
	// node sizes and depth of 0 become 1; negative relative search limits 0
	c.minNodeSizeX = 0;
	c.minNodeSizeZ = 0;
	c.maxNodeDepth = 0;
	c.maxRelativeNodesSearched = -2.0f;
	c.maxNodesSearched = 700;
	QTPFS::INode::InitStatic();
	EXPECT_EQ(QTPFS::INode::MIN_SIZE_X, 1u);
	EXPECT_EQ(QTPFS::INode::MIN_SIZE_Z, 1u);
	EXPECT_EQ(QTPFS::INode::MAX_DEPTH.load(), 1u);
	// This capture starts after INode::InitStatic, so only what PathSearch logs is compared.
	const CLogCapture capture;
	QTPFS::PathSearch::InitStatic();
	EXPECT_EQ(QTPFS::PathSearch::MAP_MAX_NODES_SEARCHED, 700);
	EXPECT_EQ(QTPFS::PathSearch::MAP_RELATIVE_MAX_NODES_SEARCHED, 0.0f);
	EXPECT_EQ(capture.Texts(),
	          std::vector<std::string>{"InitStatic: MAP_MAX_NODES_SEARCHED=700, MAP_RELATIVE_MAX_NODES_SEARCHED=0.000000"});
}

TEST_F(LayerWorldTest, BinCacheCoversRootsPastTheMapEdge)
{
	// roots of 32 squares reach 24 squares past the edge of either side; exit-only
	// squares at the far edge must not show up in the first blocks of the next row
	struct Case {
		int mapx;
		int mapy;
	};
	for (const Case c : {Case{1000, 1024}, Case{1024, 1000}}) {
		SCOPED_TRACE(std::to_string(c.mapx) + " x " + std::to_string(c.mapy));
		qtpfs_test::SWorldSpec spec = qtpfs_test::FlatWorld(c.mapx, c.mapy);
		// One patch touches the far end of the first row and the other the start of the last rows,
		// the two places where a wrong row width would show.
		spec.exitOnly = {{c.mapx - 6, 0, c.mapx, 6}, {0, c.mapy - 6, 6, c.mapy}};
		Start(spec);
		// 64 blocks over 1024 squares are 16 squares each. The row width must count the squares of
		// the roots: with 1000 / 16 = 62 blocks per row, square 999 in block 62 of the first row
		// would share its place with block 0 of the second row.
		EXPECT_EQ(Layer().GetBinCacheBlocksPerRow(), 64);
		EXPECT_TRUE(Layer().GetLeafAt(c.mapx - 1, 0)->IsExitOnly());
		EXPECT_TRUE(Layer().GetLeafAt(0, c.mapy - 1)->IsExitOnly());
		// Square (0, 16) lies in the first block of the second row, where a patch at the end of
		// the first row would land if rows were too short.
		EXPECT_FALSE(Layer().GetLeafAt(0, 16)->IsExitOnly());
		EXPECT_FALSE(Layer().GetLeafAt(0, 0)->IsExitOnly());
		EXPECT_EQ(Layer().GetBinCacheByte(0, 16) & QTPFS::NodeLayer::ExitOnlyCacheBit, 0);
		EXPECT_NE(Layer().GetBinCacheByte(c.mapx - 1, 0) & QTPFS::NodeLayer::ExitOnlyCacheBit, 0);
		// squares past the edge are closed
		EXPECT_TRUE(Layer().GetLeafAt(1023, 1023)->IsClosed());
	}
}

TEST_F(LayerWorldTest, IncrementalUpdatesChangeNothingUnchangedAndMatchAFreshBuild)
{
	qtpfs_test::SWorldSpec spec = qtpfs_test::GeneratedWorld(256, 256, 3);
	spec.moveDefs = {qtpfs_test::EightMoveDefs()[0], qtpfs_test::EightMoveDefs()[2]};
	Start(spec);
	std::vector<std::vector<uint64_t>> before;
	for (unsigned l = 0; l < 2; ++l)
		before.push_back(qtpfs_test::LayerWords(Layer(l)));

	// The world is untouched here, so evaluating the area again has to reproduce the stored words
	// exactly.
	qtpfs_test::QueueChangedBlocks(*manager, SRectangle(40, 40, 90, 90));
	qtpfs_test::ProcessQueuedBlocks(*manager);
	for (unsigned l = 0; l < 2; ++l)
		EXPECT_EQ(qtpfs_test::LayerWords(Layer(l)), before[l]) << "layer " << l << ": nothing changed";

	// a building finished in the area: the updated layers equal layers built afresh
	const SRectangle building(50, 51, 58, 61);
	world.AddStructure(building);
	qtpfs_test::QueueChangedBlocks(*manager, building);
	qtpfs_test::ProcessQueuedBlocks(*manager);
	// The second manager must be built after the structure is added, since it reads the same world
	// as the updated one.
	std::unique_ptr<QTPFS::PathManager> fresh = qtpfs_test::BuildManager();
	for (unsigned l = 0; l < 2; ++l) {
		SCOPED_TRACE(l);
		// The layers must differ from their earlier state, which proves that the update took
		// effect for both move definitions.
		EXPECT_NE(qtpfs_test::LayerWords(Layer(l)), before[l]);
		EXPECT_EQ(qtpfs_test::LeafShapes(Layer(l)), qtpfs_test::LeafShapes(fresh->GetNodeLayer(l)));
		EXPECT_EQ(Layer(l).GetNumOpenNodes(), fresh->GetNodeLayer(l).GetNumOpenNodes());
		EXPECT_EQ(Layer(l).GetNumClosedNodes(), fresh->GetNodeLayer(l).GetNumClosedNodes());
		EXPECT_TRUE(Layer(l).GetLeafAt(53, 55)->IsClosed());
	}
	qtpfs_test::DropManager(fresh);
	// The global goes back to the fixture's manager once the second one is dropped, so that
	// nothing later reaches the fresh manager through it.
	pathManager = manager.get();
}

TEST_F(LayerGridTest, NearestNodeSkipsClosedAndExitOnlyLeavesBelowTheRoots)
{
	SGridWorldSpec spec = Drawn(32, 32, std::vector<std::string>(16, std::string(16, '#')));
	// These 16 columns directly to the right of the closed block become exit-only, which gives one
	// closed and one exit-only leaf side by side.
	for (int z = 32; z < 48; ++z)
		for (int x = 48; x < 64; ++x)
			spec.blocking[std::size_t(z)][std::size_t(x)] = 'e';
	Start(spec);
	ASSERT_TRUE(LeafAt(40, 40).IsClosed());
	ASSERT_TRUE(LeafAt(50, 40).IsExitOnly());
	std::vector<QTPFS::INode*> work;
	// from inside the exit-only leaf: the closed and the exit-only leaf are nearer, never taken
	const QTPFS::INode* n = Layer().GetNearestNodeInArea(SRectangle(28, 28, 68, 68), int2(50, 40), work);
	ASSERT_NE(n, nullptr);
	EXPECT_FALSE(n->IsClosed());
	EXPECT_FALSE(n->IsExitOnly());
	EXPECT_EQ(n, &LeafAt(48, 48)) << "the nearer corner first, then the nearer centre, then the corner's order";
	EXPECT_EQ(Layer().GetNearestNodeInArea(SRectangle(34, 34, 46, 46), int2(40, 40), work), nullptr)
	    << "an area of closed squares only";
}

TEST_F(LayerGridTest, EncasingNodeIsTheSmallestNodeHoldingTheArea)
{
	Start(Drawn(21, 37, {"S"}));
	QTPFS::NodeLayer& layer = Layer();
	struct Case {
		SRectangle area;
		SRectangle want;
		const char* why;
	};
	// The structure at (21, 37) splits its 16-square node through 8, 4 and 2 squares down to 1, so
	// the nodes at (16, 32) and (20, 36) exist but are no leaves. The last area crosses x = 64,
	// the border between two roots.
	const Case cases[] = {
	    {{16, 32, 32, 48}, {16, 32, 32, 48}, "the 16-square node, split further"},
	    {{80, 16, 96, 32}, {80, 16, 96, 32}, "a 16-square leaf"},
	    {{20, 36, 22, 38}, {20, 36, 22, 38}, "a split 2-square node"},
	    {{66, 2, 70, 6}, {64, 0, 80, 16}, "the leaf holding a smaller area"},
	    {{40, 40, 70, 50}, {0, 0, 0, 0}, "across two roots: none"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		const QTPFS::INode* n = layer.GetNodeThatEncasesPowerOfTwoArea(c.area);
		// An all-zero rectangle stands for "no node"; a real node can't match it, as its xmax is
		// above 0.
		if (c.want.x2 == 0) {
			EXPECT_EQ(n, nullptr);
			continue;
		}
		ASSERT_NE(n, nullptr);
		EXPECT_EQ(SRectangle(n->xmin(), n->zmin(), n->xmax(), n->zmax()), c.want);
	}
}

TEST_F(LayerGridTest, PoolExhaustionIsLoggedOncePerLayer)
{
	Start(Open());
	QTPFS::NodeLayer& layer = Layer();
	uint32_t index = 0;
	// A split needs four pool indices for its children, so with three or fewer left even a forced
	// split has to fail.
	while (layer.NumFreeIndices() > 3)
		ASSERT_TRUE(layer.AllocPoolIndex(index));
	const CLogCapture capture;
	QTPFS::INode& a = const_cast<QTPFS::INode&>(LeafAt(8, 8));
	QTPFS::INode& b = const_cast<QTPFS::INode&>(LeafAt(40, 8));
	// Both leaves belong to the same layer: the second failure must add no line, and a failed
	// split must leave the node a leaf.
	EXPECT_FALSE(a.Split(layer, 0, true));
	EXPECT_FALSE(b.Split(layer, 0, true));
	EXPECT_TRUE(a.IsLeaf());
	ASSERT_EQ(capture.Texts().size(), 1u);
	EXPECT_NE(capture.Texts()[0].find("layer 0"), std::string::npos);
}
} // namespace
