// The quad-tree nodes: costs from the squares' speeds, the split rules,
// split and merge on the free list, the neighbour links and the checksum.
#include "Sim/Path/QTPFS/QtpfsGridFixture.h"
#include "Sim/Path/QTPFS/QtpfsTestWorld.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace {
constexpr float Inf = std::numeric_limits<float>::infinity();

using NodeTest = CQtpfsGridTest;

std::vector<std::string> Block(int w, int h, char c)
{
	return std::vector<std::string>(std::size_t(h), std::string(std::size_t(w), c));
}

/// A 16 x 16 block whose left half is speed 1 and right half speed 0.5: two bins.
std::vector<std::string> TwoBinBlock(int size)
{
	// Columns below size / 2 keep '.', the rest become 'a': for size 32 the border between the
	// speeds is at column 16.
	std::vector<std::string> rows = Block(size, size, '.');
	for (std::string& r : rows)
		for (int x = size / 2; x < size; ++x)
			r[std::size_t(x)] = 'a';
	return rows;
}

TEST_F(NodeTest, MixedBinsKeepASixteenSquareLeafWholeButSplitWiderNodes)
{
	// speed 1 -> byte 127, speed 0.5 -> byte 63, in different bins
	Start(Drawn(16, 16, TwoBinBlock(16)));
	const QTPFS::INode& leaf = LeafAt(20, 20);
	EXPECT_EQ(leaf.xmin(), 16);
	EXPECT_EQ(leaf.zmin(), 16);
	EXPECT_EQ(leaf.xsize(), 16);
	// The cost comes from the mean of the bytes, not from the mean of the costs: (127 + 63) / 2 =
	// 95, and 255 / 95 is about 2.68.
	EXPECT_NEAR(leaf.moveCost, 255.0 / ((127.0 + 63.0) / 2.0), 1e-4);
	EXPECT_NE(Layer().GetBinCacheByte(16, 16), Layer().GetBinCacheByte(31, 16));

	// the same content over 32 x 32 squares ends in 16-square leaves, each of two bins
	Start(Drawn(32, 32, TwoBinBlock(32)));
	// The speeds change at x = 48, which is also where the 32-square node splits, so each of these
	// leaves holds a single speed and gets its plain cost.
	for (const int x : {32, 48}) {
		SCOPED_TRACE(x);
		EXPECT_EQ(LeafAt(x, 32).xsize(), 16);
	}
	EXPECT_NEAR(LeafAt(32, 32).moveCost, 255.0 / 127.0, 1e-4);
	EXPECT_NEAR(LeafAt(48, 32).moveCost, 255.0 / 63.0, 1e-4);
}

TEST_F(NodeTest, OneClosedSquareSplitsDownToAClosedSingleSquareLeaf)
{
	SGridWorldSpec spec = Drawn(21, 37, {"S"});
	Start(spec);
	const QTPFS::INode& closed = LeafAt(21, 37);
	EXPECT_EQ(closed.xsize(), 1);
	EXPECT_EQ(closed.zsize(), 1);
	EXPECT_EQ(closed.moveCost, Inf);
	// The open square next to the structure ends up as a single-square leaf as well, since a split
	// always makes all four children; its cost is unaffected by the closed neighbour.
	EXPECT_EQ(LeafAt(20, 37).xsize(), 1);
	EXPECT_EQ(LeafAt(20, 37).moveCost, 255.0f / 127.0f);
	// the 16-square block holding it: one leaf split four times, three open siblings each time
	std::vector<QTPFS::INode*> leaves;
	Layer().GetNodesInArea(SRectangle(16, 32, 32, 48), leaves);
	EXPECT_EQ(leaves.size(), 13u);
	EXPECT_EQ(Layer().GetNumClosedNodes(), 1);
}

