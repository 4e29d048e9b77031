/*
 * Checks the sight counters of CLosMap from the bottom up: first the disc and the ray table it is
 * built on, then circle stamps, then raycasts over a height field. SLosMapFixture ties one raster
 * to a height vector that a test may edit before it casts. A sensor goes through PrepareRaycast,
 * which fills its squares, and then AddRaycast with 1 to stamp and -1 to take the stamp off again.
 * Expected results come from hand-made cases, from a disc clipped cell by cell, or from
 * PlainRaycast, a slower second walk of the same rays.
 */
#include "Sim/Sight/LosMap.h"

#include "LosTestMap.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {
using Cell = std::pair<int, int>;

/// The disc's cells around (0, 0), each listed as often as a span covers it.
std::vector<Cell> DiscCells(int radius)
{
	std::vector<Cell> cells;
	// Each call hands over one row dy and its half width h; h = 2 yields dx from -2 to 2, five
	// cells, and h = 0 just one.
	ForEachDiscSpan(radius, [&](int dy, int h) {
		for (int dx = -h; dx <= h; ++dx)
			cells.emplace_back(dx, dy);
	});
	return cells;
}

/// A raster of w x h cells at mip 0 over heights that the test owns.
struct SLosMapFixture {
	SLosMapFixture(int w, int h, float ground) : heights(size_t(w) * h, ground)
	{
		// The map reads heights through this pointer, which is why tests can change single heights
		// after construction. The vector must therefore never be resized while the map is in use.
		map.Init(int2(w, h), 0, heights.data(), heights.data(), false);
	}
	SLosInstance Sensor(int x, int y, int radius, float eye) const { return MakeLosSensor(x, y, radius, eye); }
	std::set<Cell> Seen() const
	{
		std::set<Cell> seen;
		for (int y = 0; y < map.size.y; ++y)
			for (int x = 0; x < map.size.x; ++x)
				if (map.At(x, y) != 0)
					seen.emplace(x, y);
		return seen;
	}
	bool AllZero() const { return Seen().empty(); }

	std::vector<float> heights;
	CLosMap map;
};

