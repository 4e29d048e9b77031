// The collision-volume overlay: where each volume kind's mesh lands (checked
// by transforming the unit meshes' ends, so the rotation signs are tested),
// the hit colour, the radius sphere rule, a factory's zone, the mapping of walk
// cells to quad-field cells, each object's single visit and where the drawers
// show an object, over the unit world; and the runs of one mesh the instanced
// draw takes in order.
#include "Rendering/DebugColVolDrawer.h"

#include "Rendering/GLRecorder.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitTestUtil.h"
#include "Sim/Units/UnitTypes/Factory.h"
#include "Sim/World/CollisionVolume.h"
#include "Sim/World/QuadField.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace {
using DebugColVolDrawer::SShape;

void ExpectNear(const float3& a, const float3& b, const char* why)
{
	EXPECT_NEAR(a.x, b.x, 1e-3f) << why;
	EXPECT_NEAR(a.y, b.y, 1e-3f) << why;
	EXPECT_NEAR(a.z, b.z, 1e-3f) << why;
}

// As used here, type 0 is an ellipsoid, 1 a cylinder, 2 a box and 3 a sphere. The scales are full
// lengths, not radii, and axis 0, 1 or 2 lays a cylinder along x, y or z.
CollisionVolume Volume(int type, int axis, const float3& scales, const float3& offsets)
{
	CollisionVolume v;
	v.InitShape(scales, offsets, type, 0, axis);
	return v;
}

using DebugColVolDrawer::SFrameShapes;

/// The frame's shapes as they are drawn, with their depth test.
std::vector<std::pair<SShape, bool>> Drawn(const SFrameShapes& shapes)
{
	std::vector<std::pair<SShape, bool>> drawn;
	DebugColVolDrawer::ForEachDraw(shapes, [&](const SShape& s, bool depth) { drawn.emplace_back(s, depth); });
	return drawn;
}

/// The volumes (depth-tested shapes) of the frame.
std::vector<SShape> Volumes(const SFrameShapes& shapes)
{
	// Markers are drawn without the depth test, so the flag is enough to tell the volumes from
	// them.
	std::vector<SShape> volumes;
	for (const auto& [s, depth] : Drawn(shapes))
		if (depth)
			volumes.push_back(s);
	return volumes;
}

// Colours are compared exactly, so an expected colour must be written with the same numbers as the
// overlay's own. Markers are not counted.
int Count(const SFrameShapes& shapes, SShape::Kind kind, const float4& colour)
{
	int n = 0;
	for (const SShape& s : Volumes(shapes))
		n += (s.kind == kind && s.colour == colour) ? 1 : 0;
	return n;
}

const float4 ColVolColour(0.45f, 0.0f, 0.45f, 0.35f);
const float4 RadiusColour(0.5f, 0.5f, 0.5f, 0.35f);

// Collects shapes from real units without drawing them. Each test fills in the parts of the
// context it depends on; the full spectator view lets units of any team through.
class DebugColVolDrawerTest : public CUnitWorldTest {
protected:
	DebugColVolDrawer::SContext context;
};
} // namespace

