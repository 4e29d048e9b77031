/*
 * Feeds small Lua tables to the definition parsers and compares the resulting fields with
 * hand-worked values. Parse runs the text and fills one fresh SolidObjectDef through three
 * readers, for decals, collision volume and selection volume, which share the same table. The
 * volume tests walk over arrays of cases: ExpectVolume compares the parsed shape with the expected
 * one, and the case's why text is traced so that a failure names its case. Two tests bypass Parse
 * and look at a merely constructed definition and at model loading.
 */
#include "Sim/Objects/SolidObjectDef.h"

#include "Lua/LuaHostTestUtil.h"
#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"
#include "Sim/Models/3DModel.h"

#include <gtest/gtest.h>

#include <string>

namespace {
/// Reads one definition table, given as Lua text, through the shared parsers.
class SolidObjectDefTest : public CPooledLuaTest {
protected:
	// Putting "return " in front makes the given table the result of the Lua chunk, so GetRoot
	// yields that table itself. A new parser is built for each call, so no case sees keys left by
	// an earlier one.
	SolidObjectDef Parse(const std::string& defTable)
	{
		LuaParser parser("return " + defTable, "", 0);
		// The ASSERT macros return without a value and cannot be used in a function that has a
		// result, so a script error is reported with its log and parsing goes on.
		EXPECT_TRUE(parser.Execute()) << parser.GetErrorLog();
		const LuaTable table = parser.GetRoot();
		SolidObjectDef def;
		def.decalDef.Parse(table);
		def.ParseCollisionVolume(table);
		def.ParseSelectionVolume(table);
		return def;
	}
};

// The numbers expected from GetVolumeType and, on the next line, from GetPrimaryAxis. They are
// spelled out here, so a renumbering in the volume class makes these tests fail.
constexpr int Ellipsoid = 0, Cylinder = 1, Box = 2, Sphere = 3;
constexpr int AxisX = 0, AxisY = 1, AxisZ = 2;

// One definition text and the volume it must give. fullScales holds the scales after the shape's
// own adjustment, which may differ from those in the text: a cylinder along x given as {10, 20,
// 30} is expected as {10, 30, 30}.
struct SVolumeCase {
	const char* table;
	int type;
	int primaryAxis;
	float3 fullScales;
	float3 offsets;
	const char* why;
};

void ExpectVolume(const CollisionVolume& v, const SVolumeCase& c)
{
	EXPECT_EQ(v.GetVolumeType(), c.type);
	EXPECT_EQ(v.GetPrimaryAxis(), c.primaryAxis);
	EXPECT_EQ(v.GetScales(), c.fullScales);
	EXPECT_EQ(v.GetOffsets(), c.offsets);
}
} // namespace

TEST_F(SolidObjectDefTest, DefaultsAreThoseOfAnEmptyDefinition)
{
	// Constructed without parsing, which is not the same as parsing "{}": here the scales are 2
	// and the decal size is -1, while an empty table gives scales of 1 and a decal size of 4.
	const SolidObjectDef def;
	EXPECT_EQ(def.id, -1);
	EXPECT_FALSE(def.noSelect);
	EXPECT_TRUE(def.reclaimable);
	EXPECT_FALSE(def.blocking);
	EXPECT_EQ(def.model, nullptr);
	for (const CollisionVolume* v : {&def.collisionVolume, &def.selectionVolume}) {
		EXPECT_EQ(v->GetVolumeType(), Sphere);
		EXPECT_EQ(v->GetScales(), float3(2.0f, 2.0f, 2.0f));
		// Scales are full lengths, so a sphere with scales of 2 has a radius of 1.
		EXPECT_EQ(v->GetBoundingRadius(), 1.0f);
		EXPECT_TRUE(v->UseContHitTest());
		EXPECT_FALSE(v->IgnoreHits() || v->DefaultToFootPrint() || v->DefaultToPieceTree());
	}
	EXPECT_EQ(def.decalDef.groundDecalType, -1);
	EXPECT_EQ(def.decalDef.groundDecalSizeX, -1);
	EXPECT_EQ(def.GetCost(), SResourcePack(0.0f, 0.0f));
}

TEST_F(SolidObjectDefTest, ModelIsLoadedOnceAndOnlyWhenNamed)
{
	SolidObjectDef unnamed;
	// Without a model name, preloading has to be harmless, and repeated loads keep answering null
	// with a radius of 0.
	unnamed.PreloadModel();
	EXPECT_EQ(unnamed.LoadModel(), nullptr);
	EXPECT_EQ(unnamed.LoadModel(), nullptr);
	EXPECT_EQ(unnamed.GetModelRadius(), 0.0f);

	SolidObjectDef named;
	named.modelName = "objects3d/rock.q3o";
	named.PreloadModel();
	S3DModel* first = named.LoadModel();
	// Fatal on null, because the radius comparison below dereferences the pointer.
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(named.model, first);
	EXPECT_EQ(named.LoadModel(), first);
	EXPECT_EQ(named.GetModelRadius(), first->radius);

	// a copy shares the cached model rather than asking the loader again
	const SolidObjectDef copy = named;
	EXPECT_EQ(copy.model, first);
}

