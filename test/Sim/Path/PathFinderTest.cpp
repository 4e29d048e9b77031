#include "Sim/Path/HAPFS/PathFinder.h"

#include "Sim/MoveTypes/MoveMath/MoveMath.h"
#include "Sim/Path/GridWorld.h"
#include "Sim/Path/HAPFS/PathConstants.h"
#include "Sim/Path/HAPFS/PathFinderDef.h"
#include "Sim/Path/HAPFS/PathHeatMap.h"
#include "Sim/Path/HAPFS/SquareSpeedTables.h"
#include "Sim/World/GroundBlockingObjectMap.h"
#include "Sim/World/SimWorldTestUtil.h"
#include "System/Rectangle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace HAPFS;

namespace {
std::string Joined(const std::vector<std::string>& rows)
{
	std::string s = "\n";
	for (const std::string& r : rows)
		s += r + '\n';
	return s;
}

struct SSearch {
	IPath::SearchResult result = IPath::Failed;
	IPath::Path path;
};

/// A square finder over a grid world; searches go from square to square.
class SquareFinderTest : public CGridWorldTest {
protected:
	void TearDown() override
	{
		KillFinder();
		gPathHeatMap.Init(1, 1);
	}
	void KillFinder()
	{
		if (finder != nullptr)
			finder->Kill();
		finder.reset();
		IPathFinder::KillStatic();
	}

	void Load(const SGridWorldSpec& spec)
	{
		KillFinder();
		LoadWorld(spec);
		IPathFinder::InitStatic();
		finder = std::make_unique<CPathFinder>();
		finder->Init(true);
		gPathHeatMap.Init(1, 1);
	}

	/// A circular-constraint search as the path manager sets it up, with adjustable flags.
	SSearch Search(const MoveDef& md, int2 from, int2 to, float radius = 0.0f, unsigned maxNodes = 20000,
	               void (*tweak)(CPathFinderDef&) = nullptr, const CSolidObject* owner = nullptr)
	{
		const float3 start = SquarePos(from.x, from.y);
		const float3 goal = SquarePos(to.x, to.y);
		CCircularSearchConstraint def(start, goal, radius, 8.0f, 64 * 64);
		if (tweak != nullptr)
			tweak(def);
		SSearch s;
		s.result = finder->GetPath(md, def, owner, start, s.path, maxNodes);
		return s;
	}

	/// The path drawn into the world, start to goal order not mattering.
	std::string Drawn(const SSearch& s) const { return Joined(Draw(s.path.squares)); }

	std::unique_ptr<CPathFinder> finder;
};

const char* const Tank = "{name = 'tank'}";
} // namespace

TEST_F(SquareFinderTest, GoldenPathAroundAWall)
{
	SGridWorldSpec spec;
	spec.terrain = {
	    "................", "................", "......##........", "......##........", "......##........",
	    "......##........", "......##........", "......##........", "................", "................",
	};
	Load(spec);
	const MoveDef md = MakeMoveDef(Tank);
	const SSearch s = Search(md, {2, 4}, {12, 4});
	ASSERT_EQ(s.result, IPath::Found);
	// Two squares per step; no diagonal squeezes past the wall's corners.
	EXPECT_EQ(Drawn(s), Joined({
	                        "....*.*.*.......",
	                        "................",
	                        "....*.##..*.....",
	                        "......##........",
	                        "..*...##....*...",
	                        "......##........",
	                        "......##........",
	                        "......##........",
	                        "................",
	                        "................",
	                    }));
	// Goal first, start last, at travel height (ground 10 + 10).
	ASSERT_EQ(s.path.squares.front(), int2(12, 4));
	ASSERT_EQ(s.path.squares.back(), int2(2, 4));
	EXPECT_EQ(s.path.points.back(), float3(16, 20, 32));
	EXPECT_EQ(s.path.reachedGoal, s.path.points.front());
	EXPECT_EQ(s.path.points.size(), s.path.squares.size());
	EXPECT_GT(s.path.cost, 0.0f);
}

TEST_F(SquareFinderTest, NodeLimitIsCappedBelowTheBufferAndZeroSearchesNothing)
{
	SGridWorldSpec spec;
	spec.fill = '.';
	Load(spec);
	const MoveDef md = MakeMoveDef(Tank);
	Search(md, {2, 2}, {100, 100}, 0.0f, 70000);
	EXPECT_EQ(finder->GetNodeLimit(), 65528u);
	Search(md, {2, 2}, {100, 100}, 0.0f, 500);
	EXPECT_EQ(finder->GetNodeLimit(), 500u);

	const SSearch none = Search(md, {2, 2}, {100, 100}, 0.0f, 0);
	EXPECT_EQ(none.result, IPath::NoProgress);
	EXPECT_TRUE(none.path.points.empty());
	EXPECT_TRUE(std::isinf(none.path.cost));

	// Stopped by the limit: the path leads to the node closest to the goal by the heuristic.
	const SSearch partial = Search(md, {2, 2}, {100, 100}, 0.0f, 40);
	EXPECT_EQ(partial.result, IPath::Partial);
	ASSERT_FALSE(partial.path.squares.empty());
	EXPECT_EQ(partial.path.squares.back(), int2(2, 2));
	EXPECT_NE(partial.path.squares.front(), int2(2, 2));
}

TEST_F(SquareFinderTest, ResultsWithoutASearch)
{
	SGridWorldSpec spec;
	spec.fill = '.';
	Load(spec);
	MoveDef md = MakeMoveDef(Tank);
	const auto raw = [](CPathFinderDef& d) {
		d.tryRawPath = true;
		d.tryDefaultSearch = false;
	};
	const auto rawThenSearch = [](CPathFinderDef& d) { d.tryRawPath = true; };
	const auto neither = [](CPathFinderDef& d) { d.tryDefaultSearch = false; };

	// Start within the goal radius and on a goal square: nothing is searched.
	SSearch s = Search(md, {10, 10}, {10, 10}, 0.0f, 20000, raw);
	EXPECT_EQ(s.result, IPath::Found);
	EXPECT_EQ(s.path.squares, std::vector<int2>{int2(10, 10)}) << "the path is the start alone";
	EXPECT_TRUE(finder->GetTouchedNodes().empty());
	s = Search(md, {10, 10}, {10, 10});
	EXPECT_EQ(s.result, IPath::NoProgress);
	EXPECT_TRUE(finder->GetTouchedNodes().empty());

	// Straight line without raw movement fails; with the default search the A* runs instead.
	EXPECT_EQ(Search(md, {10, 10}, {30, 10}, 0.0f, 20000, raw).result, IPath::Failed);
	EXPECT_EQ(Search(md, {10, 10}, {30, 10}, 0.0f, 20000, rawThenSearch).result, IPath::Found);
	EXPECT_EQ(Search(md, {10, 10}, {30, 10}, 0.0f, 20000, neither).result, IPath::NoProgress);

	md.allowRawMovement = true;
	s = Search(md, {10, 10}, {30, 10}, 0.0f, 20000, raw);
	EXPECT_EQ(s.result, IPath::Found);
	ASSERT_EQ(s.path.points.size(), 1u);
	EXPECT_EQ(s.path.points[0], float3(80, 20, 80)) << "the start square's corner at travel height";
	EXPECT_EQ(s.path.cost, 0.0f);
}