TEST_F(NodeTest, DefaultSpeedOfOneGivesByte127AndItsExactCost)
{
	Start(Open());
	const QTPFS::INode& leaf = LeafAt(70, 70);
	EXPECT_EQ(leaf.xsize(), 16) << "no leaf is wider than 16 squares";
	// Comparing the bits demands the very same float, without any tolerance: 255 / 127 in single
	// precision.
	EXPECT_EQ(std::bit_cast<uint32_t>(leaf.moveCost), std::bit_cast<uint32_t>(2.00787401f));
	// 128 / 16 = 8 leaves on each side make 64, all of them open.
	EXPECT_EQ(Layer().GetNumOpenNodes(), 64);
	EXPECT_EQ(Layer().GetNumLeafNodes(), 64);
}

TEST_F(NodeTest, ShortestPathLayersCostOneAndSplitOnlyWhereForced)
{
	std::vector<std::string> rows = TwoBinBlock(16);
	rows[5][5] = 'S';
	// The 16 columns of 'b' go to the right of the mixed block, so the drawing covers x from 64 to
	// 95 and square 88 lies in the slow part. Its speed gives byte 31.
	for (std::string& r : rows)
		r += std::string(16, 'b');
	// The second definition is the same tank with one more key, inserted after the first character
	// of the string, so the two layers differ in nothing but the shortest-path preference.
	const std::vector<std::string> defs = {DefaultTank, std::string(DefaultTank).insert(1, "preferShortestPath = true, ")};
	Start(Drawn(64, 64, rows), defs);
	// the plain layer costs by speed, the shortest-path layer everything open at 1
	EXPECT_NEAR(LeafAt(88, 70, 0).moveCost, 255.0 / 31.0, 1e-4);
	EXPECT_EQ(LeafAt(88, 70, 1).moveCost, 1.0f);
	EXPECT_EQ(LeafAt(88, 70, 1).xsize(), 16);
	// the closed square still splits its block down to a closed single square
	EXPECT_EQ(LeafAt(69, 69, 1).xsize(), 1);
	EXPECT_EQ(LeafAt(69, 69, 1).moveCost, Inf);
	EXPECT_EQ(LeafAt(68, 69, 1).moveCost, 1.0f);
	// The preference changes costs only; the same squares force the same number of leaves in both
	// layers.
	EXPECT_EQ(Layer(0).GetNumLeafNodes(), Layer(1).GetNumLeafNodes());
}

