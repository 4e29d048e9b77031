/*
 * Tests the CPU side of ground decals: explosion scars, plates under buildings and features, unit
 * tracks and Lua decals, plus the null drawer that stands in when decals are switched off. The
 * handler tests feed events straight to the handler and then read its containers: decals holds the
 * records, decalOwners links objects to their records, and decalsUpdateList marks what needs
 * uploading. They run on globals such as gs, gu, readMap, mapDims and hasDecals, so the fixture
 * sets these up and puts them back. The frame number must be set before an event, because decals
 * take their creation time from it. Random use is checked by advancing a copy of the generator and
 * comparing states.
 */
#include "Rendering/Env/Decals/GroundDecalHandler.h"

#include "../../../Map/MemoryReadMap.h"
#include "../../../System/Log/LogCapture.h"
#include "../../RenderingTestEnv.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "LuaHosting/EventHandler.h"
#include "Rendering/Env/Decals/DecalTextureLoader.h"
#include "Rendering/Textures/ColorMap.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureDef.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/GlobalSynced.h"
#include "System/GlobalRNG.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

namespace {
/// A handler without GL: built inert, then switched on, so that its CPU work runs with no atlas.
class GroundDecalHandlerTest : public testing::Test {
protected:
	GroundDecalHandlerTest()
	{
		// Saved before the map is built, because the destructor has to put back the dimensions
		// that were in force before this fixture.
		savedDims = mapDims;
		// The lambda looks up the height member at each call, so the ground shape can be replaced
		// through that member.
		map = std::make_unique<CMemoryReadMap>(64, 64, [this](int x, int z) { return height(x, z); });
		readMap = map.get();
		gs->frameNum = 0;
		// The local player of ally team 0, without full view.
		savedViewer = {gu->myTeam, gu->myAllyTeam, gu->spectatingFullView, true};
		gu->myTeam = gu->myAllyTeam = 0;
		gu->spectatingFullView = false;
		IGroundDecalDrawer::hasDecals = false;
		// The handler must be constructed while hasDecals is false, which keeps it from
		// subscribing to events. The switch goes on only afterwards, so that calls made directly
		// by the tests do real work.
		handler = std::make_unique<CGroundDecalHandler>();
		IGroundDecalDrawer::hasDecals = true;
	}
	// Teardown order matters: the handler goes first, while the map, unit and unitDef it was given
	// still exist. The global readMap is cleared before the map is freed, so it never points at a
	// dead map.
	~GroundDecalHandlerTest() override
	{
		handler.reset();
		IGroundDecalDrawer::hasDecals = false;
		readMap = nullptr;
		map.reset();
		mapDims = savedDims;
		gs->frameNum = -1;
		gu->myTeam = savedViewer.myTeam;
		gu->myAllyTeam = savedViewer.myAllyTeam;
		gu->spectatingFullView = savedViewer.spectatingFullView;
	}

	/// A tracked ground unit in sight of ally team 0, facing +z.
	CUnit& TrackedUnit(float strength = 2.0f)
	{
		unitDef.pathType = 0;
		unitDef.canFly = false;
		unitDef.decalDef.trackDecalStrength = strength;
		unitDef.decalDef.trackDecalWidth = 32.0f;
		unitDef.decalDef.trackDecalStretch = 1.0f;
		unitDef.decalDef.trackDecalTypeName = "bitmaps/tracks/StdTank.bmp";
		unit.unitDef = &unitDef;
		unit.leaveTracks = true;
		unit.StoreLosStatus(0, CUnit::LOS_INLOS);
		unit.frontdir = float3(0.0f, 0.0f, 1.0f);
		unit.rightdir = float3(1.0f, 0.0f, 0.0f);
		unit.updir = float3(0.0f, 1.0f, 0.0f);
		return unit;
	}
	// Moves the unit and reports it. Frame and position are written before UnitMoved, since the
	// handler works from both. Tests pick the frame with care: track points are laid on multiples
	// of four.
	void DriveTo(float x, float z, int frame)
	{
		gs->frameNum = frame;
		unit.pos = float3(x, 0.0f, z);
		handler->UnitMoved(&unit);
	}
	// Throws on a bad index instead of reading past the end. Fetch the decal again after a call
	// that may append one, because a reference held across it may no longer be valid.
	const GroundDecal& Decal(std::size_t i) const { return handler->decals.at(i); }