TEST_F(SquareFinderTest, StraightLineIsRefusedAcrossAnObstacle)
{
	SGridWorldSpec spec;
	spec.terrain = {
	    "................",
	    "................",
	    "........##......",
	    "........##......",
	};
	spec.blocking = {
	    "....S...........", "", "", "", "", "", "", "", "", "", "..........ee....", "..........ee....",
	};
	spec.fill = '.';
	Load(spec);
	MoveDef md = MakeMoveDef(Tank);
	md.allowRawMovement = true;
	const auto raw = [](CPathFinderDef& d) {
		d.tryRawPath = true;
		d.tryDefaultSearch = false;
	};
	EXPECT_EQ(Search(md, {0, 0}, {10, 0}, 0.0f, 20000, raw).result, IPath::Failed) << "a structure on the line";
	EXPECT_EQ(Search(md, {0, 2}, {14, 2}, 0.0f, 20000, raw).result, IPath::Failed) << "impassable terrain";
	EXPECT_EQ(Search(md, {0, 6}, {14, 6}, 0.0f, 20000, raw).result, IPath::Found);
	// A yard that may only be left: a line into it is refused, one out of it is not.
	EXPECT_EQ(Search(md, {0, 10}, {14, 10}, 0.0f, 20000, raw).result, IPath::Failed) << "into an exit-only yard";
	EXPECT_EQ(Search(md, {10, 10}, {0, 10}, 0.0f, 20000, raw).result, IPath::Found) << "out of an exit-only yard";
}

TEST_F(SquareFinderTest, ResetTouchesOnlyTheLastSearchsNodes)
{
	SGridWorldSpec spec;
	spec.fill = '.';
	Load(spec);
	const MoveDef md = MakeMoveDef(Tank);
	ASSERT_EQ(Search(md, {10, 10}, {20, 14}).result, IPath::Found);

	PathNodeStateBuffer& states = finder->GetNodeStateBuffer();
	const std::vector<unsigned> touched(finder->GetTouchedNodes().begin(), finder->GetTouchedNodes().end());
	ASSERT_FALSE(touched.empty());
	const unsigned first = touched.front();
	const unsigned far = finder->NodeIndexOf(int2(120, 120));
	ASSERT_EQ(std::count(touched.begin(), touched.end(), far), 0);
	// The obsolete bit belongs to the pathing state; a stray cost on an untouched node shows
	// that the reset did not sweep the map.
	ASSERT_TRUE(states.IsPacked());
	states.nodes[first].mask |= PATHOPT_OBSOLETE;
	states.nodes[far].fCost = 5.0f;

	finder->ResetSearch();
	for (const unsigned idx : touched) {
		EXPECT_TRUE(std::isinf(states.FCost(idx)));
		EXPECT_TRUE(std::isinf(states.GCost(idx)));
		EXPECT_EQ(states.Mask(idx), (idx == first) ? PATHOPT_OBSOLETE : 0) << idx;
	}
	EXPECT_EQ(states.FCost(far), 5.0f);
	EXPECT_TRUE(finder->GetTouchedNodes().empty());
	EXPECT_EQ(finder->GetTestedNodes(), 0u);
}

// A search's nodes share its start's parities: each parity class gets its own stretch of
// the node records, and within it the indices must order as the squares' map indices do,
// since the open queue breaks ties by index.
TEST_F(SquareFinderTest, NodeIndicesCoverTheMapOnceAndKeepTheMapOrderWithinAParityClass)
{
	SGridWorldSpec spec;
	spec.fill = '.';
	Load(spec);
	const int2 size = finder->GetNumBlocks();
	const std::size_t numNodes = finder->GetNodeStateBuffer().NumNodes();
	ASSERT_EQ(numNodes, static_cast<std::size_t>(size.x) * static_cast<std::size_t>(size.y));

	std::vector<bool> seen(numNodes, false);
	std::array<long, 4> lastInClass = {-1, -1, -1, -1};
	for (int z = 0; z < size.y; ++z) {
		for (int x = 0; x < size.x; ++x) {
			const unsigned idx = finder->NodeIndexOf(int2(x, z));
			ASSERT_LT(idx, numNodes) << x << ", " << z;
			ASSERT_FALSE(seen[idx]) << x << ", " << z;
			seen[idx] = true;
			ASSERT_EQ(finder->NodePosOf(idx), int2(x, z));
			long& last = lastInClass[static_cast<std::size_t>((x & 1) + (z & 1) * 2)];
			ASSERT_GT(static_cast<long>(idx), last) << x << ", " << z;
			last = static_cast<long>(idx);
		}
	}
}

TEST_F(SquareFinderTest, ExitOnlyAreasMayBeLeftButNotEntered)
{
	SGridWorldSpec spec;
	spec.terrain = {
	    "..............", "..............", "..............", "..............", "..............", "..............",
	};
	spec.blocking = {
	    "..............", "..............", "eeeeeeeeeeee..", "eeeeeeeeeeee..", "..............", "..............",
	};
	Load(spec);
	const MoveDef md = MakeMoveDef(Tank);
	// Crossing the band from outside must go round its open end.
	const SSearch across = Search(md, {2, 0}, {2, 4});
	ASSERT_EQ(across.result, IPath::Found);
	EXPECT_EQ(Drawn(across), Joined({
	                             "..*.*.*.*.*...",
	                             "..............",
	                             "eeeeeeeeeeee*.",
	                             "eeeeeeeeeeee..",
	                             "..*.*.*.*.*...",
	                             "..............",
	                         }));
	// Starting inside it, a unit walks straight out.
	const SSearch out = Search(md, {4, 2}, {4, 0});
	ASSERT_EQ(out.result, IPath::Found);
	EXPECT_EQ(out.path.squares, (std::vector<int2>{int2(4, 0), int2(4, 2)}));
}

TEST_F(SquareFinderTest, ExactGoalOnlyEndsWithoutProgressWhenTheGoalIsWalledOff)
{
	SGridWorldSpec spec;
	spec.terrain = {
	    "........##....",
	    "........##....",
	};
	Load(spec);
	const MoveDef md = MakeMoveDef(Tank);
	const auto exact = [](CPathFinderDef& d) { d.exactGoalOnly = true; };
	EXPECT_EQ(Search(md, {0, 0}, {12, 0}, 0.0f, 20000, exact).result, IPath::NoProgress);
	EXPECT_EQ(finder->GetBestBlockIdx(), finder->GetStartBlockIdx());
	const SSearch nearest = Search(md, {0, 0}, {12, 0});
	EXPECT_EQ(nearest.result, IPath::Partial);
	ASSERT_FALSE(nearest.path.squares.empty());
	EXPECT_EQ(nearest.path.squares.front(), int2(6, 0)) << "the closest reachable square";
}