TEST_F(SolidObjectDefTest, CollisionVolumeShapeComesFromTheTypeLettersOrTheSubTable)
{
	// A cylinder keeps the side along its axis and takes the larger of the other two for both:
	// along z, {10, 20, 30} becomes {20, 20, 30}. The axis is expected to survive for cylinders
	// only; 'box' ends in x, and one sub-table box names the x axis, yet both report z.
	const SVolumeCase cases[] = {
	    {"{}", Sphere, AxisZ, {1, 1, 1}, {}, "nothing given: a sphere with every axis raised to 1"},
	    {"{collisionVolumeType = 'cylX', collisionVolumeScales = {10, 20, 30}}",
	     Cylinder,
	     AxisX,
	     {10, 30, 30},
	     {},
	     "first letter c, last X: a cylinder along x with a round cross-section"},
	    {"{collisionVolumeType = 'CylY', collisionVolumeScales = '10 20 30'}",
	     Cylinder,
	     AxisY,
	     {30, 20, 30},
	     {},
	     "upper-case letters and scales written as text"},
	    {"{collisionVolumeType = 'cylinder', collisionVolumeScales = {10, 20, 30}}",
	     Cylinder,
	     AxisZ,
	     {20, 20, 30},
	     {},
	     "last letter r: along z"},
	    {"{collisionVolumeType = 'box', collisionVolumeScales = {4, 5, 6}, collisionVolumeOffsets = {1, 2, 3}}",
	     Box,
	     AxisZ,
	     {4, 5, 6},
	     {1, 2, 3},
	     "box keeps its sides and offsets"},
	    {"{collisionVolumeType = 'ellipsoid', collisionVolumeScales = {4, 5, 6}}",
	     Ellipsoid,
	     AxisZ,
	     {4, 5, 6},
	     {},
	     "ellipsoid"},
	    {"{collisionVolumeType = 'sphere', collisionVolumeScales = {4, 5, 6}}",
	     Sphere,
	     AxisZ,
	     {6, 6, 6},
	     {},
	     "sphere takes the largest side"},
	    {"{collisionVolumeType = 'footprint', collisionVolumeScales = {4, 5, 6}}",
	     Sphere,
	     AxisZ,
	     {6, 6, 6},
	     {},
	     "any other first letter is a sphere"},
	    {"{collisionVolume = {type = string.byte('b'), axis = string.byte('x'), scales = {4, 5, 6}, offsets = {0, 1, "
	     "0}}, collisionVolumeType = 'cylY', collisionVolumeScales = {10, 10, 10}}",
	     Box,
	     AxisZ,
	     {4, 5, 6},
	     {0, 1, 0},
	     "the sub-table wins over the flat keys"},
	    {"{collisionVolume = {type = string.byte('c'), axis = string.byte('y'), scales = {8, 2, 4}}}",
	     Cylinder,
	     AxisY,
	     {8, 2, 8},
	     {},
	     "sub-table codes are character codes"},
	    {"{collisionVolume = {type = 'b', scales = {4, 5, 6}}}",
	     Sphere,
	     AxisZ,
	     {6, 6, 6},
	     {},
	     "a letter written as a string reads as code 0: a sphere"},
	};
	for (const SVolumeCase& c : cases) {
		SCOPED_TRACE(c.why);
		// A mismatch in one case does not end the loop, so a single run shows the failures of the
		// remaining cases too.
		ExpectVolume(Parse(c.table).collisionVolume, c);
	}
}

TEST_F(SolidObjectDefTest, SelectionVolumeFallsBackOnTheFlatCollisionKeysOnly)
{
	// The second case pins the limit of the fallback: the box in the collision sub-table is
	// ignored, the scales stay at zero and are raised to 1. In the third case the x side stays 2,
	// and the larger of 3 and 9 serves for both other sides.
	const SVolumeCase cases[] = {
	    {"{collisionVolumeType = 'box', collisionVolumeScales = {4, 5, 6}, collisionVolumeOffsets = {1, 2, 3}}",
	     Box,
	     AxisZ,
	     {4, 5, 6},
	     {1, 2, 3},
	     "no selection keys: the flat collision volume again"},
	    {"{collisionVolume = {type = string.byte('b'), scales = {4, 5, 6}}}",
	     Sphere,
	     AxisZ,
	     {1, 1, 1},
	     {},
	     "the collision sub-table is not consulted: a sphere from zero scales"},
	    {"{collisionVolumeType = 'box', collisionVolumeScales = {4, 5, 6}, selectionVolumeType = 'cylX', "
	     "selectionVolumeScales = {2, 3, 9}, selectionVolumeOffsets = {0, 0, 7}}",
	     Cylinder,
	     AxisX,
	     {2, 9, 9},
	     {0, 0, 7},
	     "its own keys win"},
	    {"{collisionVolumeType = 'box', collisionVolumeScales = {4, 5, 6}, selectionVolume = {type = "
	     "string.byte('e'), scales = {3, 4, 5}}}",
	     Ellipsoid,
	     AxisZ,
	     {3, 4, 5},
	     {},
	     "its own sub-table"},
	};
	for (const SVolumeCase& c : cases) {
		SCOPED_TRACE(c.why);
		ExpectVolume(Parse(c.table).selectionVolume, c);
	}
}

