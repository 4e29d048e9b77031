// Reshaping terrain from Lua: rectangles clamped onto the map with one area
// recalculation, batches of single-corner edits that recalculate their
// rectangle once (also when they fail), deformation switched off, the original
// heights and the smoothed mesh, terrain types, the building mask and the
// metal map.
#include "Lua/LuaSyncedApiTestUtil.h"
#include "LuaSynced/LuaSyncedCtrlState.h"
#include "Map/MapDamage.h"
#include "Map/MapInfo.h"
#include "Map/MetalMap.h"
#include "Map/ReadMap.h"
#include "Map/SmoothHeightMesh.h"
#include "Sim/Teams/EnvResourceHandler.h"
#include "Sim/World/BuildingMaskMap.h"
#include "System/Log/LogCapture.h"

#include <cmath>
#include <string>

// Terrain edits are run from Lua and checked twice: in the height, mesh, type or metal data they
// change, and in the areas the engine was asked to recalculate. The fixture's recording map damage
// collects those areas, and Areas() hands them out as text and empties the record, so each check
// sees only what happened since the one before. Positions are given in world units and become
// corner indices by dividing by 8. Global state that a test swaps or creates is put back in
// TearDown.
class CLuaTerrainTest : public CLuaApiTest {
protected:
	void SetUp() override
	{
		CLuaApiTest::SetUp();
		// Areas recorded before the test body starts must not show up in its first Areas() check.
		damage.areas.clear();
	}
	void TearDown() override
	{
		// One test points mapDamage at a local object that is gone once its body ends, so the
		// recorder is put back before the base class tears down.
		mapDamage = &damage;
		smoothGround.Kill();
		CLuaApiTest::TearDown();
	}

	// A row has mapxp1 corners, one more than it has squares, so corner indices run from 0 up to
	// and including mapx.
	static float Corner(int x, int z) { return readMap->GetCornerHeightMapSynced()[z * mapDims.mapxp1 + x]; }
	static float Original(int x, int z) { return readMap->GetOriginalHeightMapSynced()[z * mapDims.mapxp1 + x]; }

	/// "x1 x2 z1 z2" of every recalculated area, space-separated.
	std::string Areas()
	{
		// Commas part the four bounds and spaces part the areas, so two recalculations give
		// "0,2,0,2 0,2,0,2" and none give an empty string.
		std::string s;
		for (const CRecordingMapDamage::Area& a : damage.areas) {
			s += (s.empty() ? "" : " ") + std::to_string(a.x1) + "," + std::to_string(a.x2) + "," +
			     std::to_string(a.z1) + "," + std::to_string(a.z2);
		}
		damage.areas.clear();
		return s;
	}
};

