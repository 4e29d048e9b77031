// The search set-up and the node search: trivial searches, target
// substitution and exit-only goals, closed targets, the repair decision and
// repair searches, the sharing hashes, the expansion limits and the heuristic.
#include "Sim/Path/QTPFS/Components.h"
#include "Sim/Path/QTPFS/QtpfsGridFixture.h"
#include "Sim/Path/QTPFS/QtpfsSearchUtil.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/World/SimWorldTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
using qtpfs_test::SquareCentre;

// Some tests change the global modInfo. The copy is made when the fixture is constructed and put
// back in its destructor, which also runs after a failed ASSERT, so the changed limits do not
// reach the next test.
class SearchTest : public CQtpfsGridTest {
protected:
	~SearchTest() override { modInfo = savedRules; }

	QTPFS::SearchThreadData& Thread() { return manager->searchThreads[0]; }
	/// A search from square to square on layer `layer`, run; its path in `path`.
	bool Search(int sx, int sz, int gx, int gz, QTPFS::PathSearch& s, QTPFS::IPath& path,
	            const qtpfs_test::SSearchSetup& setup = {}, unsigned layer = 0)
	{
		// The search is replaced as a whole, so one variable can serve several searches in a test.
		// The node records stay in the thread data and can be read through Thread() until the next
		// search uses it.
		s = qtpfs_test::MakeSearch(Layer(layer), SquareCentre(sx, sz), SquareCentre(gx, gz), setup);
		return qtpfs_test::RunSearch(s, Thread(), path);
	}
	/// Draws `c` over the square rectangle.
	static void Fill(SGridWorldSpec& spec, const SRectangle& r, char c)
	{
		// The far edges are excluded, so {32, 32, 80, 80} fills squares 32 to 79. The characters S
		// and e belong in the blocking grid and others in the terrain grid, as the two are drawn
		// separately.
		for (int z = r.y1; z < r.y2; ++z)
			for (int x = r.x1; x < r.x2; ++x)
				((c == 'S' || c == 'e') ? spec.blocking : spec.terrain)[std::size_t(z)][std::size_t(x)] = c;
	}
	static SGridWorldSpec Canvas(int size = 128) { return Drawn(0, 0, {}, size); }

	sim_world_test::CPlainSolidObject owner;
	CModInfo savedRules = modInfo;
};

TEST_F(SearchTest, StartAndGoalInOneLeafNeedNoExpansion)
{
	Start(Open());
	QTPFS::PathSearch s;
	QTPFS::IPath path;
	// Squares 2 to 12 lie in the first 16-square leaf of an open map. There is no border to cross,
	// so the path is just the two end points and its node list stays empty.
	ASSERT_TRUE(Search(2, 2, 10, 12, s, path));
	EXPECT_EQ(s.fwdNodesSearched, 0u);
	EXPECT_EQ(s.bwdNodesSearched, 0u);
	ASSERT_EQ(path.points.size(), 2u);
	EXPECT_EQ(path.points[0], SquareCentre(2, 2));
	EXPECT_EQ(path.points[1], SquareCentre(10, 12));
	EXPECT_TRUE(path.nodes.empty());
	EXPECT_TRUE(path.haveFullPath);
}