TEST_F(SquareFinderTest, DiagonalsNeedBothCardinalsExceptWhenLeavingAStructure)
{
	// The unit stands on a structure's square hemmed in by impassable cardinals; only the
	// first expansion may leave diagonally.
	SGridWorldSpec spec;
	spec.terrain = {
	    "....##....", "....##....", "..##..##..", "..##..##..", "....##....", "....##....",
	};
	spec.blocking = {
	    "..........",
	    "..........",
	    "....S.....",
	};
	spec.fill = '.';
	Load(spec);
	const MoveDef md = MakeMoveDef(Tank);
	const SSearch s = Search(md, {4, 2}, {0, 0});
	ASSERT_EQ(s.result, IPath::Found);
	EXPECT_EQ(s.path.squares, (std::vector<int2>{int2(0, 0), int2(2, 0), int2(4, 2)}));

	// Without the structure the same hemmed-in square gives no diagonal step at all.
	spec.blocking.clear();
	Load(spec);
	EXPECT_EQ(Search(md, {4, 2}, {0, 0}).result, IPath::NoProgress);
}

TEST_F(SquareFinderTest, KinksOfFortyFiveDegreesAreSmoothedWhenTheCornerIsCheap)
{
	SGridWorldSpec spec;
	spec.fill = '.';
	Load(spec);
	const MoveDef md = MakeMoveDef(Tank);
	// Two squares right and one diagonal step: the A* path has a 45-degree kink.
	const SSearch s = Search(md, {10, 10}, {16, 12});
	ASSERT_EQ(s.result, IPath::Found);
	ASSERT_EQ(s.path.squares, (std::vector<int2>{int2(16, 12), int2(14, 10), int2(12, 10), int2(10, 10)}));
	// The waypoint of the kink square (14, 10) moved halfway between its neighbours.
	EXPECT_EQ(s.path.points[1].x, (128.0f + 96.0f) * 0.5f);
	EXPECT_EQ(s.path.points[1].z, (96.0f + 80.0f) * 0.5f);
	EXPECT_EQ(s.path.points[2], float3(96, 20, 80)) << "a point on a straight stretch stays";
}

namespace {
bool OnRow(const SSearch& s, int z)
{
	return std::all_of(s.path.squares.begin(), s.path.squares.end(), [z](const int2& q) { return q.y == z; });
}
bool Visits(const SSearch& s, int2 square)
{
	return std::find(s.path.squares.begin(), s.path.squares.end(), square) != s.path.squares.end();
}
} // namespace

TEST_F(SquareFinderTest, OtherUnitsHeatPushesAPathAsideButNotItsOwn)
{
	SGridWorldSpec spec;
	spec.fill = '.';
	Load(spec);
	const MoveDef md = MakeMoveDef("{name = 'tank', heatMapping = true, heatMod = 0.05}");
	sim_world_test::CPlainSolidObject self;
	self.id = 1;
	sim_world_test::CPlainSolidObject other;
	other.id = 2;
	ASSERT_TRUE(OnRow(Search(md, {2, 10}, {30, 10}, 0.0f, 20000, nullptr, &self), 10));

	for (unsigned x = 6; x < 28; x += 2)
		gPathHeatMap.UpdateHeatValue(x, 10, 1000, 2);
	EXPECT_FALSE(OnRow(Search(md, {2, 10}, {30, 10}, 0.0f, 20000, nullptr, &self), 10));
	EXPECT_TRUE(OnRow(Search(md, {2, 10}, {30, 10}, 0.0f, 20000, nullptr, &other), 10)) << "its own heat";
	const auto ignoreMobiles = [](CPathFinderDef& d) { d.considerMobiles = false; };
	EXPECT_TRUE(OnRow(Search(md, {2, 10}, {30, 10}, 0.0f, 20000, ignoreMobiles, &self), 10));
}

TEST_F(SquareFinderTest, MobileUnitsAndExtraCostsMakeSquaresDearer)
{
	SGridWorldSpec spec;
	spec.blocking = {
	    "",
	    "",
	    "................i...............",
	};
	spec.fill = '.';
	Load(spec);
	const MoveDef md = MakeMoveDef("{name = 'tank', speedModMults = {mobileIdleMult = 0.2}}");
	const auto ignoreMobiles = [](CPathFinderDef& d) { d.considerMobiles = false; };
	EXPECT_FALSE(Visits(Search(md, {2, 2}, {30, 2}), int2(16, 2))) << "an idle unit is passed by";
	EXPECT_TRUE(Visits(Search(md, {2, 2}, {30, 2}, 0.0f, 20000, ignoreMobiles), int2(16, 2)));
	MoveDef bold = md;
	bold.avoidMobilesOnPath = false;
	EXPECT_TRUE(Visits(Search(bold, {2, 2}, {30, 2}), int2(16, 2)));
	const CSolidObject* idle = groundBlockingObjectMap.GetCell(16 + 2 * 128).arr[0];
	ASSERT_NE(idle, nullptr);
	EXPECT_TRUE(Visits(Search(md, {2, 2}, {30, 2}, 0.0f, 20000, nullptr, idle), int2(16, 2)))
	    << "a unit is not in its own way";

	// Extra costs are kept per sync side.
	finder->GetNodeStateBuffer().SetNodeExtraCost(10, 20, 5.0f, true);
	const auto unsynced = [](CPathFinderDef& d) { d.synced = false; };
	EXPECT_FALSE(Visits(Search(md, {2, 20}, {30, 20}), int2(10, 20)));
	EXPECT_TRUE(Visits(Search(md, {2, 20}, {30, 20}, 0.0f, 20000, unsynced), int2(10, 20)));
}

namespace {
/// The cost of a found path recomputed step by step from the move math, in the search's
/// order of float operations: each step's base cost over the square's speed, the speed
/// scaled by the penalty of the units the footprint newly meets on that step.
float CostFromMoveMath(const MoveDef& md, const IPath::Path& path)
{
	float cost = 0.0f;
	// the squares run goal first
	for (std::size_t i = path.squares.size() - 1; i > 0; --i) {
		const int2 from = path.squares[i];
		const int2 to = path.squares[i - 1];
		const auto opt = std::find(PF_DIRECTION_VECTORS_2D.begin(), PF_DIRECTION_VECTORS_2D.end(), to - from);
		EXPECT_NE(opt, PF_DIRECTION_VECTORS_2D.end()) << "not a single step";
		if (opt == PF_DIRECTION_VECTORS_2D.end())
			return -1.0f;
		float speedMod = CMoveMath::GetPosSpeedMod(md, static_cast<unsigned>(to.x), static_cast<unsigned>(to.y));
		const int status = CMoveMath::IsBlockedNoSpeedModCheckDiff(md, from, to, nullptr, 0);
		if ((status & CMoveMath::BLOCKER_BUSY) != 0)
			speedMod *= md.speedModMults[1];
		else if ((status & CMoveMath::BLOCKER_IDLE) != 0)
			speedMod *= md.speedModMults[0];
		else if ((status & 7) == CMoveMath::BLOCKER_MOVING)
			speedMod *= md.speedModMults[2];
		const auto dir = static_cast<std::size_t>(opt - PF_DIRECTION_VECTORS_2D.begin());
		cost = cost + (1.0f * PF_DIRECTION_COSTS[dir]) / speedMod;
	}
	return cost;
}
} // namespace

