// Reading the map and space from Lua: the map's extent, headings, vectors and
// facings, blocked ground as the reader sees it, terrain information, position
// sight, move tests, grass, and rays against the ground and against units and
// features with their distances and order.
#include "Lua/LuaSyncedApiTestUtil.h"
#include "Map/GrassMap.h"
#include "Map/MapInfo.h"
#include "Map/MapTestDrawing.h"
#include "Map/MetalMap.h"
#include "Map/ReadMap.h"
#include "Sim/Features/Feature.h"
#include "System/TarnelMath.h"

#include <cstdio>
#include <optional>
#include <vector>

namespace {
/// The float as a Lua literal that reads back to the same value.
std::string Exact(float v)
{
	char text[32];
	// Nine significant digits are enough for any 32-bit float to come back unchanged. The longest
	// result is of the kind "-1.17549435e-38", 15 characters, so the buffer has room to spare.
	std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(v));
	return text;
}
} // namespace

// The base fixture supplies the map, the unit and feature definitions and the Lua state. This one
// adds the care of two globals that outlive a single test: the math setup and the grass map.
class CLuaGroundReadTest : public CLuaApiTest {
protected:
	void SetUp() override
	{
		TarnelMath::Init();
		CLuaApiTest::SetUp();
	}
	void TearDown() override
	{
		// The grass test fills this shared map and leaves it filled. Emptying it here keeps the
		// "no grass data" answer of 255 true for whatever test runs next, and it runs just the
		// same after tests that never called Init.
		grassMap.Kill();
		CLuaApiTest::TearDown();
	}
};