TEST(NodeCost, MeanSpeedRule)
{
	// This is the next float above the threshold, so the cases on either side of it prove that the
	// limit itself counts as closed.
	const float justAbove = std::nextafter(0.001f, 1.0f);
	struct Case {
		float mean;
		bool shortest;
		float cost;
		const char* why;
	};
	// The mean is relative to the top speed, so an open node costs 1 / mean: 1 / 0.25 = 4. The
	// check for a closed node comes before the shortest-path rule, otherwise impassable nodes
	// would cost 1 there.
	const Case cases[] = {
	    {0.001f, false, Inf, "a mean of exactly 0.001 closes the node"},
	    {0.001f, true, Inf, "also for shortest-path layers"},
	    {justAbove, false, 1.0f / justAbove, "slightly more is 1 / mean"},
	    {0.25f, false, 4.0f, "a quarter of the top speed costs 4"},
	    {0.25f, true, 1.0f, "shortest-path layers cost 1 when open"},
	    {0.0f, false, Inf, "no speed at all"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(QTPFS::INode::CostOfMeanSpeed(c.mean, c.shortest), c.cost);
	}
}

TEST_F(NodeTest, SplitThenMergeRestoresCountersAndIndices)
{
	Start(Open());
	QTPFS::NodeLayer& layer = Layer();
	QTPFS::INode& leaf = const_cast<QTPFS::INode&>(LeafAt(40, 40));
	const int leaves = layer.GetNumLeafNodes();
	const std::size_t freeCount = layer.NumFreeIndices();

	ASSERT_TRUE(leaf.Split(layer, 0, true));
	const uint32_t firstChild = leaf.firstChild;
	// One leaf turns into an inner node and four leaves are added, a net gain of 3.
	EXPECT_EQ(layer.GetNumLeafNodes(), leaves + 3);
	// Each level owns three bits of the node number. With MAX_DEPTH 10 and a leaf at depth 2 the
	// shift is 30 - 6 - 3 = 21. The children count from 1 to 4, as a child numbered 0 would share
	// its parent's number.
	const uint32_t shift = 3 * QTPFS::INode::MAX_DEPTH - 3 * leaf.GetDepth() - 3;
	for (uint32_t i = 0; i < 4; ++i) {
		EXPECT_EQ(layer.GetPoolNode(firstChild + i).nodeNumber, leaf.nodeNumber + ((i + 1) << shift));
		EXPECT_EQ(layer.GetPoolNode(firstChild + i).GetDepth(), leaf.GetDepth() + 1);
	}

	EXPECT_TRUE(leaf.Merge(layer));
	EXPECT_TRUE(leaf.IsLeaf());
	EXPECT_EQ(layer.GetNumLeafNodes(), leaves);
	// The merge has to give all four indices back, and in such an order that the next split gets
	// the same block again.
	EXPECT_EQ(layer.NumFreeIndices(), freeCount);
	EXPECT_TRUE(layer.GetPoolNode(firstChild).IsFreed());
	ASSERT_TRUE(leaf.Split(layer, 0, true));
	EXPECT_EQ(leaf.firstChild, firstChild) << "the same indices for the same children";
}

TEST_F(NodeTest, ReEvaluatingAnAreaInPlaceRestoresCountersLeavesAndLinks)
{
	Start(Drawn(21, 37, {"S"}));
	// The shapes and counters are copied before the update, because the layer is rebuilt in place.
	const std::vector<uint64_t> before = qtpfs_test::LeafShapes(Layer());
	const int counts[3] = {Layer().GetNumLeafNodes(), Layer().GetNumOpenNodes(), Layer().GetNumClosedNodes()};
	// the root holding the structure is merged and tessellated again from its squares
	manager->UpdateNodeLayer(0, SRectangle(0, 0, 64, 64), 0);
	EXPECT_EQ(qtpfs_test::LeafShapes(Layer()), before) << "the same leaves with the same links";
	EXPECT_EQ(Layer().GetNumLeafNodes(), counts[0]);
	EXPECT_EQ(Layer().GetNumOpenNodes(), counts[1]);
	EXPECT_EQ(Layer().GetNumClosedNodes(), counts[2]);
}

TEST_F(NodeTest, ASingleSquareNeverSplits)
{
	Start(Drawn(21, 37, {"S"}));
	QTPFS::INode& single = const_cast<QTPFS::INode&>(LeafAt(21, 37));
	// A forced split overrides the rules about speeds, but not the minimum size of one square.
	for (const bool forced : {false, true}) {
		SCOPED_TRACE(forced);
		EXPECT_FALSE(single.CanSplit(0, forced));
		EXPECT_FALSE(single.Split(Layer(), 0, forced));
		EXPECT_TRUE(single.IsLeaf());
	}
}

TEST_F(NodeTest, NormalLeavesNeverLinkToExitOnlyLeavesWhichLinkBack)
{
	Start(Drawn(32, 32, Block(16, 16, 'e')));
	const QTPFS::INode& yard = LeafAt(40, 40);
	ASSERT_TRUE(yard.IsExitOnly());
	ASSERT_EQ(yard.xsize(), 16);
	const QTPFS::INode& right = LeafAt(50, 40);
	const QTPFS::INode& diagonal = LeafAt(50, 50);
	EXPECT_FALSE(right.IsExitOnly());
	// Links have a direction: a path may lead out of the exit-only yard but not into it, so each
	// pair is checked from both sides where it matters.
	EXPECT_FALSE(LinksTo(right, 40, 40));
	EXPECT_FALSE(LinksTo(diagonal, 40, 40));
	EXPECT_TRUE(LinksTo(yard, 50, 40));
	EXPECT_TRUE(LinksTo(yard, 50, 50)) << "corner link out of the yard";
	EXPECT_TRUE(LinksTo(right, 50, 50));
}

TEST_F(NodeTest, CornerLinksNeedPassableFlanks)
{
	// a structure at (20, 21): the 2 x 2 cell at (20, 20) splits into single squares
	Start(Drawn(20, 21, {"S"}));
	const QTPFS::INode& a = LeafAt(20, 20);
	const QTPFS::INode& b = LeafAt(21, 21);
	ASSERT_EQ(a.xsize(), 1);
	ASSERT_EQ(b.xsize(), 1);
	ASSERT_EQ(LeafAt(22, 22).xsize(), 2);
	// A corner step from (20, 20) to (21, 21) passes (21, 20) and (20, 21). One closed flank is
	// enough to block it, in both directions.
	EXPECT_FALSE(LinksTo(a, 21, 21)) << "its lower flank (20, 21) is closed";
	EXPECT_FALSE(LinksTo(b, 20, 20));
	EXPECT_TRUE(LinksTo(b, 22, 22)) << "both flanks open";
	// Here both flanks, (20, 20) and (21, 21), are open, so the link is missing only because its
	// target is closed.
	EXPECT_FALSE(LinksTo(LeafAt(21, 20), 20, 21)) << "a closed leaf is never linked";

	// a partially closed flank (2^24 per square of it marks closed squares) blocks the corner too
	QTPFS::INode& flank = const_cast<QTPFS::INode&>(LeafAt(22, 20));
	// This 2 x 2 leaf holds (22, 21), a flank of the step from (21, 21) to (22, 22). Its cost is
	// overwritten directly, divided by its four squares, while the squares themselves stay as they
	// are.
	flank.moveCost = QTPFS::INode::ClosedCostScale / 4.0f;
	QTPFS::UpdateThreadData& ud = manager->updateThreads[0];
	ud.updateArea = SRectangle(20, 20, 24, 24);
	// Links are cached, so the new cost shows only after they are rebuilt. The relink area is one
	// square wider on each side than the update area and so takes in the leaves that border it.
	ud.relinkArea = SRectangle(19, 19, 25, 25);
	Layer().ExecNodeNeighborCacheUpdates(ud.updateArea, ud);
	EXPECT_FALSE(LinksTo(b, 22, 22));
	EXPECT_TRUE(LinksTo(b, 22, 20)) << "the flank itself stays an edge neighbour";
}

TEST_F(NodeTest, ChecksumWeighsChildIndices)
{
	Start(Open());
	QTPFS::NodeLayer& layer = Layer();
	// Initialising the layer again leaves the four roots unsplit at indices 0 to 3, so the first
	// split takes index 4.
	manager->InitNodeLayer(0, SRectangle(0, 0, 128, 128));
	EXPECT_EQ(layer.GetRootNode(0).GetCheckSum(layer), 0u) << "a leaf";
	ASSERT_TRUE(layer.GetRootNode(0).Split(layer, 0, true));
	EXPECT_EQ(layer.GetRootNode(0).firstChild, 4u);
	// The children are leaves and add 0, which leaves the root's own term: first child 4 times
	// 5376 is 21504.
	EXPECT_EQ(layer.GetRootNode(0).GetCheckSum(layer), 21504u);
	// a grandchild weighs in by its parent's number
	QTPFS::INode& child = layer.GetPoolNode(5);
	ASSERT_TRUE(child.Split(layer, 1, true));
	const uint64_t childSum = child.GetCheckSum(layer);
	// The next free block starts at index 8, so the sum is 8 * 5376 = 43008; the xor with 0 stands
	// for the four leaf children.
	EXPECT_EQ(childSum, 8u * 5376u ^ 0u);
	// The factor is computed in 32 bits and then widened. The first root has number 0, so m is 1
	// and the expected total is 21504 ^ 43008 = 64512.
	const uint64_t m = uint32_t(layer.GetRootNode(0).nodeNumber * 256u + 1u);
	EXPECT_EQ(layer.GetRootNode(0).GetCheckSum(layer), 21504u ^ (m * childSum));
}
} // namespace
