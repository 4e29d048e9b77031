/*
 * Checks how fast each move class may cross a square, from terrain type, depth, slope and
 * direction, and at what height it travels. The map tests load one synthetic terrain and compare
 * GetPosSpeedMod with values derived from its heights and slopes, while the formula test calls the
 * class functions directly without a map. CSquareSpeeds is held to the same answers square by
 * square. The water settings are static and shared by all of them, so the fixture sets known
 * values before each of its tests and puts the old ones back afterwards.
 */
#include "Sim/MoveTypes/MoveMath/MoveMath.h"
#include "Sim/MoveTypes/MoveMath/SquareSpeeds.h"

#include "LuaHosting/LuaParser.h"
#include "Map/Ground.h"
#include "Map/MapTestUtil.h"
#include "Map/ReadMap.h"
#include "Sim/MoveTypes/MoveDefHandler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {
MoveDef MoveMathDef(const std::string& entry)
{
	// The literal is returned from a one-line chunk, so the root table is the definition itself.
	LuaParser parser("return " + entry, "", 0);
	EXPECT_TRUE(parser.Execute()) << parser.GetErrorLog();
	return MoveDef(parser.GetRoot());
}

/// Keeps the move math's water values of a test from leaking into the next.
class MoveMathTest : public CLoadedMapTest {
protected:
	void SetUp() override
	{
		savedCost = CMoveMath::waterDamageCost;
		savedNoHover = CMoveMath::noHoverWaterMove;
		// A cost of 1 leaves speeds in water unscaled, so a test that says nothing about water
		// damage sees only depth and slope.
		CMoveMath::waterDamageCost = 1.0f;
		CMoveMath::noHoverWaterMove = false;
	}
	void TearDown() override
	{
		CMoveMath::waterDamageCost = savedCost;
		CMoveMath::noHoverWaterMove = savedNoHover;
	}

	/// 128 x 128 squares between heights -100 and 100: deep water for x < 32, a flat
	/// shallow shelf for 32 <= x < 64, land from x = 64 on, with a ramp rising
	/// along z in 96 <= x < 128; terrain type 3 on the half of the map with z >= 64.
	void LoadTerrain()
	{
		// Raw heights are stretched over -100 to 100, so 0 is -100, 30000 is about -8 and 40000
		// about 22. The lambda is asked for corners, not squares, so the squares next to a change
		// of level are steep; the tests sample x 10, 40, 80 and 110, away from those seams. The
		// ramp's highest value, 40000 + 128 * 150 = 59200, still fits in 16 bits.
		SQMFSpec spec = MakeMapSpec(
		    128, 128,
		    [](int x, int z) {
			    if (x <= 32)
				    return uint16_t(0);
			    if (x <= 64)
				    return uint16_t(30000);
			    if (x < 96)
				    return uint16_t(40000);
			    return uint16_t(40000 + z * 150);
		    },
		    -100.0f, 100.0f);
		// One type entry covers 2 x 2 squares, so the 128 squares of a side need 64 entries, and
		// entry row 32 is square row 64.
		spec.typeMap.assign(64 * 64, 0);
		for (int z = 32; z < 64; z++)
			for (int x = 0; x < 64; x++)
				spec.typeMap[z * 64 + x] = 3;
		LoadMap(spec, "return {terrainTypes = {[3] = {moveSpeeds = {tank = 0.5, kbot = 0.25, hover = 0.75, "
		              "ship = 2}}}}");
	}

	static float Height(int x, int z) { return readMap->GetMaxHeightMapSynced()[x + z * mapDims.mapx]; }
	// The slope map has half the resolution of the height map, hence the halved coordinates and
	// the hmapx row length.
	static float Slope(int x, int z) { return readMap->GetSlopeMapSynced()[x / 2 + (z / 2) * mapDims.hmapx]; }

	float savedCost = 0.0f;
	bool savedNoHover = false;
};
} // namespace