TEST_F(CLuaTerrainTest, RectanglesAreClampedOntoTheMapAndRecalculatedOnce)
{
	Run("Tarnel.LevelHeightMap(100, 100, 0, 0, 5)");
	EXPECT_EQ(Areas(), "0,12,0,12") << "100 / 8 truncates to 12; the corners are ordered";
	EXPECT_EQ(Corner(0, 0), 5.0f);
	EXPECT_EQ(Corner(12, 12), 5.0f);
	// Bounds are inclusive: corner 12 was levelled, and 13 is the first one left alone.
	EXPECT_EQ(Corner(13, 12), GroundHeight);

	// The negative side is clamped to 0 and 20 / 8 truncates to 2. The corners already stand at 5,
	// so adding 1 gives 6 inside the rectangle and leaves 5 at corner 3.
	Run("Tarnel.AdjustHeightMap(-50, -50, 20, 20, 1)");
	EXPECT_EQ(Areas(), "0,2,0,2");
	EXPECT_EQ(Corner(2, 2), 6.0f);
	EXPECT_EQ(Corner(3, 2), 5.0f);

	// With three arguments the call edits a single point. It is clamped to mapx and mapy, which
	// are valid corner indices.
	Run("Tarnel.AdjustHeightMap(1e6, 1e6, 1)");
	EXPECT_EQ(Areas(), std::to_string(mapDims.mapx) + "," + std::to_string(mapDims.mapx) + "," +
	                       std::to_string(mapDims.mapy) + "," + std::to_string(mapDims.mapy))
	    << "a point off the map lands on its edge";

	// The last argument is a blend factor: 0.5 mixes half of the original height with half of the
	// current 6, and 1 restores the original in full. Each call records its own area.
	Run("Tarnel.RevertHeightMap(0, 0, 16, 16, 0.5)");
	EXPECT_FLOAT_EQ(Corner(0, 0), 0.5f * Original(0, 0) + 0.5f * 6.0f);
	Run("Tarnel.RevertHeightMap(0, 0, 16, 16, 1)");
	EXPECT_EQ(Corner(1, 1), Original(1, 1));
	EXPECT_EQ(Areas(), "0,2,0,2 0,2,0,2");

	const std::pair<const char*, const char*> errors[] = {
	    {"Tarnel.LevelHeightMap(10, 10)", "error: Incorrect arguments to LevelHeightMap()"},
	    {"Tarnel.LevelHeightMap(0/0, 10, 5)",
	     "error: bad argument #1 to 'LevelHeightMap' (number expected, got +-NaN (check your code for div0))"},
	    {"Tarnel.AdjustSmoothMesh(1, 2, 3, 4)", ""},
	};
	for (const auto& [code, expected] : errors)
		EXPECT_EQ(Run(code), expected) << code;
	// Neither the rejected calls nor the smooth mesh edit asks for a terrain recalculation.
	EXPECT_EQ(Areas(), "");
}