	std::function<float(int, int)> height = [](int, int) { return 0.0f; };
	MapDimensions savedDims;
	SDecalViewer savedViewer;
	std::unique_ptr<CMemoryReadMap> map;
	std::unique_ptr<CGroundDecalHandler> handler;
	UnitDef unitDef;
	CUnit unit;
};
} // namespace

TEST_F(GroundDecalHandlerTest, InertHandlerSubscribesToNothingAndTakesExactlyTheElevenEvents)
{
	IGroundDecalDrawer::hasDecals = false;
	CGroundDecalHandler inert;
	const auto& clients = eventHandler.GetClients();
	EXPECT_EQ(std::find(clients.begin(), clients.end(), &inert), clients.end());
	const char* wanted[] = {
	    "RenderUnitCreated", "RenderUnitDestroyed", "RenderFeatureCreated", "RenderFeatureDestroyed", "FeatureMoved",
	    "UnitMoved",         "UnitLoaded",          "UnitUnloaded",         "GameFramePost",          "SunChanged",
	    "ViewResize"};
	// Names must match exactly: the second list includes a shortened event name and the empty
	// string, and both are refused.
	for (const char* name : wanted)
		EXPECT_TRUE(inert.WantsEvent(name)) << name;
	for (const char* name : {"UnitCreated", "GameFrame", "DrawPreDecals", "RenderUnitCreate", ""})
		EXPECT_FALSE(inert.WantsEvent(name)) << name;
	EXPECT_EQ(inert.GetOrder(), 314159);
	EXPECT_EQ(inert.GetName(), "[CGroundDecalHandler]");
	EXPECT_TRUE(inert.decals.empty());
	IGroundDecalDrawer::hasDecals = true;
}

TEST_F(GroundDecalHandlerTest, ScarOnTheGroundFollowsTheExplosionsStrength)
{
	handler->maxUniqueScars = 3;
	// A copy of the unsynced generator, advanced by the same two draws with the same bounds that
	// the handler should use. It has to be taken before AddExplosion, or it would start from the
	// wrong state.
	CGlobalUnsyncedRNG expected = guRNG;
	(void)expected.NextInt(3);
	(void)expected.NextInt(1u << 24);

	gs->frameNum = 50;
	handler->AddExplosion({float3(100.0f, 0.0f, 200.0f), float3(), 1000.0f, 20.0f, 0.0f, nullptr});
	ASSERT_EQ(handler->decals.size(), 1u);
	EXPECT_EQ(guRNG.pcg.state, expected.pcg.state) << "exactly two unsynced draws";
	const GroundDecal& d = Decal(0);
	EXPECT_EQ(d.GetKind(), GroundDecalKind::Explosion);
	// The first id is 1, while its position in decals is 0. Id 0 is what CreateLuaDecal returns
	// when it has no decal to give.
	EXPECT_EQ(d.GetId(), 1u);
	EXPECT_FLOAT_EQ(d.alpha, 1.0f);
	// The expected life is 9 * (400 + 14.142) = 3727.28 frames, and its reciprocal is the
	// 2.682922e-4 of opacity lost per frame that the next check states outright.
	EXPECT_NEAR(1.0f / d.alphaFalloff, 9.0f * (400.0f + std::sqrt(200.0f)), 1e-2f);
	EXPECT_NEAR(d.alphaFalloff, 2.682922e-4f, 1e-9f);
	EXPECT_FLOAT_EQ(d.glow, 1.0f);
	EXPECT_FLOAT_EQ(d.glowFalloff, 1.0f / 60.0f);
	EXPECT_FLOAT_EQ(d.forceHeightMode, 1.0f);
	// The corners are the centre (100, 200) minus and plus the radius of 20. The y of a corner
	// holds the world's z.
	EXPECT_FLOAT_EQ(d.posTL.x, 80.0f);
	EXPECT_FLOAT_EQ(d.posTL.y, 180.0f);
	EXPECT_FLOAT_EQ(d.posBR.x, 120.0f);
	EXPECT_FLOAT_EQ(d.posBR.y, 220.0f);
	EXPECT_FLOAT_EQ(d.height, 20.0f);
	EXPECT_FLOAT_EQ(d.createFrameMax, 50.0f);
	EXPECT_EQ(d.tintColor.r, 127);
	EXPECT_EQ(d.tintColor.a, 127);
	EXPECT_GE(d.rot, 0.0f);
	EXPECT_LT(d.rot, 6.2831855f);
	EXPECT_TRUE(handler->decalsUpdateList.IsMarked(0));
	EXPECT_EQ(handler->idToPos[1], 0u);
}