/// Raycast and disc stamps of the same sensor, as sets of seen cells.
std::pair<std::set<Cell>, std::set<Cell>> RaycastAndCircle(SLosMapFixture& f, SLosInstance s)
{
	// The sensor comes in by value, so the caller's copy stays uncast. PrepareRaycast must run
	// first, because AddRaycast only stamps the runs it left in squares.
	f.map.PrepareRaycast(&s);
	f.map.AddRaycast(&s, 1);
	const std::set<Cell> ray = f.Seen();
	// The raycast has to come off before the circle goes on, or its cells would show up in the
	// second set as well.
	f.map.AddRaycast(&s, -1);
	f.map.AddCircle(&s, 1);
	const std::set<Cell> circle = f.Seen();
	f.map.AddCircle(&s, -1);
	return {ray, circle};
}
/// The raycast written plainly from its rules, for comparison: every ray of the radius
/// walked on its own in each rotation, with the map edges checked cell by cell. Returns
/// the visible cells of the raster.
std::set<Cell> PlainRaycast(const SLosMapFixture& f, int cx, int cy, int r, float eye)
{
	const int sx = f.map.size.x;
	const int sy = f.map.size.y;
	const auto inside = [&](int x, int y) { return x >= 0 && x < sx && y >= 0 && y < sy; };
	// An eye level with the ground or below it sees nothing, not even its own cell. A centre off
	// the map has no ground to compare with, so the cast goes on.
	if (inside(cx, cy) && eye <= f.heights[cx + cy * sx])
		return {};
	// Approximates 1 / sqrt(d) with a first guess from the float's bits and two Newton steps. The
	// result is close but not exact, and a different formula could tip a borderline comparison in
	// the walk. Zero is treated as 1 to keep the result finite.
	const auto invSqrt = [](int d) {
		const float v = (d == 0) ? 1.0f : static_cast<float>(d);
		const float y0 = std::bit_cast<float>(0x5F375A86 - (std::bit_cast<int32_t>(v) >> 1));
		const float y1 = (1.5f - (y0 * y0) * (v * 0.5f)) * y0;
		return (1.5f - (y1 * y1) * (v * 0.5f)) * y1;
	};
	std::map<Cell, float> angle;
	std::set<Cell> visible;
	for (const auto& [dx, dy] : DiscCells(r)) {
		if (!inside(cx + dx, cy + dy))
			continue;
		// Every disc cell on the map starts out visible and the walk only takes cells away. The
		// centre lies on no ray, so it stays.
		visible.insert({dx, dy});
		const float h = f.heights[(cx + dx) + (cy + dy) * sx];
		// Ground below zero counts as height 0, and 5 is added before dividing by the distance.
		// With the eye at 30, ground of -4 at distance 5 gives (0 - 30 + 5) / 5 = -5.
		if (dx != 0 || dy != 0)
			angle[{dx, dy}] = invSqrt(dx * dx + dy * dy) * (((h > 0.0f ? h : 0.0f) - eye) + 5.0f);
	}
	const bool centreInside = inside(cx, cy);
	// The table holds rays for one quarter only. Each row is a 2 x 2 matrix: the point (3, 1)
	// becomes (3, 1), (-3, -1), (1, -3) and (-1, 3).
	const int rotations[4][4] = {{1, 0, 0, 1}, {-1, 0, 0, -1}, {0, 1, -1, 0}, {0, -1, 1, 0}};
	for (const CLosTableHelper::LosLine& ray : CLosTableHelper::GetLosRays(r)) {
		for (const auto& m : rotations) {
			// maxAng holds the value of the last visible cell, so it can fall as well as rise
			// along a ray. threshold stays as it is until a cell passes it and is still below
			// maxAng.
			float maxAng = -1e7f;
			float threshold = -1e7f;
			for (const int2& p : ray) {
				const Cell c{m[0] * p.x + m[1] * p.y, m[2] * p.x + m[3] * p.y};
				if (!inside(cx + c.first, cy + c.second)) {
					// Rays run outward, so one that starts on the map and leaves it cannot come
					// back. One that starts off the map may still enter it later and has to be
					// followed further.
					if (centreInside)
						break;
					continue;
				}
				const auto it = angle.find(c);
				// A ray cell without an entry gets a value below the starting threshold of -1e7,
				// so it counts as hidden and does not change maxAng.
				const float a = (it == angle.end()) ? -1e8f : it->second;
				bool hidden = threshold > a;
				if (!hidden && maxAng > a) {
					// The allowance shrinks with distance, 5 at distance 1 and 1 at distance 5.
					// Rotation keeps the length, so the unrotated p serves for all four
					// directions.
					threshold = maxAng - invSqrt(p.x * p.x + p.y * p.y) * 5.0f;
					hidden = a < threshold;
				}
				// One ray that finds a cell hidden is enough to remove it, even if other rays
				// through the same cell see it.
				if (hidden)
					visible.erase(c);
				else
					maxAng = a;
			}
		}
	}
	std::set<Cell> seen;
	for (const auto& [dx, dy] : visible)
		seen.insert({cx + dx, cy + dy});
	return seen;
}

/// Rough hills with water, a sharp ridge at x = 40 and single spikes, so that every rule
/// of the walk decides some cells.
void MakeHills(SLosMapFixture& f, std::mt19937& rng)
{
	// Leaving out the ridge and the spikes, heights run from about -44 to 28, so some ground lies
	// below zero. One number is drawn per cell, so a second map filled from the same generator
	// gets other ground.
	std::uniform_real_distribution<float> noise(-6.0f, 6.0f);
	for (int y = 0; y < f.map.size.y; ++y)
		for (int x = 0; x < f.map.size.x; ++x)
			f.heights[x + y * f.map.size.x] =
			    30.0f * std::sin(x * 0.19f) * std::cos(y * 0.13f) + noise(rng) + ((x == 40) ? 60.0f : 0.0f) +
			    (((x * 31 + y * 17) % 97 == 0) ? 90.0f : 0.0f) - 8.0f;
}
} // namespace

