// Tracing found routes into path records: two-point results, smoothing onto
// straight lines and the removal of coinciding waypoints, re-search points of
// partial paths, and results shared between searches of one hash.
#include "Sim/Path/QTPFS/QtpfsGridFixture.h"
#include "Sim/Path/QTPFS/QtpfsSearchUtil.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/World/SimWorldTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
using qtpfs_test::SquareCentre;

// Search() fills the caller's path and keeps a copy of the finished search in last, so a test can
// read its hash after the call. The rules in modInfo are global: they are copied when the fixture
// is built and put back in the destructor, which also runs when an ASSERT leaves a test early.
class TraceTest : public CQtpfsGridTest {
protected:
	~TraceTest() override { modInfo = savedRules; }

	QTPFS::SearchThreadData& Thread() { return manager->searchThreads[0]; }
	bool Search(const float3& from, const float3& to, QTPFS::IPath& path, const qtpfs_test::SSearchSetup& setup)
	{
		QTPFS::PathSearch s = qtpfs_test::MakeSearch(Layer(), from, to, setup);
		const bool found = qtpfs_test::RunSearch(s, Thread(), path);
		// Copied after the run, so that last also holds what the run itself wrote into the search.
		last = s;
		return found;
	}
	static qtpfs_test::SSearchSetup Plain(const CSolidObject* o = nullptr, bool raw = false)
	{
		return {8.0f, o, raw, true, false};
	}
	// Length in the x-z plane from the first waypoint to the one at index upTo; height is ignored.
	// An upTo of 0 gives 0, and one past the end gives the whole length.
	static float Length(const std::vector<float3>& points, std::size_t upTo)
	{
		float sum = 0.0f;
		for (std::size_t i = 1; i <= upTo && i < points.size(); ++i)
			sum += std::hypot(points[i].x - points[i - 1].x, points[i].z - points[i - 1].z);
		return sum;
	}
	/// Whether p lies on the boundary two touching node entries share.
	static bool OnSharedBoundary(const float3& p, const QTPFS::IPath::PathNodeData& a,
	                             const QTPFS::IPath::PathNodeData& b)
	{
		// Node entries are in squares, waypoints in world units, 8 to a square. The overlap of two
		// touching rectangles is a segment: x ranges 0..16 and 16..32 give x1 = x2 = 128. For
		// nodes touching at a corner it shrinks to a point.
		const float x1 = float(std::max(a.xmin, b.xmin) * 8), x2 = float(std::min(a.xmax, b.xmax) * 8);
		const float z1 = float(std::max(a.zmin, b.zmin) * 8), z2 = float(std::min(a.zmax, b.zmax) * 8);
		const float eps = 0.01f;
		return p.x >= x1 - eps && p.x <= x2 + eps && p.z >= z1 - eps && p.z <= z2 + eps;
	}

	QTPFS::PathSearch last;
	sim_world_test::CPlainSolidObject owner;
	CModInfo savedRules = modInfo;
};

