/*
 * Pins how a move definition reads its Lua table: which class a name yields, how values are
 * clamped or defaulted, and what the derived fields come to. The tests feed small table literals
 * through MoveDefFrom, often in a loop over a case list whose failure text is the literal itself.
 * No map or world is loaded and the tests share no state, so cases can be added or reordered
 * freely. Numbers are compared exactly except where rounding may differ.
 */
#include "Sim/MoveTypes/MoveDefHandler.h"

#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"
#include "System/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {
/// The move definition built from the Lua table constructor `entry`.
MoveDef MoveDefFrom(const std::string& entry)
{
	// The entry becomes the value returned by a one-line chunk, so the parser's root table is the
	// move definition itself, not a list of definitions.
	LuaParser parser("return " + entry, "", 0);
	// ASSERT_TRUE cannot be used in a function that returns a value, so a Lua error is only
	// recorded here and the construction below still runs.
	EXPECT_TRUE(parser.Execute()) << parser.GetErrorLog();
	return MoveDef(parser.GetRoot());
}

/// 1 - cos(1.5 * degrees) as the engine stores a slope limit.
float StoredSlope(float degrees)
{
	// The angle is widened by half before the cosine: 20 degrees becomes 30 and is stored as about
	// 0.134, while 60 becomes 90 and is stored as 1.
	return 1.0f - std::cos(degrees * 1.5f * 3.14159265358979f / 180.0f);
}
} // namespace

TEST(MoveDefTest, SpeedModClassFromNameOrKey)
{
	struct Case {
		std::string entry;
		int want;
	};
	// Ship or boat in the name beats hover, and hover beats tank; a name with none of them is a
	// KBot. An explicit speedModClass overrides the name and is clamped to 0 to 3, so 7 gives Ship
	// and -5 gives Tank. Only -1 counts as not given and leaves the choice to the name.
	const Case cases[] = {
	    {"{name = 'hovercraft'}", MoveDef::Hover},
	    {"{name = 'boathover'}", MoveDef::Ship},
	    {"{name = 'shiptank'}", MoveDef::Ship},
	    {"{name = 'heavytank'}", MoveDef::Tank},
	    {"{name = 'bot'}", MoveDef::KBot},
	    {"{name = 'hovertank'}", MoveDef::Hover},
	    {"{name = 'BigShip'}", MoveDef::Ship},
	    {"{name = 'tnk'}", MoveDef::KBot},
	    {"{name = 'walker'}", MoveDef::KBot},
	    {"{}", MoveDef::KBot},
	    {"{name = 'hovercraft', speedModClass = 7}", MoveDef::Ship},
	    {"{name = 'hovercraft', speedModClass = 3}", MoveDef::Ship},
	    {"{name = 'hovercraft', speedModClass = 0}", MoveDef::Tank},
	    {"{name = 'hovercraft', speedModClass = -5}", MoveDef::Tank},
	    {"{name = 'hovercraft', speedModClass = -1}", MoveDef::Hover},
	};
	for (const Case& c : cases) {
		const MoveDef md = MoveDefFrom(c.entry);
		EXPECT_EQ(md.speedModClass, c.want) << c.entry;
		// followGround is derived from the class, so it must be true for Tank and KBot and false
		// for Hover and Ship.
		EXPECT_EQ(md.followGround, c.want == MoveDef::Tank || c.want == MoveDef::KBot) << c.entry;
	}
	EXPECT_EQ(MoveDefFrom("{name = 'BigShip'}").name, "bigship");
}

