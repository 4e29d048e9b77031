/*
 * Checks how a building takes its blocking map, mass and levelling flag from its definition, how a
 * forced move puts it on a snapped site, and how its death frees the ground. Each test spawns a
 * unit through the shared fixture, acts on it directly and then reads its fields or the global
 * maps it marks. Ground changes are seen through the areas collected in damage.areas.
 */
#include "Map/ReadMap.h"
#include "Sim/Units/UnitTypes/Building.h"
#include "Sim/World/GroundBlockingObjectMap.h"
#include "Sim/World/YardmapStatusEffectsMap.h"
#include "UnitTypesTestUtil.h"

#include <gtest/gtest.h>

class BuildingTest : public CUnitTypesTest {};

TEST_F(BuildingTest, CreationTakesTheYardMapTheLevellingFlagAndTheTransportMass)
{
	const struct {
		const char* def;
		float mass;
		const char* why;
	} cases[] = {
	    {"pad", 100000.0f, "\"cantBeTransported\" outweighs the definition's mass"},
	    {"gate", 50.0f, "a building that may be transported weighs what its definition says"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		const CBuilding* b = SpawnAs<CBuilding>(c.def, 300.0f, 300.0f);
		ASSERT_NE(b, nullptr);
		// Compares addresses, not contents: the building points into the definition's own yardmap,
		// so that storage has to outlive the unit.
		EXPECT_EQ(b->GetBlockMap(), reinterpret_cast<const uint8_t*>(Def(c.def)->yardmap.data()));
		EXPECT_TRUE(b->blockHeightChanges) << "levelGround is on by default";
		EXPECT_TRUE(b->immobile);
		EXPECT_EQ(b->mass, c.mass);
	}
}

TEST_F(BuildingTest, AForcedMoveFacesTheBuildFacingAndLevelsTheSnappedSite)
{
	CBuilding* b = SpawnAs<CBuilding>("pad", 300.0f, 300.0f, 0, 2);
	ASSERT_NE(b, nullptr);
	b->SetHeading(123);
	b->SetVelocity(float3(1.0f, 0.0f, 1.0f));
	// Drops whatever spawning recorded, so the single area expected below can only come from the
	// move.
	damage.areas.clear();

	b->ForcedMove(float3(203.0f, 0.0f, 197.0f));
	EXPECT_EQ(b->heading, 32767) << "facing 2 is the positive neighbour of half a turn";
	EXPECT_NEAR(b->frontdir.z, -1.0f, 1e-4f);
	EXPECT_EQ(float3(b->speed), float3());
	// A 4 x 4 footprint centres on a square corner of the 16-unit grid.
	EXPECT_EQ(b->pos.x, 208.0f);
	EXPECT_EQ(b->pos.z, 192.0f);
	// Map squares are 8 units wide: 208 / 8 - 2 = 24 and 192 / 8 - 2 = 22, as half of the
	// four-square footprint lies before the centre.
	EXPECT_EQ(b->mapPos, int2(24, 22)) << "the blocking follows the snapped position";
	ASSERT_EQ(damage.areas.size(), 1u);
	EXPECT_EQ(damage.areas[0].x1, 24) << "the ground is levelled where the building now stands";
	EXPECT_EQ(damage.areas[0].z1, 22);
}

TEST_F(BuildingTest, DestroyingABuildingClearsItsYardFlagsAndSquares)
{
	CBuilding* gate = SpawnAs<CBuilding>("gate", 300.0f, 300.0f);
	ASSERT_NE(gate, nullptr);
	const int2 mp = gate->mapPos;
	// The flags must be there before the kill, or finding zeroes afterwards would prove nothing.
	ASSERT_EQ(yardmapStatusEffectsMap.At(mp.x, mp.y), YardmapStatusEffectsMap::STATUS_BUILD_BLOCKED);
	ASSERT_EQ(yardmapStatusEffectsMap.At(mp.x + 2, mp.y),
	          YardmapStatusEffectsMap::STATUS_EXIT_ONLY | YardmapStatusEffectsMap::STATUS_BUILD_BLOCKED);

	gate->KillUnit(nullptr, false, true, -1);
	RunUnitFrames(2);
	ASSERT_EQ(unitHandler->GetActiveUnits().size(), 0u);
	for (int x = mp.x; x < mp.x + 4; ++x) {
		for (int z = mp.y; z < mp.y + 2; ++z) {
			EXPECT_EQ(yardmapStatusEffectsMap.At(x, z), 0) << x << "," << z;
			EXPECT_EQ(groundBlockingObjectMap.GroundBlocked(x, z), nullptr) << x << "," << z;
		}
	}
	EXPECT_FALSE(yardmapStatusEffectsMap.HasExitOnly());
}