TEST_F(TraceTest, RoutesInOneNodeAndRawResultsHaveTwoWaypointsAndAWaypointBox)
{
	Start(Open());
	QTPFS::IPath path;
	ASSERT_TRUE(Search(SquareCentre(2, 2), SquareCentre(100, 90), path, Plain()));
	ASSERT_FALSE(path.nodes.empty());
	ASSERT_TRUE(path.boundingBoxFromNodes);
	EXPECT_EQ(path.boundingBoxMins.x, 0.0f) << "from the start node's rectangle";

	struct Case {
		float3 from;
		float3 to;
		bool raw;
		bool keepsNodes;
		const char* why;
	};
	const Case cases[] = {
	    {SquareCentre(3, 2), SquareCentre(12, 9), false, false, "inside one node: no node entries"},
	    {SquareCentre(3, 2), SquareCentre(90, 70), true, true, "a raw result leaves the node entries"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// Never 0 here, as path always comes in from a search traced through nodes. That tells
		// entries left alone (raw) from entries cleared (one node).
		const std::size_t nodesBefore = path.nodes.size();
		ASSERT_TRUE(Search(c.from, c.to, path, Plain(nullptr, c.raw)));
		ASSERT_EQ(path.points.size(), 2u);
		EXPECT_EQ(path.points[0], c.from);
		EXPECT_EQ(path.points[1], c.to);
		EXPECT_EQ(path.nodes.size(), c.keepsNodes ? nodesBefore : 0u);
		EXPECT_FALSE(path.boundingBoxFromNodes) << "even after a result traced through nodes";
		EXPECT_EQ(path.boundingBoxMins.x, c.from.x);
		EXPECT_EQ(path.boundingBoxMaxs.z, c.to.z);
		EXPECT_EQ(path.isRawPath, c.raw);
		// start again from a noded result
		ASSERT_TRUE(Search(SquareCentre(2, 2), SquareCentre(100, 90), path, Plain()));
	}
}

TEST_F(TraceTest, SmoothingPullsEachWaypointOntoTheLineAcrossItsEdge)
{
	Start(Open());
	QTPFS::IPath path;
	// along the leaves' transition points: nothing to straighten
	ASSERT_TRUE(Search(float3(36.0f, 0.0f, 320.0f), float3(964.0f, 0.0f, 320.0f), path, Plain()));
	// One waypoint per crossing plus the two ends: 5 nodes have 4 crossings and so 6 points.
	ASSERT_EQ(path.points.size(), path.nodes.size() + 1);
	ASSERT_GT(path.points.size(), 4u);
	for (const float3& p : path.points)
		EXPECT_EQ(p.z, 320.0f);

	// across them at a slant: every waypoint on an edge (not a corner) the two nodes share
	// moves onto the line from its (already smoothed) successor to its predecessor as traced
	ASSERT_TRUE(Search(SquareCentre(3, 30), SquareCentre(118, 52), path, Plain()));
	const std::size_t n = path.points.size();
	ASSERT_EQ(n, path.nodes.size() + 1);
	int onEdges = 0;
	for (std::size_t c = 1; c + 1 < n; ++c) {
		SCOPED_TRACE(c);
		// Waypoint c is the crossing from node entry c - 1 into entry c.
		const QTPFS::IPath::PathNodeData& a = path.nodes[c - 1];
		const QTPFS::IPath::PathNodeData& b = path.nodes[c];
		EXPECT_TRUE(OnSharedBoundary(path.points[c], a, b));
		// Strict comparison: ranges that only meet, such as 0..16 and 16..32, do not overlap.
		// Nodes sharing an edge overlap on one axis, nodes sharing a corner on neither.
		const bool xOverlap = std::max(a.xmin, b.xmin) < std::min(a.xmax, b.xmax);
		const bool zOverlap = std::max(a.zmin, b.zmin) < std::min(a.zmax, b.zmax);
		if (!xOverlap && !zOverlap)
			continue;
		++onEdges;
		const float3 next = path.points[c + 1];
		// netPoint keeps the crossing as traced, before smoothing moved the waypoint. The first
		// node has no crossing into it, so for c = 1 the start point stands in.
		const float3 traced = (c == 1) ? path.points[0] : float3(a.netPoint.x, 0.0f, a.netPoint.y);
		const float3 p = path.points[c];
		// The cross product divided by the line's length is the distance of p from the line. With
		// next (0, 0), traced (10, 0) and p (5, 0.04) it is -0.4 / 10 = -0.04, within the
		// tolerance.
		const float cross = (p.x - next.x) * (traced.z - next.z) - (p.z - next.z) * (traced.x - next.x);
		EXPECT_NEAR(cross / std::hypot(traced.x - next.x, traced.z - next.z), 0.0f, 0.05f);
	}
	// Without this count the test would pass even if every crossing were skipped as a corner.
	EXPECT_GE(onEdges, 3);
}

TEST_F(TraceTest, CoincidingWaypointsGoWithTheirNodeEntry)
{
	Start(Open());
	// start node D, then B to its right, then A below both; the waypoint between B and A
	// moves to B's lower left corner, on which the one between D and B then lands
	const auto entry = [](int x1, int z1, int x2, int z2, float nx, float nz) {
		QTPFS::IPath::PathNodeData e;
		e.xmin = x1;
		e.zmin = z1;
		e.xmax = x2;
		e.zmax = z2;
		e.netPoint = float2(nx, nz);
		return e;
	};
	QTPFS::IPath path;
	path.nodes = {entry(0, 16, 16, 32, 0, 0), entry(16, 16, 32, 32, 128, 192), entry(0, 32, 32, 64, 192, 256)};
	// The line from the goal (60, 480) to (128, 192) meets z = 256 near x = 113, left of the edge
	// B and A share (128..256), so that waypoint ends at (128, 256). The line from there to the
	// start meets x = 128 in the same point.
	path.points = {float3(64, 0, 200), float3(128, 0, 192), float3(192, 0, 256), float3(60, 0, 480)};
	path.repathTriggerIndex = 3;
	QTPFS::PathSearch s;
	EXPECT_TRUE(s.SmoothPathIter(path));
	ASSERT_EQ(path.points.size(), 3u);
	EXPECT_EQ(path.points[1], float3(128, 0, 256));
	ASSERT_EQ(path.nodes.size(), 2u);
	EXPECT_EQ(path.nodes[1].xmax, 32) << "B went with its waypoint";
	// D and A share x 0..16 in squares, 0..128 in world units, hence the middle at 64.
	EXPECT_EQ(path.nodes[1].netPoint, float2(64, 256)) << "A is entered from D at the narrower node's middle";
	// The index still names the last waypoint, which moved down from 3 to 2.
	EXPECT_EQ(path.repathTriggerIndex, 2u);
}

TEST_F(TraceTest, LongPartialPathsGetAReSearchPointPastTheMiddle)
{
	// the goal lies in a walled yard: the route ends outside, the yard's nodes kept as goal side
	SGridWorldSpec spec = Drawn(0, 0, {}, 128);
	// A closed ring four squares thick around the open squares 100..119, which hold the goal at
	// 110.
	for (int z = 96; z < 124; ++z)
		for (int x = 96; x < 124; ++x)
			if (z < 100 || z >= 120 || x < 100 || x >= 120)
				spec.terrain[std::size_t(z)][std::size_t(x)] = '#';
	Start(spec);
	QTPFS::IPath path;
	ASSERT_TRUE(Search(SquareCentre(4, 4), SquareCentre(110, 110), path, Plain(&owner)));
	EXPECT_FALSE(path.haveFullPath);
	EXPECT_TRUE(path.havePath);
	const std::size_t n = path.points.size();
	const unsigned trigger = path.repathTriggerIndex;
	EXPECT_GT(trigger, 2u);
	EXPECT_LT(trigger, n - 1);
	// Both lengths follow the finished waypoints: on a route of 1000 units the point must lie at
	// 400 or beyond.
	EXPECT_GE(Length(path.points, trigger), 0.4f * Length(path.points, n - 1));
	ASSERT_TRUE(path.nodes.back().offPathNode) << "the yard's nodes follow as goal side";
	// Goal-side entries have no waypoint of their own, so their index is -1.
	EXPECT_EQ(path.nodes.back().pathPointIndex, -1);
	EXPECT_GE(path.nodes.back().xmin, 100);

	struct Case {
		float minDist;
		const CSolidObject* o;
		const char* why;
	};
	const Case cases[] = {
	    {1e6f, &owner, "shorter than the refresh distance"},
	    {512.0f, nullptr, "no owner to re-search for"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// Set in each round: if the first case's 1e6 stayed, the second would give 0 whatever the
		// owner.
		modInfo.qtRefreshPathMinDist = c.minDist;
		// path still holds the nonzero index of the search above, so the 0 has to be written by
		// this one.
		ASSERT_TRUE(Search(SquareCentre(4, 4), SquareCentre(110, 110), path, Plain(c.o)));
		EXPECT_EQ(path.repathTriggerIndex, 0u);
	}
}

TEST_F(TraceTest, SharedResultsKeepTheMiddleAndTakeTheirOwnEnds)
{
	Start(Open());
	QTPFS::IPath head;
	ASSERT_TRUE(Search(SquareCentre(4, 4), SquareCentre(100, 100), head, Plain()));
	const QTPFS::PathSearch first = last;
	QTPFS::PathSearch second = qtpfs_test::MakeSearch(Layer(), SquareCentre(6, 3), SquareCentre(99, 102), Plain());
	// Equal hashes are the precondition for sharing. The second search is never run; its path
	// comes from head alone.
	ASSERT_EQ(second.hash, first.hash) << "same start and target leaves";
	QTPFS::IPath path;
	EXPECT_TRUE(second.SharedFinalize(head, path));
	ASSERT_EQ(path.points.size(), head.points.size());
	EXPECT_EQ(path.points.front(), SquareCentre(6, 3));
	EXPECT_EQ(path.points.back(), SquareCentre(99, 102)) << "the head reached its goal";
	// Starts at 2, so the waypoint next to the new start is not compared.
	for (std::size_t i = 2; i + 1 < path.points.size(); ++i)
		EXPECT_EQ(path.points[i], head.points[i]) << i;
	EXPECT_TRUE(path.boundingBoxFromNodes);
	// Both searches start and end in the same leaves, so a box made from the nodes holds for
	// either.
	EXPECT_EQ(path.boundingBoxMins, head.boundingBoxMins);
	EXPECT_TRUE(second.haveFullPath);
	EXPECT_TRUE(path.haveFullPath);
	EXPECT_EQ(path.goalPosition, SquareCentre(99, 102));
}
} // namespace