TEST(LosDisc, CellCountsOfTheFirstRadii)
{
	// The disc is wider than the plain circle: radius 1 has 9 cells, where x * x + y * y <= 1
	// would take only 5.
	const int expected[] = {1, 9, 21, 37, 69};
	for (int r = 0; r < 5; ++r)
		EXPECT_EQ(DiscCells(r).size(), size_t(expected[r])) << "radius " << r;
}

TEST(LosDisc, SpansCoverEveryCellOnceAndStayRound)
{
	for (int r = 0; r <= 64; ++r) {
		const std::vector<Cell> cells = DiscCells(r);
		const std::set<Cell> unique(cells.begin(), cells.end());
		// The list keeps repeats and the set drops them, so equal sizes mean that no two spans
		// overlap. An overlap would make one stamp count a cell twice.
		ASSERT_EQ(unique.size(), cells.size()) << "a cell covered twice at radius " << r;
		for (const auto& [x, y] : cells)
			ASSERT_LE(x * x + y * y, (r + 1) * (r + 1)) << "radius " << r;
		ASSERT_TRUE(unique.count({r, 0}) && unique.count({0, -r})) << "radius " << r;
	}
}

TEST(LosRayTable, FourRotationsCoverTheDiscButTheCentre)
{
	for (int r = 1; r <= 64; ++r) {
		std::set<Cell> covered;
		for (const CLosTableHelper::LosLine& ray : CLosTableHelper::GetLosRays(r)) {
			ASSERT_FALSE(ray.empty());
			for (const int2& p : ray) {
				// Rays must stay in this one quarter, since the four rotations below supply the
				// others. The centre is on no ray and is taken out of the expected set.
				ASSERT_TRUE(p.x >= 0 && p.y >= 0) << "radius " << r;
				covered.insert({p.x, p.y});
				covered.insert({-p.x, -p.y});
				covered.insert({p.y, -p.x});
				covered.insert({-p.y, p.x});
			}
		}
		std::vector<Cell> disc = DiscCells(r);
		std::set<Cell> expected(disc.begin(), disc.end());
		expected.erase({0, 0});
		ASSERT_EQ(covered, expected) << "radius " << r;
	}
}

TEST(LosRayTable, RaysRunOutwardWithoutGaps)
{
	struct Case {
		int xs, ys;
		std::vector<int2> ray;
	};
	// A ray takes one step per cell of the longer axis and leaves out its starting cell, which is
	// why the ray to (0, 0) is empty.
	const Case cases[] = {
	    {0, 0, {}},
	    {3, 0, {{1, 0}, {2, 0}, {3, 0}}},
	    {0, 2, {{0, 1}, {0, 2}}},
	    {2, 2, {{1, 1}, {2, 2}}},
	    // 1/3 and 2/3 round to the nearer row
	    {3, 1, {{1, 0}, {2, 1}, {3, 1}}},
	    {1, 3, {{0, 1}, {1, 2}, {1, 3}}},
	};
	for (const Case& c : cases)
		EXPECT_EQ(CLosTableHelper::GetRay(c.xs, c.ys), c.ray) << c.xs << "," << c.ys;
}

TEST(LosRayTable, ArcStartsOnTheAxisAndNeverReachesTheOtherOne)
{
	for (const int r : {1, 5, 17}) {
		const std::vector<int2> arc = CLosTableHelper::GetCircleSurface(r);
		ASSERT_FALSE(arc.empty());
		EXPECT_EQ(arc.front(), int2(r, 0));
		// A quarter turn of (r, 0) already gives (0, r), so an arc holding both ends would walk
		// that axis twice.
		for (const int2& p : arc)
			EXPECT_NE(p, int2(0, r));
	}
	EXPECT_TRUE(CLosTableHelper::GetCircleSurface(-1).empty());
}