TEST_F(GroundDecalHandlerTest, ScarsDependOnHeightAboveGroundAndTheWeapon)
{
	handler->maxUniqueScars = 2;
	struct Case {
		float y, radius, damage;
		float diameter;
		bool scar;
		float halfSize;
		const char* why;
	};
	// A diameter of -1 leaves the size to the blast. In the second case the radius of 20 grows by
	// the depth of 5 to a half size of 25. In the last, a diameter of 64 gives a half size of 32,
	// even though the radius of 2 would be too small by itself.
	const Case cases[] = {
	    {10.0f, 8.0f, 1000.0f, -1.0f, false, 0.0f, "8 is not above 10: too high"},
	    {-5.0f, 20.0f, 1000.0f, -1.0f, true, 25.0f, "below ground the radius grows by the depth"},
	    {0.0f, 4.0f, 1000.0f, -1.0f, false, 0.0f, "a radius under 5 leaves nothing"},
	    {0.0f, 20.0f, 4.0f, -1.0f, false, 0.0f, "damage under 5 leaves nothing"},
	    {0.0f, 2.0f, 10.0f, 64.0f, true, 32.0f, "a scar diameter fixes the size"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// Decals and their upload marks are emptied together, since marks refer to positions in
		// decals. Each case then finds its own scar at index 0.
		handler->decals.clear();
		handler->decalsUpdateList.Clear();
		WeaponDef def;
		def.visuals.explosionScar = true;
		def.visuals.scarDiameter = c.diameter;
		def.visuals.scarColorTint = float4(0.5f, 0.5f, 0.5f, 0.5f);
		handler->AddExplosion({float3(100.0f, c.y, 100.0f), float3(), c.damage, c.radius, 0.0f, &def});
		ASSERT_EQ(handler->decals.size(), c.scar ? 1u : 0u);
		if (c.scar) {
			EXPECT_FLOAT_EQ(Decal(0).posBR.x - 100.0f, c.halfSize);
		}
	}
	WeaponDef noScar;
	noScar.visuals.explosionScar = false;
	handler->decals.clear();
	const DamageArray damages(500.0f);
	// The weapon's own switch is tried through ExplosionOccurred, which takes the full explosion
	// parameters, where the cases above call AddExplosion directly.
	const CExplosionParams params{float3(10, 0, 10),
	                              float3(),
	                              damages,
	                              &noScar,
	                              nullptr,
	                              ExplosionHitObject(),
	                              30.0f,
	                              0.0f,
	                              0.0f,
	                              0.0f,
	                              0.0f,
	                              0.0f,
	                              false,
	                              false,
	                              false,
	                              -1};
	handler->ExplosionOccurred(params);
	EXPECT_TRUE(handler->decals.empty()) << "the weapon leaves no scars";
}

TEST_F(GroundDecalHandlerTest, ScarIndicesOutsideTheCountBehaveAsNone)
{
	handler->maxUniqueScars = 2;
	// Only two scars exist, so the weapon's indices 7 and 9 below name none of them. The handler
	// must then choose as it does for a weapon without indices, with one draw below
	// maxUniqueScars.
	handler->scarSlots = {1, 3};
	WeaponDef def;
	def.visuals.explosionScar = true;
	def.visuals.scarDiameter = -1.0f;
	def.visuals.scarIndices = {7, 9};
	// Red and green lie outside 0 to 1 on purpose. Scaled by 255 they would be 510 and -255, which
	// no byte can hold, so they must come out as 255 and 0.
	def.visuals.scarColorTint = float4(2.0f, -1.0f, 0.5f, 1.0f);
	CGlobalUnsyncedRNG expected = guRNG;
	(void)expected.NextInt(2);
	handler->AddExplosion({float3(100.0f, 0.0f, 100.0f), float3(), 1000.0f, 20.0f, 0.0f, &def});
	ASSERT_EQ(handler->decals.size(), 1u);
	const GroundDecal& d = Decal(0);
	EXPECT_EQ(d.tintColor.r, 255) << "tints clamp before they become bytes";
	EXPECT_EQ(d.tintColor.g, 0);
	EXPECT_EQ(d.tintColor.a, 255);
	(void)expected.NextInt(1u << 24);
	EXPECT_EQ(guRNG.pcg.state, expected.pcg.state) << "the draw is below the scar count, not the indices";
}

TEST_F(GroundDecalHandlerTest, GlowColourMapsStartAtTheirFirstColoursAndFollowTheFade)
{
	handler->maxUniqueScars = 1;
	CColorMap map;
	// Twelve floats make three RGBA colours: red, green and blue, so the channel that reads 255
	// tells which colour a slot holds.
	const float colours[] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};
	map.Load(colours, 12);
	WeaponDef def;
	def.visuals.explosionScar = true;
	def.visuals.scarDiameter = -1.0f;
	def.visuals.scarAlpha = 1.0f;
	def.visuals.scarTtl = 1.0f; // 30 frames
	def.visuals.scarColorTint = float4(0.5f, 0.5f, 0.5f, 0.5f);
	def.visuals.scarGlowColorMapPtr = &map;
	handler->AddExplosion({float3(100.0f, 0.0f, 100.0f), float3(), 1000.0f, 20.0f, 0.0f, &def});
	ASSERT_EQ(handler->decals.size(), 1u);
	EXPECT_FLOAT_EQ(Decal(0).cmAlphaMult, 3.0f);
	EXPECT_EQ(Decal(0).glowColorMap[0].r, 255);
	ASSERT_EQ(handler->idToCmInfo.size(), 1u);

	// Five frames in, opacity 5/6 lies between the second and the third colour.
	handler->decalsUpdateList.ResetNeedUpdateAll();
	// The scar was made at frame 0 and loses 1/30 of its opacity per frame, so after five frames 1
	// - 5/30 = 5/6 is left. The marks were reset just before, so a mark found now comes from this
	// call.
	handler->UpdateDecalsVisibility(SDecalViewer{}, 5.0f);
	EXPECT_TRUE(handler->decalsUpdateList.IsMarked(0)) << "the bracketing colours moved";
	EXPECT_EQ(Decal(0).glowColorMap[0].g, 255);
	EXPECT_EQ(Decal(0).glowColorMap[1].b, 255);
	handler->decalsUpdateList.ResetNeedUpdateAll();
	handler->UpdateDecalsVisibility(SDecalViewer{}, 5.0f);
	EXPECT_FALSE(handler->decalsUpdateList.NeedUpdate()) << "same colours, nothing uploaded";
}