TEST_F(SquareFinderTest, AUnitAtACorridorsMouthCostsWhicheverSideTheSearchComesFrom)
{
	// Every path passes the open node (8, 4) in front of the corridor, which the search reaches
	// from several parents; a unit's footprint there is not free from any of them, so each
	// later parent must pay for the unit as the first did.
	SGridWorldSpec spec;
	const std::string wall = "..........############......";
	spec.terrain = {wall, wall, wall, wall, std::string(wall.size(), '.'), std::string(wall.size(), '.'),
	                wall, wall, wall, wall};
	struct Case {
		const char* def;
		int2 unit;
		char kind;
	};
	const Case cases[] = {
	    {"{name = 'idle', speedModMults = {mobileIdleMult = 0.2}}", {8, 4}, 'i'},
	    {"{name = 'moving', speedModMults = {mobileMoveMult = 0.3}}", {8, 4}, 'm'},
	    // beside the mouth, within the footprints of the squares in front of it
	    {"{name = 'wide', footprintX = 2, footprintZ = 2, speedModMults = {mobileIdleMult = 0.2}}", {9, 5}, 'i'},
	};
	const auto ignoreMobiles = [](CPathFinderDef& d) { d.considerMobiles = false; };
	for (const Case& c : cases) {
		spec.blocking.assign(10, std::string(wall.size(), '.'));
		spec.blocking[static_cast<std::size_t>(c.unit.y)][static_cast<std::size_t>(c.unit.x)] = c.kind;
		Load(spec);
		const MoveDef md = MakeMoveDef(c.def);
		for (const int2 from : {int2(2, 0), int2(2, 8), int2(0, 4)}) {
			const SSearch s = Search(md, from, {24, 4});
			ASSERT_EQ(s.result, IPath::Found) << c.def;
			ASSERT_TRUE(Visits(s, int2(8, 4))) << c.def << Drawn(s);
			EXPECT_EQ(s.path.cost, CostFromMoveMath(md, s.path)) << c.def << " from " << from.x << ", " << from.y
			                                                     << Drawn(s);
			EXPECT_GT(s.path.cost, Search(md, from, {24, 4}, 0.0f, 20000, ignoreMobiles).path.cost) << c.def;
		}
	}
}

TEST_F(SquareFinderTest, SlowTerrainIsWorthADetour)
{
	SGridWorldSpec spec;
	spec.terrain = {
	    "..................", "..................", "......bbbbbb......", "......bbbbbb......",
	    "......aaaaaa......", "......aaaaaa......", "..................", "..................",
	};
	Load(spec);
	const MoveDef md = MakeMoveDef(Tank);
	const SSearch s = Search(md, {0, 4}, {16, 4});
	ASSERT_EQ(s.result, IPath::Found);
	EXPECT_EQ(Drawn(s), Joined({
	                        "..................",
	                        "..................",
	                        "......bbbbbb......",
	                        "......bbbbbb......",
	                        "*.*.*.aaaaaa....*.",
	                        "......aaaaaa......",
	                        "......*.*.*.*.*...",
	                        "..................",
	                    }));
}

TEST_F(SquareFinderTest, WideFootprintsNeedWideGaps)
{
	// A wall of structures across the map along x = 10..11 (two squares thick, as the smallest building
	// covers two squares) with a gap of three squares at z = 7..9 and one of one square at z = 16. Searches
	// step on even squares from their even start; object tests look at every second square of a footprint.
	SGridWorldSpec spec;
	spec.fill = '.';
	spec.blocking.assign(128, std::string(24, '.'));
	for (int z = 0; z < 128; ++z) {
		if ((z < 7 || z > 9) && z != 16)
			spec.blocking[z][10] = spec.blocking[z][11] = 'S';
	}
	Load(spec);
	struct Case {
		const char* def;
		int2 from;
		bool throughNarrowGap;
	};
	const Case cases[] = {
	    {"{name = 'small', footprintX = 1, footprintZ = 1}", {4, 16}, true},
	    {"{name = 'wide', footprintX = 2, footprintZ = 2}", {4, 16}, false}, // 3 x 3 squares
	};
	for (const Case& c : cases) {
		const MoveDef md = MakeMoveDef(c.def);
		const SSearch s = Search(md, c.from, {16, 16});
		std::string sq;
		for (const int2& q : s.path.squares)
			sq += "(" + std::to_string(q.x) + "," + std::to_string(q.y) + ")";
		ASSERT_EQ(s.result, IPath::Found) << c.def << sq;
		EXPECT_EQ(Visits(s, int2(10, 16)), c.throughNarrowGap) << c.def << sq;
		for (const int2& q : s.path.squares) {
			if (q.x < 24) {
				EXPECT_NE(spec.blocking[q.y][q.x], 'S') << c.def;
			}
		}
		if (!c.throughNarrowGap) {
			EXPECT_TRUE(Visits(s, int2(10, 8))) << c.def << sq;
		}
	}
}

TEST_F(SquareFinderTest, AFootprintIsFreeExactlyWhereTheMoveMathMeetsNoObject)
{
	// One-square structures on the corners and edges of the map and inside it, on odd and even
	// squares: footprints clamped into the map and sampled on every second square must meet them
	// where the move math does, or a search would walk through them.
	SGridWorldSpec spec;
	spec.fill = '.';
	spec.blocking.assign(128, std::string(128, '.'));
	const int2 structures[] = {{0, 0},   {127, 0}, {0, 127},  {127, 127}, {1, 64},
	                           {126, 63}, {64, 1},  {63, 126}, {40, 40},   {41, 43}};
	for (const int2& s : structures)
		spec.blocking[static_cast<std::size_t>(s.y)][static_cast<std::size_t>(s.x)] = 'S';
	Load(spec);
	const char* const defs[] = {
	    "{name = 'one', footprintX = 1, footprintZ = 1}",
	    "{name = 'two', footprintX = 2, footprintZ = 2}",
	    "{name = 'three', footprintX = 3, footprintZ = 3}",
	    "{name = 'long', footprintX = 1, footprintZ = 4}",
	    "{name = 'wide', footprintX = 5, footprintZ = 2}",
	    // the most samples an inner square takes at fixed offsets, and one more than that
	    "{name = 'nine', footprintX = 9, footprintZ = 9}",
	    "{name = 'eleven', footprintX = 11, footprintZ = 10}",
	};
	for (const char* def : defs) {
		const MoveDef md = MakeMoveDef(def);
		int blocked = 0;
		for (int z = 0; z < 128; ++z) {
			for (int x = 0; x < 128; ++x) {
				const bool moveMathFree = CMoveMath::IsBlockedNoSpeedModCheck(md, x, z, nullptr, 0) == 0;
				ASSERT_EQ(CPathFinder::FootprintFree(md, int2(x, z)), moveMathFree)
				    << def << " at (" << x << ", " << z << ")";
				blocked += moveMathFree ? 0 : 1;
			}
		}
		EXPECT_GT(blocked, 0) << def;
	}
}