TEST(DebugColVolDrawer, EachVolumeKindSpansItsScalesAroundTheOffset)
{
	const float3 off(1.0f, 2.0f, 3.0f);
	const float3 full(4.0f, 6.0f, 8.0f);
	// The half scales are (2, 3, 4) and the centre is (101, 2, 203). The cylinder along x
	// therefore runs from (99, 2, 203) to (103, 2, 203).
	const float3 h = full * 0.5f;
	CMatrix44f at;
	at.SetPos(float3(100.0f, 0.0f, 200.0f));
	const float3 centre = float3(100.0f, 0.0f, 200.0f) + off;
	const struct {
		int axis;
		float3 start, end;
	} cylinders[] = {
	    {0, centre - float3(h.x, 0, 0), centre + float3(h.x, 0, 0)},
	    {1, centre - float3(0, h.y, 0), centre + float3(0, h.y, 0)},
	    {2, centre - float3(0, 0, h.z), centre + float3(0, 0, h.z)},
	};
	for (const auto& c : cylinders) {
		const auto s = DebugColVolDrawer::VolumeShape(Volume(1, c.axis, full, off), at, float4(1, 1, 1, 1));
		ASSERT_TRUE(s.has_value());
		EXPECT_EQ(s->kind, SShape::Kind::WireCylinder);
		// the mesh runs along its z axis from 0 to 1 with radius 1
		ExpectNear(s->world * float3(0, 0, 0), c.start, "the near end");
		ExpectNear(s->world * float3(0, 0, 1), c.end, "the far end");
	}
	const auto x = DebugColVolDrawer::VolumeShape(Volume(1, 0, full, off), at, float4());
	// Pins the direction of the turn, which the two ends cannot show: the mesh's x axis must land
	// on negative z, at (99, 2, 199). A turn the other way would give z = 207.
	ExpectNear(x->world * float3(1, 0, 0), centre - float3(h.x, 0, 0) + float3(0, 0, -h.z), "radius along z");

	const auto box = DebugColVolDrawer::VolumeShape(Volume(2, 2, full, off), at, float4());
	EXPECT_EQ(box->kind, SShape::Kind::WireBox);
	// The box mesh reaches 0.5 from its centre and so takes the full scales, while the sphere mesh
	// below has radius 1 and takes half of them. Both checks land on the same corner, (103, 5,
	// 207).
	ExpectNear(box->world * float3(0.5f, 0.5f, 0.5f), centre + h, "a unit box centred on the origin");
	const auto ellipsoid = DebugColVolDrawer::VolumeShape(Volume(0, 2, full, off), at, float4());
	EXPECT_EQ(ellipsoid->kind, SShape::Kind::WireSphere);
	ExpectNear(ellipsoid->world * float3(1, 1, 1), centre + h, "half scales");
	// Type 7 names no volume kind. A shape is expected only if InitShape has brought the type into
	// the range up to 3; otherwise the result must be empty.
	CollisionVolume odd = Volume(2, 2, full, off);
	odd.InitShape(full, off, 7, 0, 2);
	EXPECT_EQ(DebugColVolDrawer::VolumeShape(odd, at, float4()).has_value(), odd.GetVolumeType() <= 3);
}

// Red is 1 - age / 150 and alpha stays 1, so a hit darkens instead of becoming transparent. At 75
// frames red is one half, and at 149 the last 1/150 is left.
TEST(DebugColVolDrawer, HitsFadeFromOpaqueRedOver150Frames)
{
	EXPECT_EQ(DebugColVolDrawer::HitColour(0), float4(1, 0, 0, 1));
	EXPECT_EQ(DebugColVolDrawer::HitColour(75), float4(0.5f, 0, 0, 1));
	EXPECT_NEAR(DebugColVolDrawer::HitColour(149).x, 1.0f / 150.0f, 1e-6f);
}

// A walk cell is 128 units wide. Cell 3 starts at 384, which is quad 6 when quads are 64 wide, and
// it covers 6 and 7; with quads of 256 it lies inside quad 1.
TEST(DebugColVolDrawer, WalkCellsMapToTheQuadFieldCellsTheyCoverClamped)
{
	// A first above last means no cells at all. Cell 7 with quads of 64 would start at 14, past
	// the 10 there are, and gives 10 to 9. A quad size of 0 must give an empty range too, without
	// a division by it.
	const struct {
		int walkCell, quadSize, numQuads, first, last;
	} cases[] = {
	    {3, 128, 8, 3, 3},  {3, 256, 4, 1, 1}, {3, 64, 16, 6, 7},
	    {7, 64, 10, 10, 9}, {5, 256, 2, 2, 1}, {0, 0, 8, 0, -1},
	};
	for (const auto& c : cases) {
		const auto [first, last] = CDebugColVolQuadDrawer::CoveredCells(c.walkCell, c.quadSize, c.numQuads);
		EXPECT_EQ(first, c.first) << c.walkCell << " " << c.quadSize;
		EXPECT_EQ(last, c.last) << c.walkCell << " " << c.quadSize;
	}
}