TEST_F(MoveMathTest, NothingMovesOffTheMap)
{
	LoadTerrain();
	const MoveDef defs[] = {MoveMathDef("{name = 'tank'}"), MoveMathDef("{name = 'bot'}"),
	                        MoveMathDef("{name = 'hover'}"), MoveMathDef("{name = 'ship'}")};
	const unsigned minusOne = static_cast<unsigned>(-1);
	// Coordinates are unsigned, so -1 arrives as a huge number. Each axis needs its own bounds
	// test: a flat index for (128, 10) would be 128 + 10 * 128 = 1408, which is the valid square
	// (0, 11).
	const unsigned cases[][2] = {{minusOne, 10}, {10, minusOne}, {128, 10}, {10, 128}, {128, 128}, {1u << 31, 0}};
	for (const MoveDef& md : defs) {
		for (const auto& c : cases) {
			EXPECT_EQ(CMoveMath::GetPosSpeedMod(md, c[0], c[1]), 0.0f) << md.name << ' ' << c[0] << ',' << c[1];
			EXPECT_EQ(CMoveMath::GetPosSpeedMod(md, c[0], c[1], float3(1, 0, 0)), 0.0f) << md.name;
		}
	}
	// the last column and row are inside
	EXPECT_GT(CMoveMath::GetPosSpeedMod(defs[0], 127, 127), 0.0f);
	EXPECT_GT(CMoveMath::GetPosSpeedMod(defs[3], 0, 127), 0.0f);
}

TEST_F(MoveMathTest, TerrainTypeSpeedsScaleEachClass)
{
	LoadTerrain();
	// These guard the terrain itself, so that a wrong map fails here and not in a confusing speed
	// comparison.
	ASSERT_GT(Height(80, 10), 0.0f);
	ASSERT_LT(Height(10, 10), -90.0f);
	ASSERT_LT(Slope(80, 10), 1e-5f) << "flat ground is nearly slope 0";

	// Rows 10 (type 0, all speeds 1) and 70 (type 3) have the same ground.
	struct Case {
		const char* entry;
		unsigned x;
		float typeSpeed;
		float wantPlain;
		float tolerance;
	};
	// Rows over land have a tolerance because the flat ground's slope is not exactly 0; hovers
	// over water and ships ignore slope and must match exactly. A ship without a minimum depth
	// even moves on land, while one that needs a depth of 1 gets 0 there, whatever the terrain
	// type.
	const Case cases[] = {
	    {"{name = 'tank'}", 80, 0.5f, 1.0f, 1e-3f},
	    {"{name = 'bot'}", 80, 0.25f, 1.0f, 1e-3f},
	    {"{name = 'hover'}", 80, 0.75f, 1.0f, 1e-3f},
	    {"{name = 'hover'}", 10, 0.75f, 1.0f, 0.0f},
	    {"{name = 'ship'}", 10, 2.0f, 1.0f, 0.0f},
	    {"{name = 'ship'}", 80, 2.0f, 1.0f, 0.0f},
	    {"{name = 'ship', minWaterDepth = 1}", 80, 2.0f, 0.0f, 0.0f},
	};
	for (const Case& c : cases) {
		const MoveDef md = MoveMathDef(c.entry);
		const float plain = CMoveMath::GetPosSpeedMod(md, c.x, 10);
		EXPECT_NEAR(plain, c.wantPlain, c.tolerance) << c.entry << " at x " << c.x;
		// For the tank the same ground in row 70 gives half the speed of row 10, and a speed of 0
		// stays 0.
		EXPECT_EQ(CMoveMath::GetPosSpeedMod(md, c.x, 70), plain * c.typeSpeed) << c.entry << " at x " << c.x;
	}

	// a world built without map information (the fuzz programs' world) reads every type as plain
	CMapInfo* const loaded = mapInfo;
	// Without map information row 70 loses its type speeds and must equal row 10. The pointer is
	// put back after the loop, since the loaded map's other users expect it.
	mapInfo = nullptr;
	for (const Case& c : cases) {
		const MoveDef md = MoveMathDef(c.entry);
		EXPECT_EQ(CMoveMath::GetPosSpeedMod(md, c.x, 70), CMoveMath::GetPosSpeedMod(md, c.x, 10)) << c.entry;
		EXPECT_EQ(CMoveMath::GetPosSpeedMod(md, c.x, 70, float3(1, 0, 0)),
		          CMoveMath::GetPosSpeedMod(md, c.x, 10, float3(1, 0, 0)))
		    << c.entry;
	}
	mapInfo = loaded;
}