TEST_F(CLuaTerrainTest, BatchesRecalculateTheirRectangleOnce)
{
	// Corners 0 to 8 are set to 0 so that the changes below are easy to work out, and the area
	// this records is thrown away.
	Run("Tarnel.LevelHeightMap(0, 0, 64, 64, 0)");
	Areas();
	// The batch returns the sum of absolute height changes. Corner (2, 3) goes from 0 halfway to
	// 10, a change of 5, then the next case moves it from 5 to 10, again 5. Numeric strings are
	// accepted. At -8 the index is -1, off the map, and nothing is returned, while -7.9 truncates
	// to 0 and counts. The case with a and b changes corner (1, 4) by -2 and (5, 1) by 3, giving 5
	// and the one rectangle 1,5,1,4 around both.
	const struct {
		const char* code;
		const char* result;
		const char* areas;
	} cases[] = {
	    {"return Tarnel.SetHeightMapFunc(function() return Tarnel.SetHeightMap(16, 24, 10, 0.5) end)", "5", "2,2,3,3"},
	    {"return Tarnel.SetHeightMapFunc(function() r = {Tarnel.SetHeightMap(16, 24, 10, '1')} end), r[1]", "5\t5",
	     "2,2,3,3"},
	    {"return Tarnel.SetHeightMapFunc(function() off = select('#', Tarnel.AddHeightMap(-8, 0, 1)) "
	     "on = Tarnel.AddHeightMap(-7.9, 0, 1) end), off, on",
	     "1\t0\t1", "0,0,0,0"},
	    {"return Tarnel.SetHeightMapFunc(function() end)", "0", ""},
	    {"return Tarnel.SetHeightMapFunc(function(a, b) Tarnel.AddHeightMap(a, b, -2) Tarnel.AddHeightMap(40, 8, 3) end, "
	     "8, 32)",
	     "5", "1,5,1,4"},
	    {"return Tarnel.SetHeightMapFunc(function() r = Tarnel.AddHeightMap('24', 8, 2) end), r", "2\t2", "3,3,1,1"},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(Run(c.code), c.result) << c.code;
		EXPECT_EQ(Areas(), c.areas) << c.code;
	}
	EXPECT_EQ(Corner(2, 3), 10.0f);

	// The far edges: the last corners take the whole square past them, the next ones are off the map.
	const std::string lastX = std::to_string(mapDims.mapx * 8), pastX = std::to_string((mapDims.mapx + 1) * 8);
	const std::string lastZ = std::to_string(mapDims.mapy * 8), pastZ = std::to_string((mapDims.mapy + 1) * 8);
	// The last corner is first set to 1; adding 7.9 to its position still truncates to the same
	// index, so setting 4 there returns a change of 3. The two calls past the edge return nothing
	// and don't widen the area, which stays a single corner.
	const std::string edges = "Tarnel.SetHeightMapFunc(function() Tarnel.SetHeightMap(" + lastX + ", " + lastZ +
	                          ", 1) offX = select('#', Tarnel.SetHeightMap(" + pastX +
	                          ", 0, 4)) offZ = select('#', Tarnel.SetHeightMap(0, " + pastZ +
	                          ", 4)) on = Tarnel.SetHeightMap(" + lastX + " + 7.9, " + lastZ +
	                          " + 7.9, 4) end) return offX, offZ, on";
	EXPECT_EQ(Run(edges), "0\t0\t3");
	EXPECT_EQ(Areas(), std::to_string(mapDims.mapx) + "," + std::to_string(mapDims.mapx) + "," +
	                       std::to_string(mapDims.mapy) + "," + std::to_string(mapDims.mapy));
	EXPECT_EQ(Corner(mapDims.mapx, mapDims.mapy), 4.0f);

	// The capture has to exist before the failing script runs in order to see its log record. The
	// error is both logged and passed on to the caller.
	CLogCapture capture;
	EXPECT_EQ(Run("Tarnel.SetHeightMapFunc(function() Tarnel.AddHeightMap(80, 80, 7) error('late') end)"),
	          "error: late");
	EXPECT_EQ(Areas(), "10,10,10,10") << "the corners changed before the failure are recalculated";
	// Corner 10 lies outside the rectangle levelled at the start, so it still stood at
	// GroundHeight.
	EXPECT_EQ(Corner(10, 10), GroundHeight + 7.0f);
	ASSERT_FALSE(capture.Records().empty());
	EXPECT_NE(capture.Records().back().text.find("Tarnel.SetHeightMapFunc: error(2) = "), std::string::npos);

	// Single-corner edits work only inside the batch function of their own kind, and a batch can't
	// be started inside another of the same kind.
	const std::pair<const char*, const char*> errors[] = {
	    {"Tarnel.AddHeightMap(8, 8, 1)", "error: AddHeightMap() can only be called in SetHeightMapFunc()"},
	    {"Tarnel.SetOriginalHeightMap(8, 8, 1)",
	     "error: SetOriginalHeightMap() can only be called in SetOriginalHeightMapFunc()"},
	    {"Tarnel.SetHeightMapFunc(5)", "error: Incorrect arguments to Tarnel.SetHeightMapFunc(func, ...)"},
	    {"Tarnel.SetHeightMapFunc(function() Tarnel.SetHeightMapFunc(print) end)",
	     "error: SetHeightMapFunc() recursion is not permitted"},
	};
	for (const auto& [code, expected] : errors)
		EXPECT_EQ(Run(code), expected) << code;
	// Only the shared part of the message is looked for, as one call passes an infinity and the
	// other a NaN.
	for (const char* code : {"Tarnel.SetHeightMapFunc(function() Tarnel.SetHeightMap(8, 1/0, 1) end)",
	                         "Tarnel.SetHeightMapFunc(function() Tarnel.SetHeightMap(8, 8, 1, 0/0) end)"})
		EXPECT_NE(Run(code).find("check your code for div0"), std::string::npos) << code;
	// No failed batch may leave its state active, or the next one of that kind would be refused as
	// recursion.
	EXPECT_FALSE(LuaSyncedCtrlState::AnyActive());
	// The outer batch reports 2, its own edit alone; the inner batch's change of 1 is not added.
	EXPECT_EQ(Run("return Tarnel.SetOriginalHeightMapFunc(function() Tarnel.SetHeightMapFunc(function() "
	              "Tarnel.AddHeightMap(0, 0, 1) Tarnel.AddOriginalHeightMap(0, 0, 2) end) end)"),
	          "2")
	    << "the kinds nest inside each other";
}