TEST_F(DebugColVolDrawerTest, AHitShowsOnlyAfterARealAttackAndOnlyForUnits)
{
	CUnit* tank = Spawn("tank", 300.0f, 300.0f, 0);
	ASSERT_NE(tank, nullptr);
	context.view.spectatingFullView = true;
	const struct {
		// A last attack at frame 0 or below counts as none. From frame 10 the hit shows at ages 90
		// and 149 and is gone at 150, where the fade ends.
		int frame, lastAttack;
		bool hit;
	} cases[] = {{100, 0, false}, {100, 10, true}, {159, 10, true}, {160, 10, false}, {100, -200, false}};
	for (const auto& c : cases) {
		context.frameNum = c.frame;
		tank->lastAttackFrame = c.lastAttack;
		SFrameShapes shapes;
		DebugColVolDrawer::CollectUnit(tank, context, shapes);
		const float4 hitColour = DebugColVolDrawer::HitColour(c.frame - c.lastAttack);
		// The hit colours the unit's own volume, so the mesh to look for follows from the volume
		// type the unit was given.
		EXPECT_EQ(Count(shapes,
		                tank->collisionVolume.GetVolumeType() == 2   ? SShape::Kind::WireBox
		                : tank->collisionVolume.GetVolumeType() == 1 ? SShape::Kind::WireCylinder
		                                                             : SShape::Kind::WireSphere,
		                hitColour),
		          c.hit ? 1 : 0)
		    << c.frame << " " << c.lastAttack;
	}
	context.view.spectatingFullView = false;
	context.view.allyTeam = 1;
	// For a viewer of another ally team who cannot see the tank, not even its markers may be
	// collected.
	SFrameShapes none;
	DebugColVolDrawer::CollectUnit(tank, context, none);
	EXPECT_TRUE(none.empty()) << "out of the viewer's sight";
}

// The sphere of the unit's radius is left out when the volume is a sphere that nearly matches it:
// the offset's length and the difference of the radii must both stay below 1. The offset (0.5,
// 0.5, 0) is about 0.71 long and passes; a length of 1 does not.
TEST_F(DebugColVolDrawerTest, TheRadiusSphereIsLeftOutOnlyForTheDefaultSphere)
{
	CUnit* tank = Spawn("tank", 300.0f, 300.0f, 0);
	ASSERT_NE(tank, nullptr);
	context.view.spectatingFullView = true;
	const float r = tank->radius;
	const struct {
		int type;
		float3 offset;
		float boundingRadius;
		bool sphere;
	} cases[] = {
	    {3, {0, 0, 0}, r, false}, {3, {0.5f, 0.5f, 0}, r + 0.9f, false},
	    {3, {1, 0, 0}, r, true},  {3, {0, 0, 0}, r + 1.0f, true},
	    {0, {0, 0, 0}, r, true},  {2, {0, 0, 0}, r, true},
	};
	for (const auto& c : cases) {
		// InitShape takes full lengths, so the bounding radius is doubled.
		const float d = 2.0f * c.boundingRadius;
		// an ellipsoid of equal axes would be taken for a sphere
		const float3 scales = (c.type == 0) ? float3(d, d * 0.5f, d) : float3(d, d, d);
		tank->collisionVolume.InitShape(scales, c.offset, c.type, 0, 2);
		SFrameShapes shapes;
		DebugColVolDrawer::CollectUnit(tank, context, shapes);
		// A spherical or ellipsoid volume is drawn with the same mesh, so it is the colour that
		// tells the radius sphere apart.
		EXPECT_EQ(Count(shapes, SShape::Kind::WireSphere, RadiusColour), c.sphere ? 1 : 0) << c.type;
	}
}

TEST_F(DebugColVolDrawerTest, AFactoryZoneStandsAheadAndReachesDown)
{
	CUnit* plant = Spawn("plant", 400.0f, 400.0f, 0);
	auto* factory = dynamic_cast<CFactory*>(plant);
	ASSERT_NE(factory, nullptr);
	context.view.spectatingFullView = true;
	// The zone's centre lies this far along the front direction. A relative heading of 0 keeps it
	// straight ahead, and the flag for a spherical zone is off so that a cylinder is drawn.
	factory->boOffset = 50.0f;
	factory->boRadius = 30.0f;
	factory->boRelHeading = 0;
	factory->boSherical = false;
	factory->boPerform = true;
	SFrameShapes shapes;
	DebugColVolDrawer::CollectUnit(plant, context, shapes);
	const float4 zone(0.0f, 1.0f, 1.0f, 0.35f);
	ASSERT_EQ(Count(shapes, SShape::Kind::WireCylinder, zone), 1);
	// Kept in a variable because the pointer found below refers into it. The count of one asserted
	// above ensures that the loop finds a match.
	const std::vector<SShape> volumes = Volumes(shapes);
	const SShape* cylinder = nullptr;
	for (const SShape& s : volumes)
		cylinder = (s.colour == zone) ? &s : cylinder;
	const float3 centre = float3(plant->pos) + float3(plant->frontdir) * 50.0f;
	ExpectNear(cylinder->world * float3(0, 0, 0), centre, "the centre ahead of the front");
	ExpectNear(cylinder->world * float3(0, 0, 1), centre - float3(0, 20, 0), "20 units down");
	// Only the distance is checked, since it does not matter which way the mesh's x axis points
	// around an upright cylinder.
	EXPECT_NEAR((cylinder->world * float3(1, 0, 0) - centre).Length(), 30.0f, 1e-3f);

	factory->boPerform = false;
	// Emptied first, so that the count covers only what the second collection adds.
	shapes.clear();
	DebugColVolDrawer::CollectUnit(plant, context, shapes);
	EXPECT_EQ(Count(shapes, SShape::Kind::WireCylinder, zone), 0);
}