TEST_F(GroundDecalHandlerTest, PlatesSnapToTheGridAndFadeWhenTheirOwnerGoes)
{
	UnitDef def;
	def.decalDef.useGroundDecal = true;
	def.decalDef.groundDecalTypeName = "plate.bmp";
	def.decalDef.groundDecalSizeX = 4;
	def.decalDef.groundDecalSizeY = 2;
	def.decalDef.groundDecalDecaySpeed = 0.3f;
	CUnit building;
	building.unitDef = &def;
	// Neither coordinate is on the 8 unit grid, and both lie nearer to the next grid line than to
	// the one below. 100.9 becomes 96 and 47.3 becomes 40, which shows that snapping goes down and
	// does not round.
	building.pos = float3(100.9f, 0.0f, 47.3f);
	building.buildFacing = 3;

	handler->RenderUnitCreated(&building, 0);
	handler->AddSolidObject(&building);
	ASSERT_EQ(handler->decals.size(), 1u) << "two additions keep one plate";
	const GroundDecal& d = Decal(0);
	EXPECT_EQ(d.GetKind(), GroundDecalKind::Plate);
	// Each unit of decal size covers 16 world units: 4 by 2 gives 64 by 32 around (96, 40). Facing
	// 3 does not swap the sides, because rot carries the turn as -3 * pi / 2.
	EXPECT_FLOAT_EQ(d.posTL.x, 64.0f);
	EXPECT_FLOAT_EQ(d.posTL.y, 24.0f);
	EXPECT_FLOAT_EQ(d.posBR.x, 128.0f);
	EXPECT_FLOAT_EQ(d.posBR.y, 56.0f);
	EXPECT_FLOAT_EQ(d.height, 25.0f) << "flat ground";
	EXPECT_NEAR(d.rot, -4.712389f, 1e-6f);
	EXPECT_FLOAT_EQ(d.alphaFalloff, 0.0f);
	EXPECT_EQ(handler->GetDecalSolidObjectOwner(d.GetId()), &building);

	gs->frameNum = 90;
	// Picking the building up releases its plate. The decay speed is per second, so 0.3 / 30 =
	// 0.01 goes per frame, and the creation frame moves to 90 so that the fade starts now. Counted
	// from frame 0, 0.9 of the opacity would vanish at once.
	handler->UnitLoaded(&building, nullptr);
	EXPECT_FLOAT_EQ(Decal(0).alphaFalloff, 0.3f / 30.0f);
	EXPECT_FLOAT_EQ(Decal(0).createFrameMax, 90.0f);
	EXPECT_EQ(handler->GetDecalSolidObjectOwner(Decal(0).GetId()), nullptr);
	building.pos = float3(300.0f, 0.0f, 300.0f);
	handler->UnitUnloaded(&building, nullptr);
	ASSERT_EQ(handler->decals.size(), 2u) << "set down again: a new plate where it lands";
	EXPECT_FLOAT_EQ(Decal(1).posTL.x, 296.0f - 32.0f);

	// Only the texture name is removed. useGroundDecal and the size stay set, so the empty name
	// alone has to stop the plate.
	def.decalDef.groundDecalTypeName.clear();
	CUnit plain;
	plain.unitDef = &def;
	handler->AddSolidObject(&plain);
	EXPECT_EQ(handler->decals.size(), 2u) << "no texture, no plate";
}