TEST_F(CLuaTerrainTest, DisabledDeformationLeavesTheHeightsButNotTheMesh)
{
	smoothGround.Init({mapDims.mapx, mapDims.mapy}, 2, 40, true);
	CDummyMapDamage off;
	mapDamage = &off;
	const float before = Corner(0, 0);
	// With deformation off the function is never called and the batch returns nothing, which
	// prints as nil because another value follows it.
	EXPECT_EQ(Run("called = false return Tarnel.SetHeightMapFunc(function() called = true end), called"), "nil\tfalse");
	EXPECT_EQ(Run("called = false return Tarnel.SetOriginalHeightMapFunc(function() called = true end), called"),
	          "nil\tfalse");
	// the change from the height before the call, read before the call changes it
	const std::string change =
	    Run("return " + std::to_string(std::fabs(20.0f - smoothGround.GetMeshData()[2 * smoothGround.GetMaxX() + 2])));
	// Position 40 falls in cell 40 / 16 = 2 on both axes, hence the index 2 * GetMaxX() + 2. The
	// expected change is itself sent through Run, so that both numbers are formatted by Lua in the
	// same way.
	EXPECT_EQ(Run("return Tarnel.SetSmoothMeshFunc(function() return Tarnel.SetSmoothMesh(40, 40, 20) end)"), change);
	EXPECT_EQ(smoothGround.GetMeshData()[2 * smoothGround.GetMaxX() + 2], 20.0f) << "cells are 16 units wide";
	Run("Tarnel.LevelHeightMap(0, 0, 1) Tarnel.LevelOriginalHeightMap(0, 0, 1)");
	EXPECT_EQ(Corner(0, 0), before);

	// Positions 0 to 31 cover cells 0 and 1. All of them become 3, then (16, 16) adds 2 to cell
	// (1, 1) alone, which makes 5.
	Run("Tarnel.LevelSmoothMesh(0, 0, 31, 31, 3) Tarnel.AdjustSmoothMesh(16, 16, 2)");
	EXPECT_EQ(smoothGround.GetMeshData()[0], 3.0f);
	EXPECT_EQ(smoothGround.GetMeshData()[smoothGround.GetMaxX() + 1], 5.0f);
	Run("Tarnel.RevertSmoothMesh(0, 0, 31, 31, 1)");
	EXPECT_EQ(smoothGround.GetMeshData()[0], smoothGround.GetOriginalMeshData()[0]);
}

TEST_F(CLuaTerrainTest, OriginalHeightsRevertToTheMapFile)
{
	Run("Tarnel.LevelOriginalHeightMap(0, 0, 8, 8, 40)");
	EXPECT_EQ(Original(1, 1), 40.0f);
	EXPECT_EQ(Areas(), "") << "the original heights do not shape the terrain";
	// Three layers are in play: the current heights revert to the original ones, here just changed
	// to 40, and the original ones revert to those of the map file.
	Run("Tarnel.RevertHeightMap(0, 0, 8, 8, 1)");
	EXPECT_EQ(Corner(1, 1), 40.0f);
	Run("Tarnel.RevertOriginalHeightMap(0, 0, 8, 8, 1)");
	EXPECT_EQ(Original(1, 1), readMap->GetMapFileHeightMapSynced()[mapDims.mapxp1 + 1]);
}