TEST_F(SearchTest, ClosedGoalsAreReplacedByANearbyOpenLeaf)
{
	SGridWorldSpec spec = Canvas();
	Fill(spec, {32, 32, 80, 80}, '#');
	Start(spec);
	struct Case {
		int gx;
		int gz;
		float radius;
		bool substituted;
		const char* why;
	};
	// The closed area spans squares 32 to 79. Goal 56 lies in leaf 48 to 63, and 16 squares more
	// on each side still give 32 to 79. A radius of 200 widens it by 200 / 8 = 25 to 23 to 88,
	// which reaches open leaves. Goal 36 lies in leaf 32 to 47, where 16 squares are enough.
	const Case cases[] = {
	    {56, 56, 8.0f, false, "no open leaf within 16 squares of the goal's leaf"},
	    {56, 56, 127.0f, false, "below 128 the widening stays 16 squares"},
	    {56, 56, 200.0f, true, "from 128 on it is the goal distance / 8 (25 squares)"},
	    {36, 36, 8.0f, true, "an open leaf within 16 squares"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		QTPFS::PathSearch s;
		QTPFS::IPath path;
		const bool found = Search(8, 8, c.gx, c.gz, s, path, {c.radius, nullptr, false, true, false});
		EXPECT_EQ(s.goalSubstituted, c.substituted);
		if (!c.substituted)
			continue;
		ASSERT_TRUE(found);
		EXPECT_FALSE(path.haveFullPath) << "a substitute counts as partial";
		EXPECT_TRUE(path.havePath);
		// the route ends where the line from the goal to the substitute's centre enters it
		ASSERT_FALSE(path.nodes.empty());
		const QTPFS::IPath::PathNodeData& end = path.nodes.back();
		EXPECT_FALSE(Layer().GetPoolNode(end.nodeIndex).IsClosed());
		const float3& p = path.points.back();
		EXPECT_TRUE(p.x >= float(end.xmin * 8) && p.x <= float(end.xmax * 8) && p.z >= float(end.zmin * 8) &&
		            p.z <= float(end.zmax * 8));
		EXPECT_TRUE(p.x == float(end.xmin * 8) || p.x == float(end.xmax * 8) || p.z == float(end.zmin * 8) ||
		            p.z == float(end.zmax * 8))
		    << "on its border, the goal lying outside";
	}
}

TEST_F(SearchTest, ExitOnlyGoalsAreTakenOnlyFromExitOnlyStarts)
{
	SGridWorldSpec spec = Canvas();
	Fill(spec, {48, 48, 64, 64}, 'e');
	Fill(spec, {16, 16, 32, 32}, 'e');
	Start(spec);
	QTPFS::PathSearch s;
	QTPFS::IPath path;
	// The result is not checked here, since the point is which target the set-up picks. The same
	// goal is then asked for from inside the other yard, so the start alone makes the difference.
	Search(8, 8, 56, 56, s, path);
	EXPECT_TRUE(s.goalSubstituted) << "from a normal start";
	EXPECT_TRUE(Search(20, 20, 56, 56, s, path));
	EXPECT_FALSE(s.goalSubstituted) << "from an exit-only start";
	EXPECT_TRUE(path.haveFullPath);
}

TEST_F(SearchTest, AClosedTargetIsLeftByItsOwnLinksOnly)
{
	// an exit-only yard whose middle closed while it kept its mark: no substitute
	// nearby (the yard's leaves are exit-only), and only the backward search moves out
	SGridWorldSpec spec = Canvas();
	Fill(spec, {32, 32, 80, 80}, 'e');
	Start(spec);
	QTPFS::INode& target = const_cast<QTPFS::INode&>(LeafAt(56, 56));
	ASSERT_TRUE(target.IsExitOnly());
	// Closes the leaf by hand while its exit-only mark stays, a state drawn terrain does not give
	// here. The neighbour links still describe the open leaf until the cache update below.
	target.moveCost = std::numeric_limits<float>::infinity();
	QTPFS::UpdateThreadData& ud = manager->updateThreads[0];
	ud.updateArea = SRectangle(48, 48, 64, 64);
	// One square larger than the changed area on each side, so that the leaves touching it are
	// linked again too. Otherwise they would keep links made for the old cost.
	ud.relinkArea = SRectangle(47, 47, 65, 65);
	Layer().ExecNodeNeighborCacheUpdates(ud.updateArea, ud);
	ASSERT_GT(target.GetNumNeighbours(), 0u);

	QTPFS::PathSearch s;
	QTPFS::IPath path;
	ASSERT_TRUE(Search(8, 8, 56, 56, s, path));
	EXPECT_FALSE(s.goalSubstituted);
	EXPECT_TRUE(path.haveFullPath);
	EXPECT_EQ(path.nodes.back().nodeIndex, target.GetIndex()) << "the route ends in the closed leaf";

	// moving inside the closed leaf costs 2^24 an elmo
	const QTPFS::NeighbourLink* nearest = nullptr;
	float best = std::numeric_limits<float>::infinity();
	const float3 goal = SquareCentre(56, 56);
	for (uint32_t i = 0; i < target.GetNumNeighbours(); ++i) {
		// Finds the link closest to the goal, as its distance gives the cost to expect: the
		// backward search starts at the goal and pays the closed rate for the way to that border
		// point.
		const QTPFS::NeighbourLink& l = target.GetNeighbours()[i];
		const float d = std::hypot(l.x - goal.x, l.z - goal.z);
		if (d < best) {
			best = d;
			nearest = &l;
		}
	}
	// Set 1 holds the nodes of the backward search and set 0 those of the forward one. The
	// neighbour must be known to the backward search, as the closed leaf can be left but not
	// entered.
	const QTPFS::SearchNode* n = Thread().allSearchedNodes[1].Find(nearest->nodeId);
	ASSERT_NE(n, nullptr);
	EXPECT_FLOAT_EQ(n->GetPathCost(1), QTPFS::INode::ClosedCostScale * best);
	const QTPFS::SearchNode* fwdTarget = Thread().allSearchedNodes[0].Find(target.GetIndex());
	ASSERT_NE(fwdTarget, nullptr);
	EXPECT_FALSE(fwdTarget->GetPathCost(1) < std::numeric_limits<float>::infinity())
	    << "the forward search never gives a closed target a finite cost";
}

TEST_F(SearchTest, RepairIsAttemptedOnlyWhereItCanKeepARest)
{
	Start(Open());
	QTPFS::PathSearch s;
	QTPFS::IPath reference;
	ASSERT_TRUE(Search(4, 4, 120, 110, s, reference));
	const unsigned n = unsigned(reference.points.size());
	ASSERT_GE(n, 6u);
	struct Case {
		unsigned repairPoint;
		bool raw;
		bool full;
		unsigned trigger;
		float minDist;
		bool want;
		const char* why;
	};
	// A repair needs more than one point after the repair point. With 10 points, index 7 leaves 8
	// and 9 and is accepted, while index 8 leaves just the goal, and a normal search is made.
	const Case cases[] = {
	    {0, false, true, 0, 512.0f, false, "nothing to repair"},
	    {1, false, true, 0, 512.0f, true, "the first waypoint"},
	    {n - 3, false, true, 0, 512.0f, true, "the last index with a rest to keep"},
	    {n - 2, false, true, 0, 512.0f, false, "too close to the end"},
	    {1, true, true, 0, 512.0f, false, "raw paths are searched again"},
	    {1, false, false, 0, 512.0f, true, "partial without a re-search point"},
	    {1, false, false, 4, 10.0f, true, "partial, the rest long enough"},
	    {1, false, false, 4, 1e6f, false, "partial, the rest too short"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		QTPFS::IPath old = reference;
		old.repairPointIndex = c.repairPoint;
		old.isRawPath = c.raw;
		old.haveFullPath = c.full;
		old.repathTriggerIndex = c.trigger;
		modInfo.qtRefreshPathMinDist = c.minDist;
		QTPFS::PathSearch r =
		    qtpfs_test::MakeSearch(Layer(), reference.points.front(), reference.points.back(), {8.0f, nullptr, false, true, true});
		// The decision is made while the search is attached to its thread data, so the test reads
		// it there without running the search.
		r.InitializeThread(&Thread(), &old);
		EXPECT_EQ(r.repairActive, c.want);
	}
	QTPFS::PathSearch off =
	    qtpfs_test::MakeSearch(Layer(), reference.points.front(), reference.points.back(), {8.0f, nullptr, false, true, false});
	QTPFS::IPath old = reference;
	old.repairPointIndex = 2;
	off.InitializeThread(&Thread(), &old);
	EXPECT_FALSE(off.repairActive) << "no repair asked for";
}

TEST_F(SearchTest, RepairsStayInTheirBoxAndKeepTheOldRest)
{
	Start(Open());
	QTPFS::PathSearch s;
	QTPFS::IPath old;
	ASSERT_TRUE(Search(4, 4, 120, 110, s, old));
	const unsigned n = unsigned(old.points.size());
	ASSERT_GE(n, 7u);
	old.repairPointIndex = 3;

	// the owner has moved on a little from the start
	const float3 from = SquareCentre(10, 6);
	QTPFS::PathSearch r = qtpfs_test::MakeSearch(Layer(), from, old.points.back(), {8.0f, nullptr, false, true, true});
	// The result path begins as a copy, and the old path is passed separately. It must stay
	// unchanged, because the checks below compare the search nodes with its entries.
	QTPFS::IPath path = old;
	ASSERT_TRUE(qtpfs_test::RunSearch(r, Thread(), path, &old));
	ASSERT_TRUE(r.repairActive);
	EXPECT_TRUE(path.haveFullPath);
	EXPECT_EQ(path.points.front(), from);
	EXPECT_EQ(path.points.back(), old.points.back());

	// the preloaded rest keeps its links: entry i's predecessor is entry i + 1
	for (unsigned i = old.repairPointIndex + 1; i + 2 < n; ++i) {
		const QTPFS::SearchNode* sn = Thread().allSearchedNodes[1].Find(old.nodes[i].nodeIndex);
		ASSERT_NE(sn, nullptr) << i;
		// Steps count from the repair point: with that at 3, entry 4 has step 1 and entry 5 step
		// 2. The links run towards the goal because the rest belongs to the backward search, which
		// begins there.
		EXPECT_EQ(sn->stepIndex, int(i - old.repairPointIndex)) << i;
		ASSERT_NE(sn->prevNode, nullptr) << i;
		EXPECT_EQ(sn->prevNode->index, old.nodes[i + 1].nodeIndex) << i;
	}
	// nothing outside the box was expanded: no node has a predecessor there
	const auto outside = [&](const QTPFS::SearchNode& p) {
		// Node bounds are in squares and the box is in elmos, hence the factor 8. The comparisons
		// are strict, so a node that just touches the box counts as inside.
		return float(p.xmin * 8) > r.repairBoxMaxs.x || float(p.xmax * 8) < r.repairBoxMins.x ||
		       float(p.zmin * 8) > r.repairBoxMaxs.z || float(p.zmax * 8) < r.repairBoxMins.z;
	};
	for (int dir = 0; dir < 2; ++dir) {
		for (uint32_t i = 0; i < Layer().GetNodeIndexLimit(); ++i) {
			const QTPFS::SearchNode* sn = Thread().allSearchedNodes[std::size_t(dir)].Find(i);
			// Skips nodes that were not reached, those without a predecessor, and links that touch
			// the preloaded rest. That rest may lie outside the box and is marked by a step other
			// than 0.
			if (sn == nullptr || sn->prevNode == nullptr || sn->stepIndex != 0 || sn->prevNode->stepIndex != 0)
				continue;
			EXPECT_FALSE(outside(*sn->prevNode)) << "direction " << dir << ", node " << i;
		}
	}
}

TEST_F(SearchTest, SharingHashesFollowFootprintAndStartLeaf)
{
	SGridWorldSpec spec = Drawn(40, 40, {"S"});
	const std::string tank = DefaultTank;
	// The extra key goes in right after the opening brace, at position 1, which turns the default
	// definition into a wider one. A footprint of 9 gives 2 * 9 - 1 = 17 squares and 17 gives 33,
	// each one square above a cell size.
	Start(spec, {tank, std::string(tank).insert(1, "footprintX = 9, "), std::string(tank).insert(1, "footprintX = 17, ")});
	ASSERT_EQ(moveDefHandler.moveDefs[1].xsize, 17);
	ASSERT_EQ(moveDefHandler.moveDefs[2].xsize, 33);
	struct Case {
		unsigned layer;
		int sx;
		bool raw;
		bool sharing;
		bool fullNone;
		bool partialNone;
		const char* why;
	};
	// The two hashes drop out one after the other as the unit grows: 17 squares exceed 16 but not
	// 32, so partial sharing remains, while 33 exceed both. Square 41 lies next to the structure
	// drawn at 40, where the leaves are split down to single squares.
	const Case cases[] = {
	    {0, 4, false, true, false, false, "one square wide, shared"},
	    {1, 4, false, true, true, false, "17 squares: above the 16-square cells"},
	    {2, 4, false, true, true, true, "33 squares: above the 32-square cells too"},
	    {0, 4, true, true, true, true, "raw checks share nothing"},
	    {0, 4, false, false, true, false, "sharing not allowed: only partial sharing"},
	    {0, 41, false, true, true, false, "a start leaf one square wide"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		QTPFS::PathSearch s =
		    qtpfs_test::MakeSearch(Layer(c.layer), SquareCentre(c.sx, 40), SquareCentre(100, 100), {8.0f, nullptr, c.raw, c.sharing, false});
		EXPECT_EQ(s.hash.IsNone(), c.fullNone);
		EXPECT_EQ(s.virtualHash.IsNone(), c.partialNone);
		if (!s.hash.IsNone()) {
			EXPECT_EQ(s.hash.pathType, int64_t(c.layer));
		}
	}
	// equal start leaf and target leaf, equal hash; another target leaf, another hash
	const QTPFS::PathSearch a = qtpfs_test::MakeSearch(Layer(), SquareCentre(2, 2), SquareCentre(100, 100));
	const QTPFS::PathSearch b = qtpfs_test::MakeSearch(Layer(), SquareCentre(12, 9), SquareCentre(98, 103));
	const QTPFS::PathSearch c = qtpfs_test::MakeSearch(Layer(), SquareCentre(2, 2), SquareCentre(120, 100));
	EXPECT_EQ(a.hash, b.hash);
	EXPECT_NE(a.hash, c.hash);
}

TEST_F(SearchTest, WideLeavesAreCutIntoSixteenSquareCellsForTheFullHash)
{
	Start(Open());
	// as when the pool ran out: the two upper 32-square children of root 0 stay leaves
	QTPFS::INode& root = Layer().GetRootNode(0);
	QTPFS::INode& left = Layer().GetPoolNode(root.GetChildIndex(0));
	QTPFS::INode& right = Layer().GetPoolNode(root.GetChildIndex(1));
	left.Merge(Layer());
	right.Merge(Layer());
	ASSERT_EQ(LeafAt(20, 5).xsize(), 32);
	struct Case {
		int sx;
		const QTPFS::INode* leaf;
		uint32_t cell;
	};
	// A cell's number is its column plus twice its row, with 16 squares to a cell. Square 20 lies
	// in column 1, giving cell 1 in the upper row and cell 3 in the lower; 36 is 4 squares into
	// the right leaf, so cell 0.
	const Case cases[] = {{4, &left, 0}, {20, &left, 1}, {36, &right, 0}, {52, &right, 1}, {20, &left, 3}};
	std::vector<uint64_t> keys;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.sx);
		const int sz = (c.cell >= 2) ? 20 : 5;
		const QTPFS::PathSearch s = qtpfs_test::MakeSearch(Layer(), SquareCentre(c.sx, sz), SquareCentre(100, 100));
		ASSERT_FALSE(s.hash.IsNone());
		EXPECT_EQ(uint32_t(s.hash.key), QTPFS::PathSearch::GetChildId(c.leaf->nodeNumber, c.cell, c.leaf->GetDepth()))
		    << "numbered as a real child of the leaf";
		keys.push_back(s.hash.key);
	}
	std::sort(keys.begin(), keys.end());
	// Sorting puts equal keys side by side, so unique would shorten the list if two were the same.
	// Without the cut into cells, the starts at 4 and 20 would share a key although they lie far
	// apart in the leaf.
	EXPECT_EQ(std::unique(keys.begin(), keys.end()), keys.end()) << "distinct cells, distinct hashes";
}

TEST_F(SearchTest, ExpansionLimitsScaleWithTheTripAndSaturate)
{
	Start(Open(1024));
	ASSERT_EQ(Layer().GetNumLeafNodes(), 4096);
	modInfo.qtMaxNodesSearched = 1024;
	modInfo.qtMaxNodesSearchedRelativeToMapOpenNodes = 0.25f;
	const auto limitFor = [&](float3 from, float3 to, const CSolidObject* o, bool scaled) {
		// The calls follow the order of a real search: thread data, heuristic, starting nodes, and
		// the scaled limit last. Leaving that last step out shows the limit before the length of
		// the trip is taken into account.
		QTPFS::PathSearch s = qtpfs_test::MakeSearch(Layer(), from, to, {8.0f, o, false, true, false});
		s.InitializeThread(&Thread(), nullptr);
		s.UpdateHcostMult();
		s.InitStartingSearchNodes();
		if (scaled)
			s.SetNodeSearchLimit();
		return s.searchLimit;
	};
	const float3 a(1000.0f, 0.0f, 1000.0f);
	EXPECT_EQ(limitFor(a, a + float3(600.0f, 0.0f, 800.0f), &owner, false), 512) << "half of max(1024, 4096 / 4)";
	EXPECT_EQ(limitFor(a, a + float3(600.0f, 0.0f, 800.0f), &owner, true), 263) << "a 1000-unit trip";
	EXPECT_EQ(limitFor(a, a + float3(30.0f, 0.0f, 40.0f), &owner, true), 256) << "never fewer than 256";
	EXPECT_EQ(limitFor(a, a + float3(6000.0f, 0.0f, 6000.0f), &owner, true), 512) << "at most n";
	EXPECT_EQ(limitFor(a, a + float3(600.0f, 0.0f, 800.0f), nullptr, true), INT_MAX) << "no owner: no limit";
	// 4096 leaves times 1e9 is far beyond an int. The product is held at INT_MAX before it is
	// halved; converting it directly would be undefined behaviour.
	modInfo.qtMaxNodesSearchedRelativeToMapOpenNodes = 1e9f;
	EXPECT_EQ(limitFor(a, a + float3(600.0f, 0.0f, 800.0f), &owner, false), INT_MAX >> 1) << "saturated, not wrapped";
}

TEST_F(SearchTest, HeuristicScalesByTheFastestLeafAndFallsBackToOne)
{
	Start(Open());
	QTPFS::PathSearch s =
	    qtpfs_test::MakeSearch(Layer(), SquareCentre(2, 2), SquareCentre(100, 100), {16.0f, nullptr, false, true, false});
	s.UpdateHcostMult();
	EXPECT_EQ(s.hCostMult, 1.0f) << "nothing measured yet";
	const ecs::Entity e = QTPFS::registry.Create();
	QTPFS::systemGlobals.systemEntity = e;
	QTPFS::PathSpeedModInfoSystemComponent& info = QTPFS::registry.Emplace<QTPFS::PathSpeedModInfoSystemComponent>(e);
	struct Case {
		float maxRel;
		float mult;
		const char* why;
	};
	const Case cases[] = {
	    {0.5f, 2.0f, "the cheapest leaf costs 2"},
	    {2.0f, 0.5f, "the cheapest costs 0.5"},
	    {0.0f, 1.0f, "all leaves closed: not 1 / 0"},
	    {-1.0f, 1.0f, "leaves never evaluated"},
	    {std::numeric_limits<float>::infinity(), 1.0f, "not finite"},
	};
	// The multiplier is 1 / maxRelSpeed where that is positive and finite, and 1 otherwise. The
	// threshold is the goal radius of 16 times the multiplier, so 0.5 gives 2 and 32, and 2.0
	// gives 0.5 and 8.
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		info.layerSpeedInfo[0].maxRelSpeed = c.maxRel;
		s.UpdateHcostMult();
		EXPECT_EQ(s.hCostMult, c.mult);
		EXPECT_EQ(s.hCostThreshold, 16.0f * c.mult);
	}
}
} // namespace