TEST_F(MoveMathTest, ASquareSpeedReaderReadsWhatTheSpeedQueryReads)
{
	// Every square of deep water, shelf, land and ramp on both terrain types, and squares
	// off the map, for each class and its limits, with and without map information.
	LoadTerrain();
	struct Case {
		const char* entry;
		float waterDamageCost;
		bool noHoverWaterMove;
	};
	// The limits are chosen to fall between the terrain's levels. With the shelf about 8 deep and
	// the deep part 100, a maximum of 40 or 90 allows the first and stops the second, while a
	// ship's minimum of 50 does the opposite. The name 'wader' matches no class word and is read
	// as a KBot, here with a curved depth penalty.
	const Case cases[] = {
	    {"{name = 'tank'}", 1.0f, false},
	    {"{name = 'tank', maxSlope = 20, maxWaterDepth = 40}", 0.5f, false},
	    {"{name = 'wader', depthModParams = {minHeight = 5, maxHeight = 80, quadraticCoeff = 0.01}}", 0.7f, false},
	    {"{name = 'bot', maxWaterDepth = 90}", 1.0f, false},
	    {"{name = 'hover'}", 1.0f, false},
	    {"{name = 'hover'}", 1.0f, true},
	    {"{name = 'ship'}", 1.0f, false},
	    {"{name = 'ship', minWaterDepth = 50}", 1.0f, false},
	};
	const unsigned minusOne = static_cast<unsigned>(-1);
	CMapInfo* const loaded = mapInfo;
	// Every case runs twice, with the terrain speeds and without them, as both paths have to
	// agree.
	for (CMapInfo* info : {loaded, static_cast<CMapInfo*>(nullptr)}) {
		mapInfo = info;
		for (const Case& c : cases) {
			CMoveMath::waterDamageCost = c.waterDamageCost;
			CMoveMath::noHoverWaterMove = c.noHoverWaterMove;
			const MoveDef md = MoveMathDef(c.entry);
			// Built after the water settings and the map pointer are set, so the comparison holds
			// whether the reader takes them at construction or on each call.
			const CSquareSpeeds speeds(md);
			// Runs to 128 inclusive, one past the last square, to cover the first row and column
			// off the map.
			for (unsigned z = 0; z <= 128; ++z) {
				for (unsigned x = 0; x <= 128; ++x) {
					ASSERT_EQ(speeds(x, z), CMoveMath::GetPosSpeedMod(md, x, z))
					    << c.entry << (info == nullptr ? " without map information" : "") << " at (" << x
					    << ", " << z << ")";
				}
			}
			// The loops start at 0 and so cannot reach a wrapped -1, which is checked here on each
			// axis.
			EXPECT_EQ(speeds(10, minusOne), 0.0f) << c.entry;
			EXPECT_EQ(speeds(minusOne, 10), 0.0f) << c.entry;
		}
	}
	mapInfo = loaded;
}

TEST_F(MoveMathTest, DepthLimitsAreInclusive)
{
	LoadTerrain();
	const float shelf = Height(40, 10);
	ASSERT_LT(shelf, 0.0f);
	// Heights are negative under water, while the limits are positive depths.
	const float depth = -shelf;

	MoveDef tank = MoveMathDef("{name = 'tank'}");
	const float unlimited = CMoveMath::GetPosSpeedMod(tank, 40, 10);
	ASSERT_GT(unlimited, 0.0f);
	// Set on the field directly, because the limit must equal the map's own float bit for bit.
	tank.depth = depth;
	EXPECT_EQ(CMoveMath::GetPosSpeedMod(tank, 40, 10), unlimited) << "exactly as deep as allowed";
	// One float step below the real depth, the smallest change that can tell an inclusive limit
	// from an exclusive one.
	tank.depth = std::nextafter(depth, 0.0f);
	EXPECT_EQ(CMoveMath::GetPosSpeedMod(tank, 40, 10), 0.0f) << "a hair too deep";

	MoveDef ship = MoveMathDef("{name = 'ship'}");
	ship.depth = depth;
	EXPECT_EQ(CMoveMath::GetPosSpeedMod(ship, 40, 10), 1.0f) << "exactly the minimum depth";
	// For a ship the limit is a minimum, so here the step goes upward.
	ship.depth = std::nextafter(depth, 1000.0f);
	EXPECT_EQ(CMoveMath::GetPosSpeedMod(ship, 40, 10), 0.0f) << "a hair too shallow";

	// under water the ground classes also pay the water damage
	const float land = CMoveMath::GetPosSpeedMod(tank, 80, 10);
	tank.depth = depth;
	CMoveMath::waterDamageCost = 0.5f;
	EXPECT_EQ(CMoveMath::GetPosSpeedMod(tank, 40, 10), unlimited * 0.5f);
	EXPECT_EQ(CMoveMath::GetPosSpeedMod(tank, 80, 10), land) << "not on land";
	CMoveMath::waterDamageCost = 0.0f;
	EXPECT_EQ(CMoveMath::GetPosSpeedMod(tank, 40, 10), 0.0f);
}