TEST_F(SolidObjectDefTest, PieceAndFootprintSwitchesSetTheVolumeFlags)
{
	// Each definition sets a different switch on each of its two volumes, so a switch applied to
	// the wrong volume shows up at once.
	const SolidObjectDef pieces = Parse("{usePieceCollisionVolumes = true, useFootPrintSelectionVolume = true}");
	EXPECT_TRUE(pieces.collisionVolume.DefaultToPieceTree());
	// The piece switch also makes the whole-object volume ignore hits, while the footprint switch
	// leaves hits on.
	EXPECT_TRUE(pieces.collisionVolume.IgnoreHits());
	EXPECT_FALSE(pieces.collisionVolume.DefaultToFootPrint());
	EXPECT_FALSE(pieces.selectionVolume.DefaultToPieceTree());
	EXPECT_FALSE(pieces.selectionVolume.IgnoreHits());
	EXPECT_TRUE(pieces.selectionVolume.DefaultToFootPrint());

	// The selection switch is given as the number 1 here, which has to count as true.
	const SolidObjectDef footprint = Parse("{useFootPrintCollisionVolume = true, usePieceSelectionVolumes = 1}");
	EXPECT_TRUE(footprint.collisionVolume.DefaultToFootPrint());
	EXPECT_FALSE(footprint.collisionVolume.IgnoreHits());
	EXPECT_TRUE(footprint.selectionVolume.DefaultToPieceTree());
	EXPECT_TRUE(footprint.selectionVolume.IgnoreHits());
	// only continuous tests come out of a definition
	EXPECT_TRUE(footprint.collisionVolume.UseContHitTest());
}

TEST_F(SolidObjectDefTest, DecalKeysReadTheLegacyNameFirst)
{
	const SolidObjectDecalDef defaults = Parse("{}").decalDef;
	EXPECT_EQ(defaults.groundDecalTypeName, "");
	EXPECT_EQ(defaults.trackDecalTypeName, "StdTank");
	EXPECT_FALSE(defaults.useGroundDecal);
	// The numeric type stays at -1 after parsing; what the parser fills in is the type name.
	EXPECT_EQ(defaults.groundDecalType, -1);
	EXPECT_EQ(defaults.groundDecalSizeX, 4);
	EXPECT_EQ(defaults.groundDecalSizeY, 4);
	EXPECT_FLOAT_EQ(defaults.groundDecalDecaySpeed, 0.1f);
	EXPECT_FALSE(defaults.leaveTrackDecals);
	EXPECT_EQ(defaults.trackDecalWidth, 32.0f);
	EXPECT_EQ(defaults.trackDecalOffset, 0.0f);
	EXPECT_EQ(defaults.trackDecalStrength, 0.0f);
	EXPECT_EQ(defaults.trackDecalStretch, 1.0f);

	const SolidObjectDecalDef legacy =
	    Parse("{buildingGroundDecalType = 'scorch', useBuildingGroundDecal = true, buildingGroundDecalSizeX = 6, "
	          "buildingGroundDecalSizeY = 7, buildingGroundDecalDecaySpeed = 2}")
	        .decalDef;
	EXPECT_EQ(legacy.groundDecalTypeName, "scorch");
	EXPECT_TRUE(legacy.useGroundDecal);
	EXPECT_EQ(legacy.groundDecalSizeX, 6);
	EXPECT_EQ(legacy.groundDecalSizeY, 7);
	EXPECT_EQ(legacy.groundDecalDecaySpeed, 2.0f);

	// With both spellings present the newer key wins, since the legacy value serves merely as its
	// default: 6 gives way to 9. An explicit false also counts as given and overrides the legacy
	// true.
	const SolidObjectDecalDef both =
	    Parse("{buildingGroundDecalType = 'scorch', groundDecalType = 'crater', useBuildingGroundDecal = true, "
	          "useGroundDecal = false, buildingGroundDecalSizeX = 6, groundDecalSizeX = 9, groundDecalSizeY = -3, "
	          "trackType = 'wheels', leaveTracks = true, trackWidth = 12, trackOffset = 3, trackStrength = 8, "
	          "trackStretch = 0}")
	        .decalDef;
	EXPECT_EQ(both.groundDecalTypeName, "crater");
	EXPECT_FALSE(both.useGroundDecal);
	EXPECT_EQ(both.groundDecalSizeX, 9);
	EXPECT_EQ(both.groundDecalSizeY, -3) << "no value is clamped";
	EXPECT_EQ(both.trackDecalTypeName, "wheels");
	EXPECT_TRUE(both.leaveTrackDecals);
	EXPECT_EQ(both.trackDecalWidth, 12.0f);
	EXPECT_EQ(both.trackDecalOffset, 3.0f);
	EXPECT_EQ(both.trackDecalStrength, 8.0f);
	// Zero is stored as it stands and is not taken for a missing key, which would have given 1.
	EXPECT_EQ(both.trackDecalStretch, 0.0f);
}