TEST_F(CLuaTerrainTest, TerrainTypesMaskAndMetal)
{
	const uint8_t* types = readMap->GetTypeMapSynced();
	// The flag is read before the cases run, because one of them rewrites terrain type 4.
	const bool tracks = mapInfo->terrainTypes[4].receiveTracks;
	// Setting a square's type returns the one it had: the first call finds 0 and stores 3, the
	// second returns that 3 and stores 300 limited to 255. Position -1 truncates to square 0, but
	// -8 gives -1 and is an error. Terrain type 256 is refused, as is a mask of 65536, which
	// doesn't fit in 16 bits.
	const std::pair<const char*, const char*> cases[] = {
	    {"return Tarnel.SetMapSquareTerrainType(-1, 0, 3)", "0"},
	    {"return Tarnel.SetMapSquareTerrainType(0, 0, 300)", "3"},
	    {"return Tarnel.SetMapSquareTerrainType(-8, 0, 3)", "error: Out of range: x = -1 z = 0!"},
	    {"return Tarnel.SetTerrainTypeData(256)", "false"},
	    {"return Tarnel.SetTerrainTypeData(3)", "true"},
	    {"return Tarnel.SetTerrainTypeData(4, 0.5, nil, nil, nil, 2, 'yes', 'mud')", "true"},
	    {"Tarnel.SetSquareBuildingMask(0, 0, 65536)", "error: Incorrect value of mask: SetSquareBuildingMask(0, 0, 65536)"},
	    {"Tarnel.SetSquareBuildingMask(-1, 0, 2)", "error: Invalid values supplied: SetSquareBuildingMask(-1, 0, 2)"},
	    {"Tarnel.SetSquareBuildingMask(1, 2, 6)", ""},
	};
	for (const auto& [code, expected] : cases)
		EXPECT_EQ(Run(code), expected) << code;
	EXPECT_EQ(types[0], 255);
	const CMapInfo::TerrainType& mud = mapInfo->terrainTypes[4];
	EXPECT_EQ(mud.tankSpeed, 0.5f);
	EXPECT_EQ(mud.hardness, 2.0f);
	EXPECT_EQ(mud.name, "mud");
	EXPECT_EQ(mud.receiveTracks, tracks) << "a non-boolean leaves the tracks flag";
	EXPECT_EQ(buildingMaskMap.maskMap[2 * mapDims.hmapx + 1], 6);

	const int sizeZ = metalMap.GetSizeZ();
	// The huge amount is limited to 255, the most a byte of the distribution map holds. It goes
	// into the first column of the last row, which is also where reading at (-5, 1000000) ends up
	// after clamping.
	Run("Tarnel.SetMetalAmount(0, " + std::to_string(sizeZ - 1) + ", 1e9)");
	EXPECT_EQ(Run("return Tarnel.GetMetalAmount(-5, 1000000) == Tarnel.GetMetalAmount(0, " + std::to_string(sizeZ - 1) +
	              "), Tarnel.GetMetalAmount(0, 0)"),
	          "true\t0");
	EXPECT_EQ(metalMap.GetDistributionMap()[static_cast<size_t>((sizeZ - 1) * metalMap.GetSizeX())], 255);
	EXPECT_EQ(Run("local x, z = Tarnel.GetMetalMapSize() return x > 0, z == " + std::to_string(sizeZ)), "true\ttrue");

	// The wind limits are passed in reverse, 9 before 3, and still end up as minimum 3 and maximum
	// 9.
	Run("Tarnel.SetTidal(7) Tarnel.SetWind(9, 3)");
	EXPECT_EQ(envResHandler.curTidalStrength, 7.0f);
	EXPECT_EQ(envResHandler.GetMinWindStrength(), 3.0f);
	EXPECT_EQ(envResHandler.GetMaxWindStrength(), 9.0f);
	Run("Tarnel.SetTidal()");
	EXPECT_EQ(envResHandler.curTidalStrength, 7.0f) << "an absent argument keeps the value";
}