TEST_F(SquareFinderTest, FindersOnPoolThreadsAgreeWithOneThread)
{
	// Walls and slow ground so that the searches differ and take some work.
	SGridWorldSpec spec;
	spec.fill = '.';
	spec.terrain.assign(128, std::string(128, '.'));
	for (int z = 0; z < 128; ++z) {
		for (int x = 0; x < 128; ++x) {
			if ((x / 16) % 2 == 1 && (z / 2) % 8 != 3)
				spec.terrain[z][x] = ((x / 32) % 2 == 0) ? '#' : 'a';
		}
	}
	Load(spec);
	// the move handler's own definition, so that the pool's finders can share its speed table
	const MoveDef handlerDef = moveDefHandler.moveDefs[0];
	MoveDef& md = moveDefHandler.moveDefs[0];
	md = MakeMoveDef(Tank);
	md.pathType = 0;
	constexpr int NumQueries = 24;
	const auto query = [](int i) {
		return std::pair<int2, int2>{{2 + (i * 10) % 40, 4 + (i * 14) % 120}, {120 - (i * 6) % 30, (i * 22) % 124}};
	};

	std::vector<SSearch> serial(NumQueries);
	for (int i = 0; i < NumQueries; ++i)
		serial[i] = Search(md, query(i).first, query(i).second);
	const auto found = std::count_if(serial.begin(), serial.end(), [](const SSearch& s) {
		return s.result == IPath::Found && s.path.squares.size() > 20;
	});
	ASSERT_GE(found, NumQueries / 2) << "the queries are meant to be long found paths";

	// The pool's finders read one speed table, as the path manager's do; the serial searches
	// computed their speeds.
	CSquareSpeedTables tables;
	tables.Prepare(md);
	ASSERT_NE(tables.Find(md), nullptr);
	std::vector<CPathFinder*> finders;
	for (int t = 0; t < ThreadPool::POOL_THREAD_LIMIT; ++t) {
		finders.push_back(pfMemPool.New<CPathFinder>());
		finders.back()->Init(true);
		finders.back()->SetSpeedTables(&tables);
	}
	for (const int threads : {1, 2, 8}) {
		ThreadPool::SetThreadCount(threads);
		std::vector<SSearch> parallel(NumQueries);
		for_mt(0, NumQueries, [&](int i) {
			CPathFinder* f = finders[static_cast<std::size_t>(ThreadPool::GetThreadNum())];
			const float3 start = SquarePos(query(i).first.x, query(i).first.y);
			const float3 goal = SquarePos(query(i).second.x, query(i).second.y);
			const CCircularSearchConstraint def(start, goal, 0.0f, 8.0f, 64 * 64);
			parallel[i].result = f->GetPath(md, def, nullptr, start, parallel[i].path, 20000);
		});
		for (int i = 0; i < NumQueries; ++i) {
			EXPECT_EQ(parallel[i].result, serial[i].result) << threads << " threads, query " << i;
			EXPECT_EQ(parallel[i].path.squares, serial[i].path.squares) << threads << " threads, query " << i;
			EXPECT_EQ(parallel[i].path.points, serial[i].path.points) << threads << " threads, query " << i;
		}
	}
	ThreadPool::SetThreadCount(1);
	for (CPathFinder* f : finders) {
		f->Kill();
		pfMemPool.Delete(f);
	}
	moveDefHandler.moveDefs[0] = handlerDef;
}

namespace {
/// A world of random terrain, heights and objects: rings of impassable ground that wall some
/// goals off (their searches spend the node limit and end Partial), slow patches, structures,
/// idle and moving units and, when asked, exit-only patches.
SGridWorldSpec RandomWorld(unsigned seed, bool exitOnly)
{
	std::mt19937 rng(seed);
	const auto chance = [&rng](int percent) { return static_cast<int>(rng() % 100) < percent; };
	constexpr int Side = 256;
	SGridWorldSpec spec;
	spec.mapSize = Side;
	spec.terrain.assign(Side, std::string(Side, '.'));
	spec.blocking.assign(Side, std::string(Side, '.'));
	spec.heights.assign(Side, std::string(Side, '1'));
	const auto setCell = [&spec](int cx, int cz, char c) {
		if (cx < 0 || cz < 0 || cx >= Side / 2 || cz >= Side / 2)
			return;
		for (int dz = 0; dz < 2; ++dz) {
			for (int dx = 0; dx < 2; ++dx)
				spec.terrain[static_cast<std::size_t>(cz * 2 + dz)][static_cast<std::size_t>(cx * 2 + dx)] = c;
		}
	};
	for (int cz = 0; cz < Side / 2; ++cz) {
		for (int cx = 0; cx < Side / 2; ++cx) {
			if (chance(12))
				setCell(cx, cz, chance(50) ? 'a' : 'b');
			else if (chance(4))
				setCell(cx, cz, '#');
		}
	}
	// closed rings, a few with a gap
	for (int r = 0; r < 7; ++r) {
		const int cx = static_cast<int>(rng() % 110) + 9, cz = static_cast<int>(rng() % 110) + 9;
		const int half = static_cast<int>(rng() % 6) + 3;
		const bool gap = chance(30);
		for (int k = -half; k <= half; ++k) {
			for (const int2 c :
			     {int2(cx + k, cz - half), int2(cx + k, cz + half), int2(cx - half, cz + k), int2(cx + half, cz + k)}) {
				if (!(gap && k == 0 && c.y == cz + half))
					setCell(c.x, c.y, '#');
			}
		}
	}
	for (int z = 0; z < Side; ++z) {
		for (int x = 0; x < Side; ++x) {
			// gentle hills with a few steep steps
			const int h = ((x / 24 + z / 40) % 4) + (chance(3) ? 5 : 0);
			spec.heights[static_cast<std::size_t>(z)][static_cast<std::size_t>(x)] = static_cast<char>('0' + h);
			char& b = spec.blocking[static_cast<std::size_t>(z)][static_cast<std::size_t>(x)];
			if (chance(2))
				b = 'S';
			else if (chance(1))
				b = chance(50) ? 'i' : 'm';
		}
	}
	if (exitOnly) {
		for (int p = 0; p < 6; ++p) {
			const int x0 = static_cast<int>(rng() % 230), z0 = static_cast<int>(rng() % 230);
			for (int z = z0; z < z0 + 20; ++z) {
				for (int x = x0; x < x0 + 20; ++x)
					spec.blocking[static_cast<std::size_t>(z)][static_cast<std::size_t>(x)] = 'e';
			}
		}
	}
	return spec;
}

/// FNV-1a over 32-bit words.
struct SHash {
	std::uint32_t h = 2166136261u;
	void Add(std::uint32_t v) { h = (h ^ v) * 16777619u; }
	void Add(float f) { Add(std::bit_cast<std::uint32_t>(f)); }
};
} // namespace