TEST(LosRayTable, RadiiOutsideTheTableAreIgnored)
{
	CLosTableHelper helper;
	helper.GenerateForLosSize(CLosTableHelper::MaxRadius + 1);
	helper.GenerateForLosSize(-5);
	EXPECT_TRUE(helper.GetRays(CLosTableHelper::MaxRadius + 1).empty());
	helper.GenerateForLosSize(3);
	EXPECT_FALSE(helper.GetRays(3).empty());
}

TEST(LosCircle, OverhangingDiscStampsInMapCellsAndRemovesExactly)
{
	struct Case {
		int x, y, r;
		const char* why;
	};
	const Case cases[] = {
	    {0, 0, 4, "corner"},
	    {15, 7, 6, "far corner"},
	    {-3, 4, 5, "centre left of the map"},
	    {8, 20, 3, "centre below the map, nothing reaches"},
	};
	// Each sensor is stamped twice, so the counters must show 2 and not just be set. The last case
	// reaches rows 17 to 23 of a map with 8 rows, so its expected set is empty.
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		SLosMapFixture f(16, 8, 0.0f);
		const SLosInstance s = f.Sensor(c.x, c.y, c.r, 0.0f);
		f.map.AddCircle(&s, 1);
		f.map.AddCircle(&s, 1);
		std::set<Cell> expected;
		for (const auto& [dx, dy] : DiscCells(c.r)) {
			const int x = c.x + dx, y = c.y + dy;
			if (x >= 0 && x < 16 && y >= 0 && y < 8)
				expected.emplace(x, y);
		}
		EXPECT_EQ(f.Seen(), expected);
		for (const auto& [x, y] : expected)
			ASSERT_EQ(f.map.At(x, y), 2);
		f.map.AddCircle(&s, -1);
		f.map.AddCircle(&s, -1);
		EXPECT_TRUE(f.AllZero());
	}
}

TEST(LosCircle, CountersSaturateInsteadOfWrapping)
{
	SLosMapFixture f(1, 1, 0.0f);
	const SLosInstance s = f.Sensor(0, 0, 0, 0.0f);
	// There are ten more additions than a 16-bit counter can tell apart; wrapping would leave 10
	// here. The excess is forgotten, so 65535 removals already bring the counter to 0 and the rest
	// must leave it there.
	for (int i = 0; i < 65536 + 10; ++i)
		f.map.AddCircle(&s, 1);
	EXPECT_EQ(f.map.At(0, 0), 65535) << "still seen";
	for (int i = 0; i < 65536 + 20; ++i)
		f.map.AddCircle(&s, -1);
	EXPECT_EQ(f.map.At(0, 0), 0) << "does not wrap below zero either";
}

