/*
 * Checks that a tile admits a building only if its mask holds every bit of the building's mask,
 * and that tile lookups stay within bounds and rows.
 */
#include "Sim/World/BuildingMaskMap.h"
#include "Sim/World/SimWorldTestUtil.h"

#include <gtest/gtest.h>

namespace {
TEST(BuildingMaskMap, TileMasksAdmitContainedDefinitionMasks)
{
	sim_world_test::SetMapSize(16, 16);
	BuildingMaskMap m;
	m.Init();
	EXPECT_TRUE(m.TestTileMaskUnsafe(3, 3, 1)) << "initial tiles admit mask 1";
	EXPECT_FALSE(m.TestTileMaskUnsafe(3, 3, 2));
	EXPECT_TRUE(m.TestTileMaskUnsafe(3, 3, 0));

	ASSERT_TRUE(m.SetTileMask(2, 3, 6));
	struct Case {
		uint16_t defMask;
		bool admitted;
	};
	// Mask 6 is bits 2 and 4, so 3 fails for its bit 1 although bit 2 matches.
	for (const Case c : {Case{2, true}, {4, true}, {6, true}, {0, true}, {1, false}, {3, false}, {7, false}}) {
		SCOPED_TRACE(c.defMask);
		// Squares (4, 6), (5, 6), (4, 7) and (5, 7) share tile (2, 3).
		for (const auto& sq : {int2(4, 6), int2(5, 6), int2(4, 7), int2(5, 7)})
			EXPECT_EQ(m.TestTileMaskUnsafe(sq.x / 2, sq.y / 2, c.defMask), c.admitted);
	}
	ASSERT_TRUE(m.SetTileMask(1, 1, 0));
	EXPECT_TRUE(m.TestTileMaskUnsafe(1, 1, 0));

	EXPECT_FALSE(m.SetTileMask(8, 0, 2)) << "x = hmapx";
	// As unsigned, -1 becomes a huge value beyond the upper bound.
	EXPECT_FALSE(m.SetTileMask(0, static_cast<unsigned>(-1), 2));
	EXPECT_FALSE(m.CheckBounds(0, 8));
}

TEST(BuildingMaskMap, LastSquareOfAnOddWidthMapStaysInItsRow)
{
	sim_world_test::SetMapSize(7, 6);
	BuildingMaskMap m;
	m.Init();
	ASSERT_EQ(m.maskMap.size(), 9u);
	ASSERT_TRUE(m.SetTileMask(2, 0, 4));
	// In a row-by-row map, tile (0, 1) directly follows row 0, where an unclamped x = 3 would
	// land; its different mask would reveal that.
	ASSERT_TRUE(m.SetTileMask(0, 1, 8));
	// Square (6, 0) has tile x = 3 = hmapx: it reads its own row's last tile.
	EXPECT_TRUE(m.TestTileMaskUnsafe(6 / 2, 0, 4));
	EXPECT_FALSE(m.TestTileMaskUnsafe(6 / 2, 0, 8));
}
} // namespace