TEST_F(MoveMathTest, HoversCrossWaterAtFullSpeedUnlessTheMapForbidsIt)
{
	LoadTerrain();
	// A slope limit of 0 would stop this hover on the least incline, so full speed in deep water
	// shows that slope is not looked at there.
	const MoveDef hover = MoveMathDef("{name = 'hover', maxSlope = 0}");
	EXPECT_EQ(CMoveMath::GetPosSpeedMod(hover, 10, 10), 1.0f);
	EXPECT_EQ(CMoveMath::GetPosSpeedMod(hover, 10, 10, float3(0, 0, 1)), 1.0f);
	CMoveMath::noHoverWaterMove = true;
	EXPECT_EQ(CMoveMath::GetPosSpeedMod(hover, 10, 10), 0.0f);
	// Uses a hover with the default slope limit, as the land is only nearly flat.
	EXPECT_GT(CMoveMath::GetPosSpeedMod(MoveMathDef("{name = 'hover'}"), 80, 10), 0.99f) << "land is unaffected";
}

TEST_F(MoveMathTest, SlopesSlowAndStopGroundClasses)
{
	LoadTerrain();
	const float slope = Slope(110, 20);
	ASSERT_GT(slope, 0.0f);

	MoveDef bot = MoveMathDef("{name = 'bot'}");
	// The square is above water, so slope is the only penalty, and the expected value follows from
	// the definition's own slopeMod.
	EXPECT_FLOAT_EQ(CMoveMath::GetPosSpeedMod(bot, 110, 20), 1.0f / (1.0f + slope * bot.slopeMod));
	// The limit is inclusive: one float step below the slope stops the bot, while a limit equal to
	// the slope lets it through.
	bot.maxSlope = std::nextafter(slope, 0.0f);
	EXPECT_EQ(CMoveMath::GetPosSpeedMod(bot, 110, 20), 0.0f);
	bot.maxSlope = slope;
	EXPECT_GT(CMoveMath::GetPosSpeedMod(bot, 110, 20), 0.0f);

	// The ramp rises toward +z: moving that way pays more than the plain penalty,
	// moving down it pays none, and the slope limit ignores the direction.
	bot = MoveMathDef("{name = 'bot'}");
	const float up = CMoveMath::GetPosSpeedMod(bot, 110, 20, float3(0, 0, 1));
	const float down = CMoveMath::GetPosSpeedMod(bot, 110, 20, float3(0, 0, -1));
	const float3 n = readMap->GetCenterNormals2DSynced()[110 + 20 * mapDims.mapx];
	EXPECT_LT(n.z, 0.0f);
	// The normal leans away from the rise, so its z is negative on a ramp that climbs toward +z.
	// Moving along +z, -n.z is positive and scales the slope; moving along -z the product would be
	// negative, and it is held at 0, giving exactly 1.
	EXPECT_FLOAT_EQ(up, 1.0f / (1.0f + slope * -n.z * bot.slopeMod));
	EXPECT_EQ(down, 1.0f);
	bot.maxSlope = std::nextafter(slope, 0.0f);
	// The direction is downhill and would cost nothing, yet the limit still stops the bot.
	EXPECT_EQ(CMoveMath::GetPosSpeedMod(bot, 110, 20, float3(0, 0, -1)), 0.0f);
}