TEST_F(GroundDecalHandlerTest, GhostsTakeOverPlatesAndHideThemWhenDestroyed)
{
	FeatureDef def;
	def.decalDef.useGroundDecal = true;
	def.decalDef.groundDecalTypeName = "rock.png";
	def.decalDef.groundDecalSizeX = 1;
	def.decalDef.groundDecalSizeY = 1;
	CFeature feature;
	feature.def = &def;
	feature.pos = float3(40.0f, 0.0f, 40.0f);
	handler->RenderFeatureCreated(&feature);
	// The address of def serves as the ghost's identity and no ghost exists behind it. The handler
	// may therefore use the pointer as a key only; reading through it would break this test.
	const auto* ghost = reinterpret_cast<const GhostSolidObject*>(&def);
	// Ownership of the plate passes from the feature to the ghost. When the feature is destroyed
	// next, it no longer has a plate to fade, so opacity and falloff stay as they were.
	handler->GhostCreated(&feature, ghost);
	handler->RenderFeatureDestroyed(&feature);
	EXPECT_FLOAT_EQ(Decal(0).alpha, 1.0f) << "the ghost still shows it";
	EXPECT_FLOAT_EQ(Decal(0).alphaFalloff, 0.0f);
	handler->GhostDestroyed(ghost);
	EXPECT_FLOAT_EQ(Decal(0).alpha, 0.0f);
	EXPECT_TRUE(handler->decalOwners.empty());
	// A second call finds no entry for the ghost and must do nothing.
	handler->GhostDestroyed(ghost);

	feature.pos = float3(200.0f, 0.0f, 200.0f);
	handler->RenderFeatureCreated(&feature);
	// The id is copied so that it can be compared after the move. Index 1 is right because the
	// hidden plate still takes up index 0.
	const std::uint32_t id = Decal(1).GetId();
	feature.pos = float3(260.0f, 0.0f, 200.0f);
	handler->FeatureMoved(&feature, float3());
	EXPECT_EQ(handler->decals.size(), 2u);
	EXPECT_EQ(Decal(1).GetId(), id) << "a moved feature keeps its plate";
	// 260 snaps down to 256, and a size of 1 reaches 8 to either side.
	EXPECT_FLOAT_EQ(Decal(1).posTL.x, 256.0f - 8.0f);
}