TEST_F(SquareFinderTest, RandomWorldsSearchAsTheyAlwaysHave)
{
	// Every answer of a few hundred searches on random worlds, and how each search got there
	// (the steps it tested, the nodes it opened, where it ended and every node it left a cost
	// on), folded into one number per world and move definition. The numbers were taken from
	// the searcher as it stood before its inner loop was rewritten for speed: a change of any
	// path, cost, tie or node count shows here.
	struct Def {
		const char* lua;
		bool directional;
	};
	const Def defs[] = {
	    {"{name = 'tank', maxSlope = 0.5, speedModMults = {mobileIdleMult = 0.3, mobileMoveMult = 0.6}}", false},
	    {"{name = 'wide', footprintX = 2, footprintZ = 2, maxSlope = 0.6}", false},
	    {"{name = 'bot', speedModClass = 1, footprintX = 3, footprintZ = 3, heatMapping = true, heatMod = 0.2}", false},
	    {"{name = 'turning', maxSlope = 0.5}", true},
	};
	struct World {
		unsigned seed;
		bool exitOnly;
		/// Per definition: plain, then with heat and extra costs.
		std::array<std::uint32_t, 8> golden;
	};
	const World worlds[] = {
	    {7, false, {0x6bdc2b58, 0x0f2b74f4, 0xf7f9839c, 0x48ca4fc4, 0x8f1b0f87, 0x75bb53aa, 0x22646bff, 0xcd56b448}},
	    {19, true, {0xf84187a8, 0xee340088, 0x502c5cc3, 0x4a1f96ca, 0xddb46e6d, 0x989c814b, 0x2baa539c, 0x02ecb566}},
	};
	// The definitions go where the move handler keeps its own, as only those get speed tables.
	const MoveDef handlerDef = moveDefHandler.moveDefs[0];
	// Each search as it computes its speeds, then with the speed tables the manager makes.
	for (const bool tabled : {false, true}) {
	for (const World& w : worlds) {
		Load(RandomWorld(w.seed, w.exitOnly));
		CSquareSpeedTables tables;
		finder->SetSpeedTables(&tables);
		std::array<std::uint32_t, 8> got{};
		std::array<int, 4> results{};
		for (std::size_t d = 0; d < std::size(defs); ++d) {
			MoveDef& md = moveDefHandler.moveDefs[0];
			md = MakeMoveDef(defs[d].lua);
			md.pathType = 0;
			md.allowDirectionalPathing = defs[d].directional;
			tables.Clear();
			if (tabled) {
				tables.Prepare(md);
				ASSERT_NE(tables.Find(md), nullptr) << defs[d].lua;
			}
			for (int pass = 0; pass < 2; ++pass) {
				if (pass == 1) {
					std::mt19937 costRng(w.seed + 1);
					// one draw at a time: the order of a call's arguments is the compiler's
					const auto draw = [&costRng](unsigned n) { return static_cast<unsigned>(costRng() % n); };
					for (int k = 0; k < 400; ++k) {
						const unsigned x = draw(256), z = draw(256);
						finder->GetNodeStateBuffer().SetNodeExtraCost(x, z, static_cast<float>(draw(7)), true);
					}
					for (int k = 0; k < 300; ++k) {
						const unsigned x = draw(256), z = draw(256), value = draw(200) + 1;
						gPathHeatMap.UpdateHeatValue(x, z, value, draw(3));
					}
				}
				sim_world_test::CPlainSolidObject owner;
				owner.id = 1;
				std::mt19937 rng(w.seed * 31 + static_cast<unsigned>(d));
				SHash hash;
				for (int q = 0; q < 24; ++q) {
					const int fromX = static_cast<int>(rng() % 250) + 3, fromZ = static_cast<int>(rng() % 250) + 3;
					const int toX = std::clamp(fromX + static_cast<int>(rng() % 121) - 60, 0, 255);
					const int toZ = std::clamp(fromZ + static_cast<int>(rng() % 121) - 60, 0, 255);
					const int2 from(fromX, fromZ), to(toX, toZ);
					const unsigned limit = (q % 3 == 0) ? 8192u : 3000u;
					const float radius = (q % 4 == 1) ? 16.0f : 0.0f;
					const auto tweak = (q % 5 == 2)   ? +[](CPathFinderDef& def) { def.considerMobiles = false; }
					                   : (q % 7 == 3) ? +[](CPathFinderDef& def) { def.ignoreConstraint = true; }
					                                  : nullptr;
					const SSearch s = Search(md, from, to, radius, limit, tweak, &owner);
					results[static_cast<std::size_t>(s.result)] += 1;
					hash.Add(static_cast<std::uint32_t>(s.result));
					hash.Add(s.path.cost);
					for (const int2& sq : s.path.squares)
						hash.Add(static_cast<std::uint32_t>(sq.x * 65536 + sq.y));
					for (const float3& p : s.path.points) {
						hash.Add(p.x);
						hash.Add(p.y);
						hash.Add(p.z);
					}
					hash.Add(finder->GetTestedNodes());
					hash.Add(finder->GetNumBufferedNodes());
					hash.Add(finder->GetBestBlockIdx());
					std::vector<unsigned> touched(finder->GetTouchedNodes().begin(),
					                              finder->GetTouchedNodes().end());
					std::sort(touched.begin(), touched.end());
					touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
					const PathNodeStateBuffer& states = finder->GetNodeStateBuffer();
					for (const unsigned idx : touched) {
						hash.Add(idx);
						hash.Add(static_cast<std::uint32_t>(states.Mask(idx) &
						                                    (PATHOPT_CARDINALS | PATHOPT_OPEN | PATHOPT_CLOSED)));
						hash.Add(states.FCost(idx));
						hash.Add(states.GCost(idx));
					}
				}
				got[d * 2 + static_cast<std::size_t>(pass)] = hash.h;
				gPathHeatMap.Init(1, 1);
				finder->GetNodeStateBuffer().extraCosts[1].clear();
			}
		}
		EXPECT_GT(results[IPath::Found], 20) << "seed " << w.seed << ": " << results[IPath::Partial] << " partial";
		EXPECT_GT(results[IPath::Partial], 5) << "seed " << w.seed;
		for (std::size_t k = 0; k < got.size(); ++k) {
			EXPECT_EQ(got[k], w.golden[k]) << "seed " << w.seed << ", " << defs[k / 2].lua << ", pass " << k % 2
			                               << (tabled ? ", speed tables" : "") << ": 0x" << std::hex << got[k];
		}
		finder->SetSpeedTables(nullptr);
	}
	}
	moveDefHandler.moveDefs[0] = handlerDef;
}