TEST(MoveDefTest, SlopeLimitsAndTheirPenalty)
{
	struct Case {
		std::string entry;
		float wantMaxSlope;
	};
	// Degrees are clamped to 0 to 60 before conversion, so 90 stores the same 1 as 60, and -10
	// stores 0. Without the key a tank gets 60 degrees and a hover 15. Ships store 1 even when the
	// table asks for 10.
	const Case cases[] = {
	    {"{name = 'tank', maxSlope = 90}", 1.0f},
	    {"{name = 'tank', maxSlope = 60}", 1.0f},
	    {"{name = 'tank', maxSlope = -10}", 0.0f},
	    {"{name = 'tank', maxSlope = 20}", StoredSlope(20.0f)},
	    {"{name = 'tank'}", 1.0f},
	    {"{name = 'hover'}", StoredSlope(15.0f)},
	    {"{name = 'hover', maxSlope = 30}", StoredSlope(30.0f)},
	    {"{name = 'ship', maxSlope = 10}", 1.0f},
	    {"{name = 'boat'}", 1.0f},
	};
	for (const Case& c : cases) {
		const MoveDef md = MoveDefFrom(c.entry);
		EXPECT_NEAR(md.maxSlope, c.wantMaxSlope, 1e-6f) << c.entry;
		// The 0.001 keeps the divisor above zero: the -10 case has maxSlope 0 and so a slopeMod of
		// about 4000.
		EXPECT_FLOAT_EQ(md.slopeMod, 4.0f / (md.maxSlope + 0.001f)) << c.entry;
	}
	EXPECT_FLOAT_EQ(MoveDefFrom("{name = 'ship'}").slopeMod, 4.0f / 1.001f);
	EXPECT_EQ(MoveDefFrom("{name = 'tank', slopeMod = 7}").slopeMod, 7.0f);
}

TEST(MoveDefTest, FootprintsHeightsAndWaterlines)
{
	struct Case {
		std::string entry;
		int xsize, zsize;
		float height, waterline;
	};
	// This is 2 to the power 31, which a float holds exactly. Ground classes get it even when the
	// table names a waterline, as the case with 50 shows.
	const float groundWaterline = 2147483648.0f;
	// A footprint of n becomes 2n - 1 squares, with n raised to at least 1, and footprintZ
	// defaults to footprintX. The default height is 8 per square of xsize for bots and 4 for the
	// others: footprintX 3 gives a bot 5 squares and height 40. A negative waterline loses its
	// sign.
	const Case cases[] = {
	    {"{name = 'bot', footprintX = 3}", 5, 5, 40.0f, groundWaterline},
	    {"{name = 'bot', footprintX = 0, footprintZ = -4}", 1, 1, 8.0f, groundWaterline},
	    {"{name = 'bot', footprintX = 2}", 3, 3, 24.0f, groundWaterline},
	    {"{name = 'tank', footprintX = 2}", 3, 3, 12.0f, groundWaterline},
	    {"{name = 'tank', footprintX = 2, footprintZ = 4}", 3, 7, 12.0f, groundWaterline},
	    {"{name = 'tank', height = -3}", 1, 1, 1.0f, groundWaterline},
	    {"{name = 'bot', waterline = 50}", 1, 1, 8.0f, groundWaterline},
	    {"{name = 'hover', waterline = -12}", 1, 1, 4.0f, 12.0f},
	    {"{name = 'hover', footprintX = 2}", 3, 3, 12.0f, 0.0f},
	    {"{name = 'ship', footprintX = 2}", 3, 3, 12.0f, 1.0f},
	    {"{name = 'ship', footprintX = 2, subMarine = true}", 3, 3, 12.0f, 24.0f},
	    {"{name = 'ship', waterline = -2147483648}", 1, 1, 4.0f, 2147483648.0f},
	    {"{name = 'tank', footprintX = 8192}", 16383, 16383, 65532.0f, groundWaterline},
	};
	for (const Case& c : cases) {
		const MoveDef md = MoveDefFrom(c.entry);
		EXPECT_EQ(md.xsize, c.xsize) << c.entry;
		EXPECT_EQ(md.zsize, c.zsize) << c.entry;
		// Integer halves: a side of 5 gives 2, the squares on either side of the centre one.
		EXPECT_EQ(md.xsizeh, c.xsize / 2) << c.entry;
		EXPECT_EQ(md.zsizeh, c.zsize / 2) << c.entry;
		EXPECT_EQ(md.height, c.height) << c.entry;
		EXPECT_EQ(md.waterline, c.waterline) << c.entry;
	}
	// Only the hover can switch this off here; for the tank the same key is ignored.
	EXPECT_FALSE(MoveDefFrom("{name = 'hover', overrideUnitWaterline = false}").overrideUnitWaterline);
	EXPECT_TRUE(MoveDefFrom("{name = 'tank', overrideUnitWaterline = false}").overrideUnitWaterline);
}