TEST_F(GroundDecalHandlerTest, TracksStretchOnStraightRunsAndTurnAppends)
{
	TrackedUnit(2.0f);
	DriveTo(100.0f, 100.0f, 4);
	ASSERT_EQ(handler->decals.size(), 1u);
	const GroundDecal& start = Decal(0);
	EXPECT_EQ(start.GetKind(), GroundDecalKind::Track);
	// A new chain starts as a quad of no length. The left and right corner pairs are its old and
	// new ends, both at 100 minus and plus half the track width of 32. Later points on a straight
	// line move only the right pair.
	EXPECT_FLOAT_EQ(start.posTL.x, 84.0f);
	EXPECT_FLOAT_EQ(start.posTR.x, 84.0f);
	EXPECT_FLOAT_EQ(start.posBR.x, 116.0f);
	EXPECT_FLOAT_EQ(start.posBL.x, 116.0f);
	EXPECT_FLOAT_EQ(start.alphaFalloff, 1.0f / 180.0f) << "strength 2 fades in 180 frames";

	DriveTo(100.0f, 105.0f, 5);
	EXPECT_FLOAT_EQ(Decal(0).posTR.y, 100.0f) << "off the fourth frames only heights are folded";
	DriveTo(100.0f, 110.0f, 8);
	DriveTo(100.0f, 120.0f, 12);
	ASSERT_EQ(handler->decals.size(), 1u) << "a straight run stretches one quad";
	EXPECT_FLOAT_EQ(Decal(0).posTR.y, 120.0f);
	EXPECT_FLOAT_EQ(Decal(0).createFrameMax, 12.0f);

	// Leaving the straight line makes a new quad that begins where the last one ended: at z 120,
	// with its creation frame 12, and with 20 units already travelled (120 - 100), so the texture
	// carries on without a jump.
	DriveTo(110.0f, 130.0f, 16);
	ASSERT_EQ(handler->decals.size(), 2u) << "a turn appends a quad";
	EXPECT_FLOAT_EQ(Decal(1).posTL.y, 120.0f);
	EXPECT_FLOAT_EQ(Decal(1).createFrameMin, 12.0f);
	EXPECT_FLOAT_EQ(Decal(1).uvTraveledDistance, 20.0f);

	// Frame 24 comes eight frames after the last point. This call ends the chain without laying a
	// quad; only the next point, at frame 28, starts again with a quad of no length.
	DriveTo(110.0f, 140.0f, 24);
	EXPECT_EQ(handler->decals.size(), 2u) << "a pause over four frames ends the chain";
	EXPECT_TRUE(handler->decalOwners.empty());
	DriveTo(110.0f, 150.0f, 28);
	ASSERT_EQ(handler->decals.size(), 3u) << "and the next point starts a new one";
	EXPECT_FLOAT_EQ(Decal(2).posTL.y, Decal(2).posTR.y);

	unit.physicalState = CSolidObject::PHYS_IN_WATER;
	DriveTo(110.0f, 160.0f, 32);
	EXPECT_TRUE(handler->decalOwners.empty()) << "floating ends the chain";
}