TEST(LosRaycast, FlatGroundSeesTheWholeDiscInsideTheMap)
{
	struct Case {
		int x, y, r;
		const char* why;
	};
	const Case cases[] = {
	    {20, 20, 7, "inside the map"},
	    {2, 3, 9, "over the edges"},
	    {-4, 10, 8, "sensor left of the map"},
	    {20, 20, 0, "radius 0: the centre only"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		SLosMapFixture f(40, 40, 10.0f);
		// With the ground at 10 and the eye at 30, a cell at distance d has the value -15 / d,
		// which rises outward. No cell falls below the one before it, so nothing is hidden.
		const auto [ray, circle] = RaycastAndCircle(f, f.Sensor(c.x, c.y, c.r, 30.0f));
		EXPECT_EQ(ray, circle);
		EXPECT_FALSE(ray.empty());
	}
}

TEST(LosRaycast, SensorAtGroundLevelSeesNothing)
{
	SLosMapFixture f(16, 16, 10.0f);
	SLosInstance s = f.Sensor(8, 8, 4, 10.0f);
	f.map.PrepareRaycast(&s);
	// A cast that sees nothing still leaves one marker run, so squares is not empty afterwards.
	EXPECT_EQ(s.squares, std::vector<SLosRun>{SLosInstance::EMPTY_RLE});
	f.map.AddRaycast(&s, 1);
	EXPECT_TRUE(f.AllZero());
}

TEST(LosRaycast, ComputedRunsAreKept)
{
	SLosMapFixture f(16, 16, 0.0f);
	SLosInstance s = f.Sensor(8, 8, 2, 20.0f);
	// Casting again would replace this planted run with the whole disc of radius 2, 21 cells on
	// flat ground.
	s.squares = {{0, 1}};
	f.map.PrepareRaycast(&s);
	EXPECT_EQ(s.squares, std::vector<SLosRun>({{0, 1}}));
}

TEST(LosRaycast, WallHidesTheCellsBehindIt)
{
	// a wall one cell thick at x = 24 across the map; the sensor at x = 20 looks along +x
	SLosMapFixture f(48, 48, 0.0f);
	for (int y = 0; y < 48; ++y)
		f.heights[24 + y * 48] = 100.0f;
	// The wall at distance 4 has the value (100 - 20 + 5) / 4 = 21.25. The ground at distance 5
	// has -3, far below 21.25 - 1, so it is hidden, and so is the rest up to the disc's edge at x
	// = 30.
	SLosInstance s = f.Sensor(20, 24, 10, 20.0f);
	f.map.PrepareRaycast(&s);
	f.map.AddRaycast(&s, 1);
	EXPECT_NE(f.map.At(23, 24), 0) << "in front of the wall";
	EXPECT_NE(f.map.At(24, 24), 0) << "the wall itself";
	for (int x = 25; x <= 30; ++x)
		EXPECT_EQ(f.map.At(x, 24), 0) << "behind the wall at " << x;
	EXPECT_NE(f.map.At(14, 24), 0) << "the other way is open";
	EXPECT_NE(f.map.At(20, 30), 0);
}

TEST(LosRaycast, DipJustBelowTheSightLineStaysVisible)
{
	// the eye at 20 sees a ridge of 10 at distance 2; a cell a little lower than that
	// line at distance 4 stays visible within the 5 / distance allowance
	SLosMapFixture f(32, 32, 0.0f);
	f.heights[12 + 16 * 32] = 10.0f;
	f.heights[14 + 16 * 32] = 1.0f;
	// The ridge gives (10 - 20 + 5) / 2 = -2.5. At distance 3 the ground has -5, below -2.5 - 5 /
	// 3 = -4.17, and is hidden. At distance 4 it has -3.5, above -2.5 - 5 / 4 = -3.75, and stays
	// visible.
	SLosInstance s = f.Sensor(10, 16, 8, 20.0f);
	f.map.PrepareRaycast(&s);
	f.map.AddRaycast(&s, 1);
	EXPECT_NE(f.map.At(14, 16), 0);
	EXPECT_EQ(f.map.At(13, 16), 0) << "deeper below the line: hidden";
}

TEST(LosRaycast, SafeAndUnsafeVariantsAgreeInsideTheMap)
{
	SLosMapFixture f(64, 64, 0.0f);
	for (int y = 0; y < 64; ++y)
		for (int x = 0; x < 64; ++x)
			f.heights[x + y * 64] = 40.0f * std::sin(x * 0.37f) * std::cos(y * 0.23f) + float((x * 7 + y * 13) % 11);
	// The largest disc spans x from 11 to 51 and y from 10 to 50, so no radius here touches an
	// edge of the 64 x 64 map.
	for (const int r : {1, 5, 12, 20}) {
		SLosInstance a = f.Sensor(31, 30, r, 45.0f);
		// The copy is taken before either cast, so both variants start from an empty list of runs.
		SLosInstance b = a;
		f.map.UnsafeLosAdd(&a);
		f.map.SafeLosAdd(&b);
		ASSERT_FALSE(a.squares.empty()) << r;
		EXPECT_EQ(a.squares, b.squares) << "radius " << r;
	}
}

TEST(LosRaycast, MatchesAPlainWalkOfEveryRay)
{
	// rough hills with water, a sharp ridge and single spikes, so that every rule of the
	// walk decides some cells
	SLosMapFixture f(96, 80, 0.0f);
	std::mt19937 rng(3);
	MakeHills(f, rng);

	struct Case {
		int x, y;
		const char* why;
	};
	const Case places[] = {
	    {48, 40, "inside"}, {3, 5, "over two edges"}, {94, 70, "over the far edges"},
	    {-6, 30, "left of the map"}, {50, 85, "beyond the last row"}, {-3, -4, "off a corner"},
	};
	std::uniform_real_distribution<float> eyeAbove(2.0f, 70.0f);
	for (const Case& c : places) {
		// past 127 the steps take 32-bit offsets, past 128 the distances are computed
		// instead of read from a table
		for (const int r : {0, 1, 2, 3, 5, 8, 13, 21, 34, 47, 127, 128, 130}) {
			// A sensor off the map has no ground below it, so its eye is measured from 0. The eye
			// is at least 2 above that ground, so no cast ends early.
			const float ground = (c.x >= 0 && c.x < 96 && c.y >= 0 && c.y < 80) ? f.heights[c.x + c.y * 96] : 0.0f;
			const float eye = ground + eyeAbove(rng);
			SCOPED_TRACE(testing::Message() << c.why << ", radius " << r << ", eye " << eye);
			SLosInstance s = f.Sensor(c.x, c.y, r, eye);
			f.map.PrepareRaycast(&s);
			f.map.AddRaycast(&s, 1);
			ASSERT_EQ(f.Seen(), PlainRaycast(f, c.x, c.y, r, eye));
			// Each stamp is removed before the next radius, since Seen would otherwise mix the
			// cells of several casts.
			f.map.AddRaycast(&s, -1);
			ASSERT_TRUE(f.AllZero());
		}
	}
}

TEST(LosRaycast, PairedCastsMatchTheirSingleCasts)
{
	// two maps of other ground, as far as the pair goes: each cast must read its own
	SLosMapFixture f(96, 80, 0.0f);
	SLosMapFixture g(96, 80, 0.0f);
	std::mt19937 rng(5);
	MakeHills(f, rng);
	MakeHills(g, rng);

	struct Case {
		int ax, ay, ar;
		float aEye;
		int bx, by, br;
		float bEye;
		const char* why;
	};
	// Eyes are absolute heights here. The lowest possible ground is about -44, so an eye at -200
	// sees nothing while its partner still casts normally.
	const Case cases[] = {
	    {48, 40, 21, 50.0f, 30, 30, 21, 35.0f, "both inside"},
	    {48, 40, 34, 50.0f, 3, 5, 34, 70.0f, "one over two edges"},
	    {-6, 30, 13, 40.0f, 94, 70, 13, 40.0f, "both off the map"},
	    {48, 40, 21, 50.0f, 30, 30, 20, 35.0f, "radii differ"},
	    {48, 40, 21, 50.0f, 30, 30, 21, -200.0f, "one below the ground"},
	    {48, 40, 130, 60.0f, 20, 60, 130, 60.0f, "offsets of 32 bits"},
	    {48, 40, 0, 50.0f, 30, 30, 0, 50.0f, "radius 0"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		SLosInstance a = f.Sensor(c.ax, c.ay, c.ar, c.aEye);
		SLosInstance b = g.Sensor(c.bx, c.by, c.br, c.bEye);
		// Both copies must be made before the pair is cast, because PrepareRaycast keeps runs it
		// finds and would then compare them with themselves.
		SLosInstance aAlone = a;
		SLosInstance bAlone = b;
		f.map.PrepareRaycast(&aAlone);
		g.map.PrepareRaycast(&bAlone);
		CLosMap::PrepareRaycastPair(f.map, &a, g.map, &b);
		EXPECT_EQ(a.squares, aAlone.squares);
		EXPECT_EQ(b.squares, bAlone.squares);
	}
}