TEST(MoveDefTest, FootprintsBeyondTheLargestMapAreRefused)
{
	// 2 * footprint - 1 of these would wrap in 32 bits or exceed any map side
	for (const char* entry : {"{name = 'tank', footprintX = 8193}", "{name = 'tank', footprintZ = 1073741824}",
	                          "{name = 'tank', footprintX = 1000000000}"}) {
		try {
			MoveDefFrom(entry);
			// Reached only if construction returned, because a refused footprint leaves through
			// the exception.
			ADD_FAILURE() << entry << " was accepted";
		} catch (const content_error& e) {
			// The message has to name the offending definition and the limit, so that a game's
			// author can find the bad entry.
			EXPECT_NE(std::string(e.what()).find("MoveDef \"tank\""), std::string::npos) << e.what();
			EXPECT_NE(std::string(e.what()).find("16384"), std::string::npos) << e.what();
		}
	}
}

TEST(MoveDefTest, DepthsAndDepthSpeedCurve)
{
	const MoveDef tank =
	    MoveDefFrom("{name = 'tank', maxWaterDepth = 22, depthModParams = {minHeight = 40, maxHeight = 10}}");
	EXPECT_EQ(tank.depth, 22.0f);
	EXPECT_EQ(tank.depthModParams[MoveDef::DEPTHMOD_MAX_HEIGHT], 40.0f) << "raised to the minimum";
	// Heights are negative below the surface. A depth of 20 is still short of minHeight 40, so no
	// slowdown applies yet.
	EXPECT_EQ(tank.GetDepthMod(-20.0f), 1.0f);
	EXPECT_EQ(tank.GetDepthMod(-40.0f), 1.0f / 5.0f) << "at the window: 0.1 * 40 + 1";
	EXPECT_EQ(tank.GetDepthMod(-40.5f), 0.0f);

	const MoveDef curve = MoveDefFrom("{name = 'bot', depthMod = 0.5, depthModParams = {quadraticCoeff = 0.25, "
	                                  "constantCoeff = 2, maxScale = 3}}");
	EXPECT_EQ(curve.depthModParams[MoveDef::DEPTHMOD_LIN_COEFF], 0.5f) << "depthMod is linearCoeff's default";
	EXPECT_EQ(curve.GetDepthMod(1.0f), 1.0f);
	EXPECT_EQ(curve.GetDepthMod(0.0f), 1.0f / 2.0f) << "at the surface: the constant";
	// The divisor is quadratic plus linear plus constant: 0.25 * 1 + 0.5 * 1 + 2 = 2.75. At depth
	// 4 the sum would be 4 + 2 + 2 = 8, which maxScale cuts to 3.
	EXPECT_EQ(curve.GetDepthMod(-1.0f), 1.0f / 2.75f);
	EXPECT_EQ(curve.GetDepthMod(-4.0f), 1.0f / 3.0f) << "capped by maxScale";
	EXPECT_EQ(MoveDefFrom("{name = 'bot', depthModParams = {linearCoeff = -3, constantCoeff = -1}}").GetDepthMod(-5),
	          1.0f / 0.01f)
	    << "coefficients are never negative and the divisor at least 0.01";

	// ground classes may wade deeper than they are tall
	EXPECT_TRUE(MoveDefFrom("{name = 'tank', maxWaterDepth = 22, height = 20}").isSubmersible);
	// Same depth of 22 but a height of 30, so the tank's top stays above the water.
	EXPECT_FALSE(MoveDefFrom("{name = 'tank', maxWaterDepth = 22, height = 30}").isSubmersible);
	EXPECT_FALSE(MoveDefFrom("{name = 'hover', maxWaterDepth = 22, height = 20}").isSubmersible);
	EXPECT_TRUE(MoveDefFrom("{name = 'ship', subMarine = true}").isSubmersible);

	const MoveDef ship = MoveDefFrom("{name = 'ship', minWaterDepth = 5, maxWaterDepth = 50}");
	EXPECT_EQ(ship.depth, 5.0f) << "ships keep the minimum depth";
	EXPECT_EQ(ship.depthModParams[MoveDef::DEPTHMOD_LIN_COEFF], 0.1f) << "no depth curve for ships";
	EXPECT_EQ(MoveDefFrom("{name = 'hover', minWaterDepth = 5, maxWaterDepth = 50}").depth, 50.0f);
}