TEST_F(GroundDecalHandlerTest, TracksNeedStrengthSightAndAChainOfTheirOwn)
{
	TrackedUnit(0.0f);
	DriveTo(100.0f, 100.0f, 4);
	EXPECT_TRUE(handler->decals.empty()) << "strength 0 leaves no tracks";

	TrackedUnit(1.0f);
	unit.StoreLosStatus(0, 0);
	DriveTo(100.0f, 100.0f, 8);
	EXPECT_TRUE(handler->decals.empty()) << "out of sight";
	unit.StoreLosStatus(0, CUnit::LOS_INLOS);

	// Switching tracks on lays a first point at once, without waiting for the unit to move.
	handler->SetUnitLeaveTracks(&unit, true);
	ASSERT_EQ(handler->decals.size(), 1u);
	handler->SetUnitLeaveTracks(&unit, false);
	EXPECT_FALSE(unit.leaveTracks);
	EXPECT_TRUE(handler->decalOwners.empty());
	// An emptied height range has the largest float as its minimum, so the first height folded in
	// replaces it.
	EXPECT_EQ(handler->unitMinMaxHeights[unit.id].min, std::numeric_limits<float>::max());

	// A plate under the unit replaces its chain; the chain's end never takes the plate's entry.
	handler->SetUnitLeaveTracks(&unit, true);
	unitDef.decalDef.useGroundDecal = true;
	unitDef.decalDef.groundDecalTypeName = "under.bmp";
	unitDef.decalDef.groundDecalSizeX = unitDef.decalDef.groundDecalSizeY = 1;
	handler->AddSolidObject(&unit);
	ASSERT_EQ(handler->decalOwners.size(), 1u);
	// The entry's value is the decal's position in decals. It is kept to show that the same plate
	// still owns the entry after the unit goes into the water, where a track chain would have been
	// ended and its entry removed.
	const std::size_t plate = handler->decalOwners.begin()->second;
	EXPECT_EQ(Decal(plate).GetKind(), GroundDecalKind::Plate);
	unit.physicalState = CSolidObject::PHYS_IN_WATER;
	DriveTo(100.0f, 140.0f, 40);
	ASSERT_EQ(handler->decalOwners.size(), 1u);
	EXPECT_EQ(handler->decalOwners.begin()->second, plate);
}

TEST_F(GroundDecalHandlerTest, LuaDecalsAreCreatedInvisibleAndDeletedOnlyOnce)
{
	gs->frameNum = 33;
	const unsigned a = handler->CreateLuaDecal();
	const unsigned b = handler->CreateLuaDecal();
	EXPECT_EQ(b, a + 1);
	// as_const selects the read-only lookup. The plain call on the handler returns a writable
	// record and marks it for upload, since the caller may change it.
	const GroundDecal* d = std::as_const(*handler).GetDecalById(a);
	ASSERT_NE(d, nullptr);
	EXPECT_EQ(d->GetKind(), GroundDecalKind::Lua);
	EXPECT_FLOAT_EQ(d->createFrameMax, 33.0f);
	EXPECT_EQ(d->tintColor.i, 0x7F7F7F7Fu);
	EXPECT_EQ(d->posTR.x, 0.0f) << "no size until Lua gives it corners";

	handler->decalsUpdateList.ResetNeedUpdateAll();
	EXPECT_NE(std::as_const(*handler).GetDecalById(b), nullptr);
	EXPECT_FALSE(handler->decalsUpdateList.NeedUpdate()) << "reading marks nothing";
	ASSERT_NE(handler->GetDecalById(b), nullptr);
	EXPECT_TRUE(handler->decalsUpdateList.IsMarked(1)) << "the writable lookup marks for upload";

	EXPECT_TRUE(handler->DeleteLuaDecal(a));
	EXPECT_FALSE(handler->DeleteLuaDecal(a));
	EXPECT_EQ(handler->GetDecalById(a), nullptr);
	EXPECT_FALSE(handler->SetDecalTexture(b, "%FB_MAIN%", true)) << "no atlas knows no name";

	// Puts the id counter at its limit. Decal a has been deleted, but its record still counts
	// among the two in decals and its id is not handed out again, so creation returns 0 and
	// appends nothing.
	handler->nextId = GroundDecal::IdMask;
	EXPECT_EQ(handler->CreateLuaDecal(), 0u) << "ids exhausted: the creator skips";
	EXPECT_EQ(handler->decals.size(), 2u);
}

TEST(GroundDecalTextures, NamesAndTheOldScarFormat)
{
	// The suffix goes in front of the dot, even when that dot belongs to a directory name, and at
	// the end if there is no dot.
	EXPECT_EQ(GroundDecalTextures::GetExtraTextureName("dirt.png"), "dirt_normal.png");
	EXPECT_EQ(GroundDecalTextures::GetExtraTextureName("a.b/dirt"), "a_normal.b/dirt");
	EXPECT_EQ(GroundDecalTextures::GetExtraTextureName("dirt"), "dirt_normal");

	// Four different bytes make it visible where each one goes. The second, 128, becomes the
	// alpha; with the first at 255 the colour is 90, 60, 30; the 7 and 9 do not appear in the
	// result.
	const std::uint8_t pixel[] = {255, 128, 7, 9};
	CBitmap bitmap(pixel, 1, 1, 4);
	GroundDecalTextures::ConvertOldScar(bitmap);
	const std::uint8_t* p = bitmap.GetRawMem();
	EXPECT_EQ(p[0], 90);
	EXPECT_EQ(p[1], 60);
	EXPECT_EQ(p[2], 30);
	EXPECT_EQ(p[3], 128);
}