// The quad walker visits cells, and a unit near a border is listed in several of them. The ids
// already handled are remembered until ResetState.
TEST_F(DebugColVolDrawerTest, EachObjectIsHandledOnceAFrameHoweverManyCellsItCovers)
{
	// At 120 on both axes the tank stands close to the corner at 128 where four walk cells meet.
	CUnit* tank = Spawn("tank", 120.0f, 120.0f, 0);
	ASSERT_NE(tank, nullptr);
	context.view.spectatingFullView = true;
	CDebugColVolQuadDrawer walker;
	walker.context = &context;
	walker.ResetState();
	// One direct collection gives the number of shapes expected, whatever volumes and markers the
	// tank has.
	SFrameShapes once;
	DebugColVolDrawer::CollectUnit(tank, context, once);
	for (int z = 0; z < 2; ++z)
		for (int x = 0; x < 2; ++x)
			walker.DrawQuad(x, z);
	// Walking the first cell again must add nothing either.
	walker.DrawQuad(0, 0);
	EXPECT_EQ(walker.shapes.size(), once.size());
	EXPECT_TRUE(walker.drawnIds.contains(std::uint32_t(tank->id)));
	// Both the shapes and the remembered ids must go. If the ids stayed, the tank would be missing
	// from the next frame.
	walker.ResetState();
	EXPECT_TRUE(walker.shapes.empty());
	EXPECT_FALSE(walker.drawnIds.contains(std::uint32_t(tank->id)));
}

TEST_F(DebugColVolDrawerTest, SwitchedOffTheOverlayMakesNoGLCall)
{
	CGLRecorder gl;
	// Only these three entry points are recorded, so a draw would show here through the GL state
	// it sets.
	GL_STUB(gl, PushAttrib);
	GL_STUB(gl, Enable);
	GL_STUB(gl, Disable);
	// The switch is checked inside Draw. The other tests here call the collecting functions
	// directly and do not depend on it.
	DebugColVolDrawer::enable = false;
	DebugColVolDrawer::Draw(context);
	EXPECT_TRUE(gl.Calls().empty());
}

TEST_F(DebugColVolDrawerTest, ObjectsStandWhereTheDrawersShowThem)
{
	CUnit* tank = Spawn("tank", 300.0f, 300.0f, 0);
	ASSERT_NE(tank, nullptr);
	context.view.spectatingFullView = true;
	// the drawers show the tank 100 units east of its simulated place, between two frames
	const float3 shift(100.0f, 0.0f, 0.0f);
	context.unitDrawnAt = [&](const CUnit* u) -> std::optional<DebugColVolDrawer::SDrawnAt> {
		if (u != tank)
			return std::nullopt;
		return DebugColVolDrawer::SDrawnAt{float3(u->pos) + shift, float3(u->midPos) + shift};
	};
	// Notes each position the view test is asked about and answers that it is in view, so the
	// culling point can be checked and nothing is dropped.
	std::vector<float3> asked;
	context.view.sphereInView = [&](const float3& pos, float) {
		asked.push_back(pos);
		return true;
	};
	SFrameShapes shapes;
	DebugColVolDrawer::CollectUnit(tank, context, shapes);
	ASSERT_EQ(asked.size(), 1u);
	ExpectNear(asked[0], float3(tank->midPos) + shift, "culled at the drawn mid point");

	const float4 midColour(1.0f, 0.0f, 1.0f, 0.35f);
	const float4 selColour(0.0f, 0.45f, 0.0f, 0.2f);
	int mids = 0;
	for (const auto& [m, depth] : Drawn(shapes)) {
		// Drops the volumes and the markers of other colours, which leaves the mid-point marker.
		if (depth || m.colour != midColour)
			continue;
		++mids;
		ExpectNear(m.world * float3(0, 0, 0), float3(tank->midPos) + shift, "the mid marker");
		ExpectNear(m.world * float3(0, 1, 0), float3(tank->midPos) + shift + float3(0, 1, 0), "of radius 1");
	}
	EXPECT_EQ(mids, 1);
	const std::vector<SShape> volumes = Volumes(shapes);
	const SShape* sel = nullptr;
	for (const SShape& s : volumes)
		sel = (s.colour == selColour) ? &s : sel;
	ASSERT_NE(sel, nullptr);
	// The tank's matrix keeps its turn and gets the drawn position. The selection volume is
	// centred on the relative mid position plus its own offset, both in the unit's space, so they
	// are carried through this matrix and not simply added to the position.
	CMatrix44f drawn = tank->GetTransformMatrix();
	drawn.SetPos(float3(tank->pos) + shift);
	ExpectNear(sel->world * float3(0, 0, 0), drawn * (float3(tank->relMidPos) + tank->selectionVolume.GetOffsets()),
	           "the selection volume");

	// without a record the simulation's place stands
	context.unitDrawnAt = [](const CUnit*) { return std::optional<DebugColVolDrawer::SDrawnAt>(); };
	SFrameShapes plain;
	DebugColVolDrawer::CollectUnit(tank, context, plain);
	// The list still holds the first query, so the last entry is the one from this collection.
	ExpectNear(asked.back(), tank->midPos, "culled at the simulated mid point");
}