// No map is loaded: height and slope are passed in as plain numbers, which allows limits a real
// terrain would rarely hit.
TEST(MoveMathFormulaTest, ClassFormulasAtTheirLimits)
{
	const float inf = std::numeric_limits<float>::infinity();
	MoveDef ground = MoveMathDef("{name = 'bot', maxSlope = 30, maxWaterDepth = 10}");
	MoveDef ship = MoveMathDef("{name = 'ship', minWaterDepth = 5}");
	MoveDef hover = MoveMathDef("{name = 'hover', maxSlope = 30}");

	struct Case {
		const char* what;
		float got, want;
	};
	// A limit of 30 degrees is stored as 1 - cos(45 degrees), about 0.293, so slopeMod is 4 /
	// 0.294 or about 13.6, and at the limit the speed is about 0.2. A direction factor of 2
	// doubles the slope of 0.1 to 0.2, and a negative one counts as 0. In water too shallow for
	// it, a ship may move with a negative factor but not with a positive one, and at height 0 it
	// may not move at all.
	const Case cases[] = {
	    {"ground flat land", CMoveMath::GroundSpeedMod(ground, 5, 0), 1.0f},
	    {"ground too steep", CMoveMath::GroundSpeedMod(ground, 5, ground.maxSlope * 1.01f), 0.0f},
	    {"ground at the slope limit", CMoveMath::GroundSpeedMod(ground, 5, ground.maxSlope),
	     1.0f / (1.0f + ground.maxSlope * ground.slopeMod)},
	    {"ground too deep", CMoveMath::GroundSpeedMod(ground, -10.5f, 0), 0.0f},
	    {"ground downhill", CMoveMath::GroundSpeedMod(ground, 5, 0.1f, -1.0f), 1.0f},
	    {"ground uphill", CMoveMath::GroundSpeedMod(ground, 5, 0.1f, 2.0f), 1.0f / (1.0f + 0.2f * ground.slopeMod)},
	    {"hover steep water", CMoveMath::HoverSpeedMod(hover, -1, 10), 1.0f},
	    {"hover too steep", CMoveMath::HoverSpeedMod(hover, 1, hover.maxSlope * 1.01f), 0.0f},
	    {"hover downhill", CMoveMath::HoverSpeedMod(hover, 1, 0.1f, -3.0f), 1.0f},
	    {"ship 4 deep", CMoveMath::ShipSpeedMod(ship, -4, 0), 0.0f},
	    {"ship 5 deep", CMoveMath::ShipSpeedMod(ship, -5, 0), 1.0f},
	    {"ship ignores slope", CMoveMath::ShipSpeedMod(ship, -50, inf), 1.0f},
	    {"ship on land, directed", CMoveMath::ShipSpeedMod(ship, 0, 0, -1.0f), 0.0f},
	    {"ship shallow, directed away", CMoveMath::ShipSpeedMod(ship, -1, 0, -1.0f), 1.0f},
	    {"ship shallow, directed toward", CMoveMath::ShipSpeedMod(ship, -1, 0, 1.0f), 0.0f},
	};
	for (const Case& c : cases)
		EXPECT_FLOAT_EQ(c.got, c.want) << c.what;
}

TEST_F(MoveMathTest, TravelHeights)
{
	LoadTerrain();
	const MoveDef tank = MoveMathDef("{name = 'tank'}");
	const MoveDef hover = MoveMathDef("{name = 'hover'}");
	const MoveDef ship = MoveMathDef("{name = 'ship'}");

	// Square 10 is world position 80, at 8 units a square. The travel height is the ground there
	// plus 10, about -90 on the sea floor.
	EXPECT_EQ(CMoveMath::yLevel(tank, 10, 10), CGround::GetHeightReal(80, 80) + 10.0f);
	EXPECT_LT(CMoveMath::yLevel(tank, 10, 10), 0.0f) << "tanks drive on the sea floor";
	EXPECT_EQ(CMoveMath::yLevel(hover, 10, 10), 10.0f) << "hovers float on the surface";
	// Over land the hover follows the ground, and the y of 0 in the position passed in plays no
	// part.
	EXPECT_EQ(CMoveMath::yLevel(hover, float3(700, 0, 90)), CGround::GetHeightReal(700, 90) + 10.0f);
	// Ships stay at the surface level 0, even for a land square such as this one.
	EXPECT_EQ(CMoveMath::yLevel(ship, 80, 10), 0.0f);
}