TEST(MoveDefTest, TerrainClasses)
{
	struct Case {
		std::string entry;
		int want;
	};
	// A positive minimum depth gives 1 even when the maximum is 0, as the second tank shows. A
	// maximum of 0 alone gives 0, and the hover stays at 0 although it allows a depth of 10.
	const Case cases[] = {
	    {"{name = 'tank'}", 2},
	    {"{name = 'tank', maxWaterDepth = 0, minWaterDepth = 1}", 1},
	    {"{name = 'tank', maxWaterDepth = 0}", 0},
	    {"{name = 'hover', maxWaterDepth = 10}", 0},
	    {"{name = 'ship', minWaterDepth = 3}", 1},
	    {"{name = 'ship'}", 2},
	    {"{name = 'ship', minWaterDepth = 0}", 2},
	};
	for (const Case& c : cases)
		EXPECT_EQ(MoveDefFrom(c.entry).terrainClass, c.want) << c.entry;
}

TEST(MoveDefTest, TableDefaultsDifferFromConstructedDefaults)
{
	const MoveDef constructed;
	EXPECT_TRUE(constructed.heatMapping);
	EXPECT_EQ(constructed.heatMod, 0.05f);
	EXPECT_EQ(constructed.heatProduced, 30);
	EXPECT_EQ(constructed.speedModMults[0], 0.35f);
	EXPECT_EQ(constructed.depthModParams[MoveDef::DEPTHMOD_MAX_SCALE], std::numeric_limits<float>::max());

	const MoveDef read = MoveDefFrom("{name = 'tank', speedModMults = {mobileBusyMult = 0, mobileMoveMult = 3}}");
	EXPECT_FALSE(read.heatMapping);
	EXPECT_FLOAT_EQ(read.heatMod, 0.25f / 60.0f);
	EXPECT_EQ(read.heatProduced, 60);
	EXPECT_EQ(read.crushStrength, 10.0f);
	EXPECT_EQ(read.speedModMults[0], 1.0f);
	// The given 0 is raised to 0.01, while the 3 below is kept; an omitted multiplier reads as 1,
	// not the constructed 0.35.
	EXPECT_EQ(read.speedModMults[1], 0.01f);
	EXPECT_EQ(read.speedModMults[2], 3.0f);
	EXPECT_EQ(read.speedModMults[3], 0.0f);
}

TEST(MoveDefTest, FootprintRadii)
{
	const MoveDef md = MoveDefFrom("{name = 'tank', footprintX = 2, footprintZ = 3}");
	// Footprints 2 and 3 become 3 by 5 squares, so this is half the diagonal at 8 units a square,
	// about 23.3.
	EXPECT_FLOAT_EQ(md.CalcFootPrintMinExteriorRadius(), 0.5f * std::sqrt(9.0f + 25.0f) * 8.0f);
	EXPECT_FLOAT_EQ(md.CalcFootPrintMaxInteriorRadius(2.0f), 2.5f * 8.0f * 2.0f);
	// The difference of the sides over their sum, (5 - 3) / (5 + 3) = 0.25; a square footprint
	// gives 0.
	EXPECT_FLOAT_EQ(md.CalcFootPrintAxisStretchFactor(), 2.0f / 8.0f);
	EXPECT_EQ(MoveDefFrom("{name = 'tank', footprintX = 4}").CalcFootPrintAxisStretchFactor(), 0.0f);
}