TEST(DebugColVolDrawer, MarkersAreDrawnFirstWithoutTheDepthTestAtTheirPlaceAndSize)
{
	SFrameShapes frame;
	// The volume is added before the marker but must be drawn after it: the order between the two
	// groups does not depend on the order of the calls.
	DebugColVolDrawer::AddVolume(frame, Volume(2, 2, float3(4, 4, 4), float3()),
	                             DebugColVolDrawer::AddObject(frame, CMatrix44f()), float3(),
	                             DebugColVolDrawer::SelVolEntry);
	DebugColVolDrawer::AddMarker(frame, float3(10.0f, 20.0f, 30.0f), 2, DebugColVolDrawer::AimPosEntry);
	const auto drawn = Drawn(frame);
	ASSERT_EQ(drawn.size(), 2u);
	EXPECT_EQ(drawn[0].first.kind, SShape::Kind::SolidSphere);
	EXPECT_FALSE(drawn[0].second);
	EXPECT_EQ(drawn[0].first.colour, float4(1, 0, 0, 0.35f));
	EXPECT_EQ(drawn[1].first.kind, SShape::Kind::WireBox);
	EXPECT_TRUE(drawn[1].second);
	ExpectNear(drawn[0].first.world * float3(0, 0, 0), float3(10.0f, 20.0f, 30.0f), "the centre");
	// The marker's mesh has radius 1, so its top, scaled by 2, lands at y = 20 + 2.
	ExpectNear(drawn[0].first.world * float3(0, 1, 0), float3(10.0f, 22.0f, 30.0f), "the radius");
}

TEST(DebugColVolDrawer, VolumesOfOneMeshInARowShareARunAndEveryOtherStartsOne)
{
	// runs are drawn in order, so volumes blend and hide one another as they came
	SFrameShapes frame;
	const std::uint32_t object = DebugColVolDrawer::AddObject(frame, CMatrix44f());
	// Types 3 and 0 use the same sphere mesh and share the first run. The box makes the second,
	// the two cylinders the third. The last sphere cannot join the first run, because that would
	// draw it before the box and the cylinders.
	const int types[] = {3, 0, 2, 1, 1, 3};
	for (const int type : types)
		DebugColVolDrawer::AddVolume(frame, Volume(type, 2, float3(2, 2, 2), float3()), object, float3(),
		                             DebugColVolDrawer::ColVolEntry);
	ASSERT_EQ(frame.runs.size(), 4u);
	const std::pair<GL::WireMesh, std::uint32_t> runs[] = {
	    {GL::WireMesh::Sphere, 2}, {GL::WireMesh::Box, 1}, {GL::WireMesh::Cylinder, 2}, {GL::WireMesh::Sphere, 1}};
	for (std::size_t i = 0; i < 4; ++i) {
		EXPECT_EQ(frame.runs[i].mesh, runs[i].first) << i;
		EXPECT_EQ(frame.runs[i].count, runs[i].second) << i;
	}
	// Each volume belongs to exactly one run: 2 + 1 + 2 + 1 = 6.
	EXPECT_EQ(frame.volumes.size(), 6u);
}