TEST_F(CLuaGroundReadTest, ExtentHeadingsVectorsAndFacings)
{
	// The far corner in world units, which still counts as inside the map.
	const std::string far =
	    std::to_string(mapDims.mapx * SQUARE_SIZE) + ", " + std::to_string(mapDims.mapy * SQUARE_SIZE);
	// Heading -20 must answer with this very table entry. The expected value is sent through Run
	// and Exact so that both sides are printed by Lua in the same number format.
	const float2 entry = TarnelMath::headingToVectorTable[2047];
	// Heading 0 points along +z and 16384 along +x. Straight back is -32767, and the diagonals are
	// approximations: (1, 1) gives 8148 instead of 8192, and (1, -1) gives 32767 - 8148 = 24619.
	// Facing 7 answers heading 0 and is not wrapped to 3, while a heading of 65536 + 8192 does
	// wrap and gives the same facing as 8192.
	const struct {
		std::string code;
		std::string expected;
	} cases[] = {
	    {"return Tarnel.IsPosInMap(0, 0)", "true\ttrue"},
	    {"return Tarnel.IsPosInMap(" + far + ")", "true\ttrue"},
	    {"return Tarnel.IsPosInMap(-0.1, 0)", "false\tfalse"},
	    {"return Tarnel.GetHeadingFromVector(0, 1)", "0"},
	    {"return Tarnel.GetHeadingFromVector(1, 0)", "16384"},
	    {"return Tarnel.GetHeadingFromVector(-1, 0)", "-16384"},
	    {"return Tarnel.GetHeadingFromVector(0, -1)", "-32767"},
	    {"return Tarnel.GetHeadingFromVector(1, 1)", "8148"},
	    {"return Tarnel.GetHeadingFromVector(1, -1)", "24619"},
	    {"return Tarnel.GetVectorFromHeading(-20)", Run("return " + Exact(entry.x) + ", " + Exact(entry.y))},
	    {"return Tarnel.GetHeadingFromFacing(2), Tarnel.GetHeadingFromFacing(7)", "32767\t0"},
	    {"return Tarnel.GetFacingFromHeading(32767), Tarnel.GetFacingFromHeading(-8193)", "2\t3"},
	    {"return Tarnel.GetFacingFromHeading(8192), Tarnel.GetFacingFromHeading(65536 + 8192)", "1\t1"},
	    {"return Tarnel.GetWaterPlaneLevel(), Tarnel.GetWaterLevel(1, 2)", "0\t0"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(Run(c.code), c.expected) << c.code;
}

TEST_F(CLuaGroundReadTest, BlockedGroundShowsWhatTheReaderSees)
{
	CUnit* hidden = Spawn("post", 100.0f, 100.0f, 2);
	CFeature* rock = Place("rock", 140.0f, 100.0f);
	ASSERT_TRUE(hidden != nullptr && rock != nullptr);
	// No sight bits for ally team 0, so the reader set up below must not learn of the post from
	// any answer.
	SeenBy(hidden, 0, 0);
	// The rock stays readable whatever the sight, so differences between the answers come from the
	// post alone.
	rock->alwaysVisible = true;
	Access(0, 0, 0);
	const std::string rockId = std::to_string(rock->id);
	// The first rectangle covers both the post at x 100 and the rock at x 140, yet only the rock
	// is named. With its x bounds reversed the rectangle is empty and is not swapped round. The
	// single point lies on the post and still reads as free. Three numbers are neither a point nor
	// a rectangle, hence the error.
	const std::pair<const char*, std::string> cases[] = {
	    {"return Tarnel.GetGroundBlocked(80, 80, 160, 120)", "feature\t" + rockId},
	    {"return Tarnel.GetGroundBlocked(160, 80, 80, 120)", "false"},
	    {"return Tarnel.GetGroundBlocked(100, 100)", "false"},
	    {"return Tarnel.GetGroundBlocked(1, 2, 3)", "error: Incorrect arguments to GetGroundBlocked()"},
	};
	for (const auto& [code, expected] : cases)
		EXPECT_EQ(Run(code), expected) << code;
	SeenBy(hidden, 0, CUnit::LOS_INLOS);
	EXPECT_EQ(Run("return Tarnel.GetGroundBlocked(100, 100)"), "unit\t" + std::to_string(hidden->id));
	// No value at all comes back here, which a script can tell from false, the answer for ground
	// that looks free.
	Access(-1, -1, -1);
	EXPECT_EQ(Run("return Tarnel.GetGroundBlocked(100, 100)"), "") << "a reader without sight learns nothing";
}

TEST_F(CLuaGroundReadTest, TerrainInformationSightAndMoves)
{
	// A point off the map is moved to its nearest edge: x -5 becomes column 0 and z 1e9 the last
	// row, so the metal must equal that of the corner cell.
	EXPECT_EQ(Run("local i, name, metal = Tarnel.GetGroundInfo(-5, 1e9) return i, metal"),
	          "0\t" + Run("return Tarnel.GetMetalAmount(0, " + std::to_string(metalMap.GetSizeZ() - 1) + ")"));
	// select('#') counts nil results too, so this pins the number of values returned and not just
	// those that are set.
	EXPECT_EQ(Run("return select('#', Tarnel.GetGroundInfo(1, 1)), select('#', Tarnel.GetTerrainTypeData(0))"), "9\t8");
	EXPECT_EQ(Run("return Tarnel.GetTerrainTypeData(256)"), "");
	// Nothing has dug or raised the ground, so the current and the original height agree.
	EXPECT_EQ(Run("return Tarnel.GetGroundHeight(100, 100), Tarnel.GetGroundOrigHeight(100, 100)"),
	          Run("return " + std::to_string(GroundHeight) + ", " + std::to_string(GroundHeight)));
	EXPECT_EQ(Run("local x, y, z, slope = Tarnel.GetGroundNormal(100, 100) return x, z, y > 0.999, slope < 0.001"),
	          "0\t0\ttrue\ttrue");

	// Ally team -2 sees everything and -1 nothing, while 99 names no ally team and raises an
	// error. An unknown definition such as 0 gives a plain false, as does the post, which cannot
	// move.
	const std::pair<const char*, const char*> sight[] = {
	    {"return Tarnel.IsPosInLos(1, 2, 3, -2), Tarnel.IsPosInLos(1, 2, 3, -1)", "true\tfalse"},
	    {"return Tarnel.GetPositionLosState(1, 2, 3, -2)", "true\ttrue\ttrue\ttrue"},
	    {"return Tarnel.IsPosInRadar(1, 2, 3, 99)", "error: bad argument #4 to 'IsPosInRadar' (Invalid allyTeam)"},
	    {"return Tarnel.TestMoveOrder(0, 1, 2, 3)", "false"},
	    {"return Tarnel.TestMoveOrder(D.worker, 300, 10, 300)", "true"},
	    {"return Tarnel.TestMoveOrder(D.post, 300, 10, 300)", "false"},
	    {"return Tarnel.GetClosestValidPosition(1, 2, 3)", ""},
	};
	for (const auto& [code, expected] : sight)
		EXPECT_EQ(Run(code), expected) << code;
	Access(-1, -1, -1);
	EXPECT_EQ(Run("return Tarnel.TestMoveOrder(D.worker, 300, 10, 300)"), "false") << "the position is not seen";
}

TEST_F(CLuaGroundReadTest, GrassCallsAnswerAlikeWithAndWithoutADrawer)
{
	// The three changes leave a different mark each: an explicit type 3, the default type 1 on a
	// clamped corner cell, and 0 where grass was removed. The last read looks at a cell that
	// nothing touched.
	const std::string script = "Tarnel.AddGrass(40, 40, 3) Tarnel.AddGrass(-100, 1e9) Tarnel.RemoveGrass(100, 100) "
	                           "return Tarnel.GetGrass(40, 40), Tarnel.GetGrass(0, 1e9), Tarnel.GetGrass(100, 100), "
	                           "Tarnel.GetGrass(200, 200)";
	EXPECT_EQ(Run(script), "255\t255\t255\t255") << "a map without grass data has none to change";

	// One grass cell spans 4 by 4 map squares. Type 7 differs from every value the script writes,
	// so an untouched cell can be recognised.
	const std::vector<uint8_t> grown(static_cast<std::size_t>((mapDims.mapx / 4) * (mapDims.mapy / 4)), 7);
	std::string answers[2];
	std::vector<float3> redrawn;
	for (const bool drawn : {false, true}) {
		SCOPED_TRACE(drawn ? "drawn" : "headless");
		// Laying the grass anew wipes the changes of the previous pass; otherwise the second pass
		// would start from the first one's result.
		grassMap.Init(grown.data(), mapDims.mapx / 4, mapDims.mapy / 4);
		std::optional<CGrassChangeListener> drawer;
		if (drawn)
			drawer.emplace();
		answers[drawn ? 1 : 0] = Run(script);
		// The listener is destroyed at the end of this pass, so its record has to be copied out
		// now.
		if (drawn)
			redrawn = drawer->changed;
	}
	EXPECT_EQ(answers[0], "3\t1\t0\t7") << "points off the map are clamped onto it";
	EXPECT_EQ(answers[1], answers[0]) << "a drawer changes no answer";
	// The off-map change is reported at the clamped position, x 0 and the largest z, and the
	// reports come in the order of the script's calls.
	const float3 far(0.0f, 0.0f, float3::maxzpos);
	EXPECT_EQ(redrawn, (std::vector<float3>{float3(40, 0, 40), far, float3(100, 0, 100)})) << "each change is redrawn";
}

TEST_F(CLuaGroundReadTest, RaysReportDistancesInOrderAndOnce)
{
	// Two posts across the ray's path, the far one first in creation order.
	CUnit* farPost = Spawn("post", 400.0f, 300.0f, 0);
	// A list left in creation order would start with farPost, so finding this one first shows that
	// hits are sorted by distance.
	CUnit* nearPost = Spawn("post", 200.0f, 300.0f, 0);
	ASSERT_TRUE(farPost != nullptr && nearPost != nullptr);
	// A hit is {distance, id, kind}; the script prints it as id:kind:distance with the distance
	// rounded down. The placeholder takes the x part of the direction.
	const std::string trace = "local h = Tarnel.TraceRayInDirection(100, 15, 300, %s, 0, 0, 1000, 'both') "
	                          "local s = {} for i, hit in ipairs(h) do s[i] = hit[2] .. ':' .. hit[3] .. ':' .. "
	                          "math.floor(hit[1]) end return table.concat(s, ' ')";
	const auto run = [&](const char* dx) {
		std::string code = trace;
		code.replace(code.find("%s"), 2, dx);
		return Run(code);
	};
	const std::string once = run("1");
	const std::string near = std::to_string(nearPost->id) + ":unit:";
	const std::string farText = std::to_string(farPost->id) + ":unit:";
	ASSERT_EQ(once.find(near), 0u) << once;
	// The leading space ties the match to the start of an entry, so that id 2 is not found inside
	// "12:unit:".
	ASSERT_NE(once.find(" " + farText), std::string::npos) << once;
	// stoi stops at the space before the next entry, so only the first distance is read.
	const int nearDist = std::stoi(once.substr(near.size()));
	const std::string twice = run("2");
	EXPECT_EQ(std::stoi(twice.substr(near.size())), 2 * nearDist) << "a direction of length 2 doubles the distances";

	// A ray of no length hits nothing, and a ray pointing up returns no value. The ground ray
	// reports 50 - 10 = 40 although its direction has length 2, unlike the unit hits above, whose
	// distances doubled.
	const std::pair<const char*, const char*> cases[] = {
	    {"return #Tarnel.TraceRayBetweenPositions(1, 15, 1, 1, 15, 1, 'unit')", "0"},
	    {"return Tarnel.TraceRayInDirection(1, 2, 3, 1, 0, 0, 10, 'units')",
	     "error: invalid type 'units', expected 'unit', 'feature', or 'both'"},
	    {"return #Tarnel.TraceRayInDirection(100, 15, 300, 1, 0, 0, 1000, 'feature')", "0"},
	    {"return Tarnel.TraceRayGroundInDirection(100, 50, 100, 0, 1, 0, 1000)", ""},
	    {"local d, x, y, z = Tarnel.TraceRayGroundInDirection(100, 50, 100, 0, -2, 0) return math.floor(d + 0.5), "
	     "math.floor(y + 0.5)",
	     "40\t10"},
	    {"local d = Tarnel.TraceRayGroundBetweenPositions(100, 50, 100, 100, 0, 100) return math.floor(d + 0.5)", "40"},
	};
	for (const auto& [code, expected] : cases)
		EXPECT_EQ(Run(code), expected) << code;
}

TEST_F(CLuaGroundReadTest, ARayThroughACrowdKeepsEveryHitWhileTheCollectorRuns)
{
	// a collector that never pauses marks the list of hits while its entries are still
	// being made; each entry must survive it, whatever step the list was marked in (an
	// entry lost to the collector shows as a table of another list, or freed memory)
	int posts = 0;
	// The posts stand from x 150 to 1086 along the ray. Spawn may refuse a spot, so the successes
	// are counted and the final check uses that count.
	for (int i = 0; i < 40; i++)
		posts += (Spawn("post", 150.0f + 24.0f * static_cast<float>(i), 300.0f, 0) != nullptr) ? 1 : 0;
	ASSERT_GE(posts, 20);
	// Each round first makes zero to six small tables, which shifts the point the collector has
	// reached when the hits are built. All lists are kept until the end, then checked for length,
	// for entries shared between lists and for rising distances; "not (hit[1] >= last)" catches
	// NaN as well.
	const std::string code =
	    "collectgarbage('restart') collectgarbage('setpause', 0) collectgarbage('setstepmul', 100) "
	    "local lists = {} "
	    "for r = 1, 200 do "
	    "  local shift = {} for i = 1, r % 7 do shift[i] = {i} end "
	    "  lists[r] = Tarnel.TraceRayInDirection(100, 15, 300, 1, 0, 0, 2000, 'unit') "
	    "end "
	    "collectgarbage('setpause', 200) collectgarbage('setstepmul', 200) "
	    "collectgarbage('collect') "
	    "local n, bad, seen = #lists[1], 0, {} "
	    "for _, h in ipairs(lists) do "
	    "  if #h ~= n then bad = bad + 1 end "
	    "  local last = 0 "
	    "  for _, hit in ipairs(h) do "
	    "    if seen[hit] or hit[3] ~= 'unit' or not (hit[1] >= last) then bad = bad + 1 end "
	    "    seen[hit], last = true, hit[1] "
	    "  end "
	    "end "
	    "return n, bad";
	EXPECT_EQ(Run(code), std::to_string(posts) + "\t0");
}

TEST_F(CLuaGroundReadTest, BuildTestsSnapAndSearch)
{
	CFeature* rock = Place("rock", 300.0f, 300.0f);
	ASSERT_NE(rock, nullptr);
	// The rock at 300 does not lower the answer from 2, but its id comes as a second result.
	// Pos2BuildPos moves x and z to multiples of 8. ClosestBuildPos reports failure as -1, 0, 0,
	// both for definition 0 and for team 99, so x >= 0 is enough to show success.
	const std::pair<const char*, std::string> cases[] = {
	    {"return Tarnel.TestBuildOrder(0, 1, 2, 3, 0)", "0"},
	    {"return Tarnel.TestBuildOrder(D.post, 100, 10, 100, nil)", "error: TestBuildOrder(): bad facing parameter"},
	    {"return Tarnel.TestBuildOrder(D.post, 100, 10, 100, 'North')", "2"},
	    {"return Tarnel.TestBuildOrder(D.post, 300, 10, 300, 0)", "2\t" + std::to_string(rock->id)},
	    {"return Tarnel.Pos2BuildPos(0, 1, 2, 3)", ""},
	    {"local x, y, z = Tarnel.Pos2BuildPos(D.post, 101, 10, 97) return x % 8, z % 8", "0\t0"},
	    {"return Tarnel.ClosestBuildPos(0, 0, 100, 10, 100, 100, 0, 0)", "-1\t0\t0"},
	    {"return Tarnel.ClosestBuildPos(99, D.post, 100, 10, 100, 100, 0, 0)", "-1\t0\t0"},
	    {"local x = Tarnel.ClosestBuildPos(0, D.post, 100, 10, 100, 100, 0, 0) return x >= 0", "true"},
	};
	for (const auto& [code, expected] : cases)
		EXPECT_EQ(Run(code), expected) << code;
}