TEST_F(SquareFinderTest, SpeedTablesHoldTheTerrainTheyWereToldOf)
{
	// A table holds the move math's number for every square (and step direction); after a
	// terrain change it is handed out again only once the changed squares are recomputed, and
	// then holds the new map's numbers, around the change too (slopes come from the heights
	// around a square).
	Load(RandomWorld(7, false));
	const MoveDef handlerDef = moveDefHandler.moveDefs[0];
	MoveDef& md = moveDefHandler.moveDefs[0];
	// Squares and directions whose number differs from what the move math computes now.
	const auto wrongNumbers = [&](const float* table) {
		int wrong = 0;
		for (int z = 0; z < mapDims.mapy; ++z) {
			for (int x = 0; x < mapDims.mapx; ++x) {
				const unsigned xs = static_cast<unsigned>(x), zs = static_cast<unsigned>(z);
				const std::size_t sq = CSquareSpeedTables::Index(xs, zs, mapDims.mapx, mapDims.mapy);
				if (!md.allowDirectionalPathing) {
					wrong += std::bit_cast<std::uint32_t>(table[sq]) !=
					         std::bit_cast<std::uint32_t>(CMoveMath::GetPosSpeedMod(md, xs, zs));
					continue;
				}
				for (unsigned d = 0; d < CSquareSpeedTables::Directions; ++d) {
					const float speed = CMoveMath::GetPosSpeedMod(md, xs, zs, PF_DIRECTION_VECTORS_3D[DIR2OPT[d]]);
					wrong += std::bit_cast<std::uint32_t>(table[sq * CSquareSpeedTables::Directions + d]) !=
					         std::bit_cast<std::uint32_t>(speed);
				}
			}
		}
		return wrong;
	};
	struct Case {
		const char* lua;
		bool directional;
		/// The raised area, in squares; it may reach past the map's edge.
		int x1, z1, x2, z2;
	};
	const Case cases[] = {
	    {"{name = 'tank', maxSlope = 0.5}", false, 100, 60, 120, 90},
	    {"{name = 'turning', maxSlope = 0.5}", true, 30, 200, 41, 215},
	    {"{name = 'bot', speedModClass = 1, maxSlope = 0.4}", false, 248, 0, 262, 9},
	};
	for (const Case& c : cases) {
		md = MakeMoveDef(c.lua);
		md.pathType = 0;
		md.allowDirectionalPathing = c.directional;
		CSquareSpeedTables tables;
		tables.Prepare(md);
		const float* const table = tables.Find(md);
		ASSERT_NE(table, nullptr) << c.lua;
		EXPECT_EQ(wrongNumbers(table), 0) << c.lua;

		// a hill over the area, steep enough to close squares
		const int x2 = std::min(c.x2, mapDims.mapx), z2 = std::min(c.z2, mapDims.mapy);
		float* corners = readMap->GetCornerHeightMapSyncedMutable();
		for (int z = c.z1; z <= z2; ++z) {
			for (int x = c.x1; x <= x2; ++x)
				corners[x + z * (mapDims.mapx + 1)] += static_cast<float>(20 + (x * 7 + z * 3) % 23);
		}
		readMap->UpdateHeightMapSynced({c.x1, c.z1, std::min(x2, mapDims.mapxm1), std::min(z2, mapDims.mapym1)});
		const int changed = wrongNumbers(table);
		EXPECT_GT(changed, 0) << c.lua << ": the change must show in the numbers";

		tables.MapChanged(c.x1, c.z1, c.x2, c.z2);
		EXPECT_EQ(tables.Find(md), nullptr) << c.lua << ": handed out before the refresh";
		tables.Refresh();
		ASSERT_NE(tables.Find(md), nullptr) << c.lua;
		EXPECT_EQ(wrongNumbers(tables.Find(md)), 0) << c.lua << " (" << changed << " numbers changed)";
	}
	// A definition the move handler does not hold may change, so it gets no table.
	const MoveDef own = md;
	CSquareSpeedTables tables;
	tables.Prepare(own);
	EXPECT_EQ(tables.Find(own), nullptr);
	moveDefHandler.moveDefs[0] = handlerDef;
}

TEST_F(SquareFinderTest, SpeedTablesRefreshedOnPoolThreadsHoldWhatOneThreadMakes)
{
	// Three classes' tables (one directional) brought up to date after a series of changes,
	// some overlapping and two in one refresh: on 2 and 8 threads every number and every
	// square's area is what one thread makes, and the numbers are those of tables made
	// afresh on the changed map.
	Load(RandomWorld(7, false));
	const std::array<MoveDef, 3> saved{moveDefHandler.moveDefs[0], moveDefHandler.moveDefs[1],
	                                   moveDefHandler.moveDefs[2]};
	const char* const luas[] = {"{name = 'tank', maxSlope = 0.5}", "{name = 'turning', maxSlope = 0.5}",
	                            "{name = 'bot', speedModClass = 1, maxSlope = 0.4}"};
	for (int i = 0; i < 3; ++i) {
		MoveDef& md = moveDefHandler.moveDefs[static_cast<std::size_t>(i)];
		md = MakeMoveDef(luas[i]);
		md.pathType = i;
		md.allowDirectionalPathing = (i == 1);
	}
	struct Change {
		int x1, z1, x2, z2;
		float raise;
		bool refreshAfter;
	};
	const Change changes[] = {
	    {100, 60, 120, 90, 25.0f, false}, {110, 80, 118, 84, -40.0f, true}, {30, 200, 41, 215, 30.0f, false},
	    {248, 0, 255, 9, 20.0f, false},   {36, 205, 60, 230, 15.0f, true},
	};
	const std::size_t squares = static_cast<std::size_t>(mapDims.mapx) * static_cast<std::size_t>(mapDims.mapy);
	// Every table's numbers, then every node's area.
	const auto contents = [&](const CSquareSpeedTables& tables) {
		std::vector<std::uint32_t> out;
		for (int i = 0; i < 3; ++i) {
			const MoveDef& md = moveDefHandler.moveDefs[static_cast<std::size_t>(i)];
			const float* numbers = tables.Find(md);
			const CSquareSpeedTables::SAreas* areas = tables.FindAreas(md);
			if (numbers == nullptr || areas == nullptr) {
				ADD_FAILURE() << luas[i] << ": no table";
				continue;
			}
			const std::size_t n = squares * (md.allowDirectionalPathing ? CSquareSpeedTables::Directions : 1);
			for (std::size_t k = 0; k < n; ++k)
				out.push_back(std::bit_cast<std::uint32_t>(numbers[k]));
			for (std::size_t k = 0; k < squares; ++k)
				out.push_back(areas->Of(k));
		}
		return out;
	};
	float* corners = readMap->GetCornerHeightMapSyncedMutable();
	const std::vector<float> flat(corners, corners + (mapDims.mapx + 1) * (mapDims.mapy + 1));
	const SRectangle whole{0, 0, mapDims.mapxm1, mapDims.mapym1};
	std::vector<std::vector<std::uint32_t>> results;
	for (const int threads : {1, 2, 8}) {
		ThreadPool::SetThreadCount(threads);
		std::copy(flat.begin(), flat.end(), corners);
		readMap->UpdateHeightMapSynced(whole);
		CSquareSpeedTables tables;
		for (int i = 0; i < 3; ++i)
			tables.Prepare(moveDefHandler.moveDefs[static_cast<std::size_t>(i)]);
		for (const Change& c : changes) {
			for (int z = c.z1; z <= c.z2; ++z) {
				for (int x = c.x1; x <= c.x2; ++x)
					corners[x + z * (mapDims.mapx + 1)] += c.raise + static_cast<float>((x * 7 + z * 3) % 23);
			}
			readMap->UpdateHeightMapSynced({c.x1, c.z1, c.x2, c.z2});
			tables.MapChanged(c.x1, c.z1, c.x2, c.z2);
			if (c.refreshAfter)
				tables.Refresh();
		}
		results.push_back(contents(tables));
		CSquareSpeedTables fresh;
		for (int i = 0; i < 3; ++i) {
			const MoveDef& md = moveDefHandler.moveDefs[static_cast<std::size_t>(i)];
			fresh.Prepare(md);
			const std::size_t n = squares * (md.allowDirectionalPathing ? CSquareSpeedTables::Directions : 1);
			const float* a = tables.Find(md);
			const float* b = fresh.Find(md);
			ASSERT_TRUE(a != nullptr && b != nullptr) << luas[i];
			int wrong = 0;
			for (std::size_t k = 0; k < n; ++k)
				wrong += std::bit_cast<std::uint32_t>(a[k]) != std::bit_cast<std::uint32_t>(b[k]);
			EXPECT_EQ(wrong, 0) << luas[i] << " on " << threads << " threads";
		}
	}
	ThreadPool::SetThreadCount(1);
	EXPECT_TRUE(results[1] == results[0]) << "2 threads";
	EXPECT_TRUE(results[2] == results[0]) << "8 threads";
	std::copy(flat.begin(), flat.end(), corners);
	readMap->UpdateHeightMapSynced(whole);
	for (int i = 0; i < 3; ++i)
		moveDefHandler.moveDefs[static_cast<std::size_t>(i)] = saved[static_cast<std::size_t>(i)];
}