// Runs the drawer's static switch with decals disabled in a scoped configuration. The destructor
// frees the global instance while config and log still exist, as members are destroyed only after
// its body.
class GroundDecalSwitchTest : public testing::Test {
protected:
	GroundDecalSwitchTest() : config("GroundDecals = 0\n") {}
	~GroundDecalSwitchTest() override
	{
		IGroundDecalDrawer::FreeInstance();
		IGroundDecalDrawer::hasDecals = false;
	}
	ScopedConfig config;
	CLogCapture log;
};

TEST_F(GroundDecalSwitchTest, DecalsOffGiveTheNullDrawerAndWriteTheSettingBack)
{
	IGroundDecalDrawer::Init();
	ASSERT_NE(groundDecals, nullptr);
	EXPECT_NE(dynamic_cast<NullGroundDecalDrawer*>(groundDecals.get()), nullptr);
	EXPECT_FALSE(IGroundDecalDrawer::hasDecals);
	EXPECT_NE(log.AllText().find("Loaded DecalsDrawer: null"), std::string::npos);
	EXPECT_FALSE(configHandler->Get<bool>("GroundDecals"));

	IGroundDecalDrawer* before = groundDecals.get();
	// Emptied so that the load message from Init cannot hide a message written by the repeated
	// switch.
	log.Clear();
	IGroundDecalDrawer::SetDrawDecals(false);
	EXPECT_EQ(groundDecals.get(), before) << "switching to the current state changes nothing";
	EXPECT_EQ(log.AllText(), "");

	CUnit unit;
	unit.leaveTracks = true;
	groundDecals->SetUnitLeaveTracks(&unit, false);
	EXPECT_FALSE(unit.leaveTracks) << "the null drawer still records the unit's choice";
	EXPECT_EQ(groundDecals->CreateLuaDecal(), 0u);
	EXPECT_EQ(groundDecals->GetDecalById(1), nullptr);
	EXPECT_TRUE(groundDecals->GetDecalTextures(std::nullopt).empty());

	IGroundDecalDrawer::FreeInstance();
	EXPECT_EQ(groundDecals, nullptr);
	EXPECT_FALSE(IGroundDecalDrawer::hasDecals) << "FreeInstance keeps the switch";
}

// The simulation must draw the same numbers on each machine, while decals depend on the local
// viewer. A single draw from gsRNG here would put players out of step, so its state must be
// unchanged after a mix of tracks, scars, Lua decals and fading.
TEST_F(GroundDecalHandlerTest, DecalWorkNeverDrawsFromTheSyncedGenerator)
{
	const auto before = gsRNG.pcg.state;
	handler->maxUniqueScars = 2;
	TrackedUnit(1.0f);
	for (int frame = 1; frame <= 64; ++frame) {
		// x goes back and forth over seven frames while z advances by 3 per frame, so the path
		// keeps bending. Explosions come in on frames 9, 18 and so on up to 63.
		DriveTo(100.0f + static_cast<float>(frame % 7), 100.0f + 3.0f * static_cast<float>(frame), frame);
		if (frame % 9 == 0)
			handler->AddExplosion({float3(200.0f, 0.0f, 200.0f), float3(), 300.0f, 30.0f, 0.0f, nullptr});
		handler->GameFramePost(frame);
	}
	handler->DeleteLuaDecal(handler->CreateLuaDecal());
	handler->UpdateDecalsVisibility(CGroundDecalHandler::LocalViewer(), 64.0f);
	// Guards the comparison below: if no decals had been made, an unchanged generator would prove
	// nothing.
	EXPECT_FALSE(handler->decals.empty());
	EXPECT_EQ(gsRNG.pcg.state, before) << "decals are drawing state: the simulation's draws are not theirs";
}