TEST_F(SquareFinderTest, SearchesReadFromSpeedTablesWhatTheyWouldCompute)
{
	// On smooth hills, where a step's direction changes its speed, every search with the
	// tables goes exactly as without them: answers, costs, paths and every node it touched.
	Load(RandomWorld(19, false));
	float* corners = readMap->GetCornerHeightMapSyncedMutable();
	for (int z = 0; z <= mapDims.mapy; ++z) {
		for (int x = 0; x <= mapDims.mapx; ++x) {
			corners[x + z * (mapDims.mapx + 1)] = 30.0f * std::sin(static_cast<float>(x) * 0.06f) +
			                                      25.0f * std::cos(static_cast<float>(z) * 0.045f) + 60.0f;
		}
	}
	readMap->UpdateHeightMapSynced({0, 0, mapDims.mapxm1, mapDims.mapym1});
	const MoveDef handlerDef = moveDefHandler.moveDefs[0];
	MoveDef& md = moveDefHandler.moveDefs[0];
	const auto searches = [&](bool tabled) {
		CSquareSpeedTables tables;
		if (tabled) {
			tables.Prepare(md);
			EXPECT_NE(tables.Find(md), nullptr);
		}
		finder->SetSpeedTables(&tables);
		std::mt19937 rng(3);
		SHash hash;
		for (int q = 0; q < 16; ++q) {
			const int fromX = static_cast<int>(rng() % 240) + 8, fromZ = static_cast<int>(rng() % 240) + 8;
			const int toX = std::clamp(fromX + static_cast<int>(rng() % 101) - 50, 0, 255);
			const int toZ = std::clamp(fromZ + static_cast<int>(rng() % 101) - 50, 0, 255);
			const SSearch s = Search(md, int2(fromX, fromZ), int2(toX, toZ), 0.0f, 4000);
			hash.Add(static_cast<std::uint32_t>(s.result));
			hash.Add(s.path.cost);
			for (const int2& sq : s.path.squares)
				hash.Add(static_cast<std::uint32_t>(sq.x * 65536 + sq.y));
			hash.Add(finder->GetTestedNodes());
			hash.Add(finder->GetNumBufferedNodes());
			for (const unsigned idx : finder->GetTouchedNodes()) {
				hash.Add(finder->GetNodeStateBuffer().FCost(idx));
				hash.Add(finder->GetNodeStateBuffer().GCost(idx));
			}
		}
		finder->SetSpeedTables(nullptr);
		return hash.h;
	};
	// (a maxSlope given in a definition is an angle: the default one leaves the hills open)
	for (const char* lua : {"{name = 'turning'}", "{name = 'bot', speedModClass = 1}"}) {
		md = MakeMoveDef(lua);
		md.pathType = 0;
		md.allowDirectionalPathing = std::string(lua).find("turning") != std::string::npos;
		EXPECT_EQ(searches(true), searches(false)) << lua;
	}
	moveDefHandler.moveDefs[0] = handlerDef;
}

TEST_F(SquareFinderTest, AreasJoinWhereTheTerrainOpens)
{
	// A plateau behind cliffs is an area of its own: a search asked only for its answer stops
	// early there, with the whole search's answer. A ramp up to it joins the areas once the
	// tables learn of it, and a search then finds the plateau.
	SGridWorldSpec spec;
	spec.fill = '.';
	Load(spec);
	const MoveDef handlerDef = moveDefHandler.moveDefs[0];
	MoveDef& md = moveDefHandler.moveDefs[0];
	// (a definition's maxSlope is an angle)
	md = MakeMoveDef("{name = 'tank', maxSlope = 15}");
	md.pathType = 0;
	float* corners = readMap->GetCornerHeightMapSyncedMutable();
	const auto setHeight = [&](int x, int z, float h) { corners[x + z * (mapDims.mapx + 1)] = h; };
	for (int z = 0; z <= mapDims.mapy; ++z) {
		for (int x = 0; x <= mapDims.mapx; ++x)
			setHeight(x, z, (x >= 40 && x <= 88 && z >= 40 && z <= 88) ? 60.0f : 10.0f);
	}
	readMap->UpdateHeightMapSynced({0, 0, mapDims.mapxm1, mapDims.mapym1});
	CSquareSpeedTables tables;
	tables.Prepare(md);
	finder->SetSpeedTables(&tables);
	const auto areaOf = [&](int x, int z) {
		const CSquareSpeedTables::SAreas* areas = tables.FindAreas(md);
		return (areas != nullptr)
		           ? areas->Of(CSquareSpeedTables::Index(unsigned(x), unsigned(z), mapDims.mapx, mapDims.mapy))
		           : 0u;
	};
	const int2 ground(20, 64), plateau(64, 64);
	const auto searchBoth = [&](const char* when) {
		const auto answerOnly = [](CPathFinderDef& def) { def.answerOnly = true; };
		const SSearch whole = Search(md, ground, plateau, 16.0f, 8192);
		EXPECT_FALSE(finder->SettledEarly()) << when;
		const SSearch early = Search(md, ground, plateau, 16.0f, 8192, answerOnly);
		EXPECT_EQ(early.result, whole.result) << when;
		EXPECT_EQ(early.path.squares, whole.path.squares) << when;
		EXPECT_EQ(early.path.points, whole.path.points) << when;
		EXPECT_EQ(std::bit_cast<std::uint32_t>(early.path.cost), std::bit_cast<std::uint32_t>(whole.path.cost)) << when;
		return std::pair(early.result, finder->SettledEarly());
	};
	ASSERT_NE(areaOf(ground.x, ground.y), 0u);
	ASSERT_NE(areaOf(plateau.x, plateau.y), 0u);
	EXPECT_NE(areaOf(ground.x, ground.y), areaOf(plateau.x, plateau.y)) << "the cliffs part the areas";
	EXPECT_EQ(searchBoth("behind the cliffs"), std::pair(IPath::Partial, true));

	// a long ramp from the south up to the plateau's edge
	for (int z = 0; z <= 40; ++z) {
		for (int x = 58; x <= 70; ++x)
			setHeight(x, z, 10.0f + 50.0f * static_cast<float>(z) / 40.0f);
	}
	readMap->UpdateHeightMapSynced({58, 0, 70, 40});
	tables.MapChanged(58, 0, 70, 40);
	EXPECT_EQ(tables.FindAreas(md), nullptr) << "handed out before the refresh";
	tables.Refresh();
	EXPECT_EQ(areaOf(ground.x, ground.y), areaOf(plateau.x, plateau.y)) << "the ramp joins the areas";
	EXPECT_EQ(searchBoth("up the ramp"), std::pair(IPath::Found, false));
	finder->SetSpeedTables(nullptr);
	moveDefHandler.moveDefs[0] = handlerDef;
}
