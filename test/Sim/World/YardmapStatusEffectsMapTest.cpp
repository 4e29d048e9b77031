/*
 * Checks the map of per-square status flags, which is stored as tiles of 64 bytes: addressing,
 * clamping, clearing, and a save and load through creg. The map size is global and the tile layout
 * is derived from it, so a test sets the size before it initialises or loads a map. Some tests use
 * the shared yardmapStatusEffectsMap and others a local instance, and the fixture resets the
 * shared state afterwards.
 */
#include "Sim/World/YardmapStatusEffectsMap.h"
#include "Sim/World/SimWorldTestUtil.h"
#include "System/Exceptions.h"
#include "System/creg/CregTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {
using Status = YardmapStatusEffectsMap;

class YardmapStatusEffectsMapTest : public ::testing::Test {
protected:
	// Googletest runs this after a failed test too, so flags and a map size left behind cannot
	// change the result of the next test.
	void TearDown() override
	{
		yardmapStatusEffectsMap.Kill();
		sim_world_test::SetMapSize(0, 0);
	}
};
} // namespace

TEST_F(YardmapStatusEffectsMapTest, TilesCoverTheMapInRowsOfEightByEightSquares)
{
	sim_world_test::SetMapSize(100, 60);
	yardmapStatusEffectsMap.InitNewYardmapStatusEffectsMap();
	// Partial tiles round up: 100 / 8 gives 13 columns and 60 / 8 gives 8 rows, so 13 * 8 = 104
	// tiles.
	EXPECT_EQ(yardmapStatusEffectsMap.tileStride, 13);
	EXPECT_EQ(yardmapStatusEffectsMap.stateMap.size(), 104u);

	yardmapStatusEffectsMap.SetMaskFlag(9, 17, Status::STATUS_BUILD_BLOCKED);
	for (std::size_t t = 0; t < yardmapStatusEffectsMap.stateMap.size(); ++t) {
		for (int b = 0; b < 64; ++b) {
			// Square (9, 17) lies in tile column 1 and tile row 2, so the tile is 2 * 13 + 1 = 27.
			// Inside it the square is (1, 1), so the byte is 1 * 8 + 1 = 9.
			const bool expected = (t == 27 && b == 9);
			EXPECT_EQ(yardmapStatusEffectsMap.stateMap[t].squares[b] != 0, expected) << "tile " << t << " byte " << b;
		}
	}
	// readers clamp into the map
	EXPECT_EQ(yardmapStatusEffectsMap.At(99, 59), 0);
	yardmapStatusEffectsMap.SetMaskFlag(99, 59, Status::STATUS_EXIT_ONLY);
	// (500, 500) clamps to (99, 59), which was just flagged; (-5, -5) clamps to (0, 0), which was
	// not.
	EXPECT_EQ(yardmapStatusEffectsMap.At(500, 500), Status::STATUS_EXIT_ONLY);
	EXPECT_EQ(yardmapStatusEffectsMap.At(-5, -5), 0);
}

TEST_F(YardmapStatusEffectsMapTest, AnswersNothingBeforeAnyMapIsLoaded)
{
	sim_world_test::SetMapSize(0, 0);
	Status fresh;
	EXPECT_EQ(fresh.At(0, 0), 0);
	EXPECT_EQ(fresh.At(-3, 7), 0);
	fresh.SetMaskFlag(0, 0, Status::STATUS_EXIT_ONLY);
	EXPECT_FALSE(fresh.HasExitOnly());
}

TEST_F(YardmapStatusEffectsMapTest, ClearTileClearsOneTileOnly)
{
	sim_world_test::SetMapSize(16, 16);
	yardmapStatusEffectsMap.InitNewYardmapStatusEffectsMap();
	yardmapStatusEffectsMap.SetMaskFlag(1, 1, Status::STATUS_EXIT_ONLY | Status::STATUS_BUILD_BLOCKED);
	yardmapStatusEffectsMap.SetMaskFlag(9, 1, Status::STATUS_EXIT_ONLY);
	yardmapStatusEffectsMap.ClearTile(0);
	// A 16 x 16 map has 2 x 2 tiles, numbered 0 to 3, so -1 and 4 are the nearest indices outside
	// and must change nothing.
	yardmapStatusEffectsMap.ClearTile(-1);
	yardmapStatusEffectsMap.ClearTile(4);
	EXPECT_EQ(yardmapStatusEffectsMap.At(1, 1), 0);
	EXPECT_EQ(yardmapStatusEffectsMap.At(9, 1), Status::STATUS_EXIT_ONLY);
	EXPECT_TRUE(yardmapStatusEffectsMap.HasExitOnly());
	yardmapStatusEffectsMap.ClearTile(1);
	EXPECT_FALSE(yardmapStatusEffectsMap.HasExitOnly()) << "the exit-only count follows the cleared squares";
}

TEST_F(YardmapStatusEffectsMapTest, ASavedMapKeepsItsTilesAndTakesItsRowLengthFromTheMap)
{
	sim_world_test::SetMapSize(100, 60);
	Status map;
	map.InitNewYardmapStatusEffectsMap();
	map.SetMaskFlag(9, 17, Status::STATUS_EXIT_ONLY | Status::STATUS_BUILD_BLOCKED);
	map.SetMaskFlag(99, 0, Status::STATUS_BUILD_BLOCKED);

	const creg_test::Bytes bytes = creg_test::SavePackage(map);
	// The row length is a placeholder of four zero bytes in front of the tile count (one byte
	// of the package's variable-length integers).
	const std::size_t data = creg_test::DataStart(bytes);
	ASSERT_GE(bytes.size(), data + 8);
	EXPECT_EQ(creg_test::HeaderField(bytes, data), 0u);
	EXPECT_EQ(bytes[data + 4], 104u);

	// The registry made it; the registry deletes it.
	const std::unique_ptr<Status, void (*)(Status*)> loaded(creg_test::LoadPackage<Status>(bytes), [](Status* m) {
		Status::creg_class.DeleteInstance(m);
	});
	ASSERT_NE(loaded, nullptr);
	EXPECT_EQ(loaded->tileStride, 13);
	// The square is in tile row 2, so it reads back correctly only if the row length of 13 was
	// restored.
	EXPECT_EQ(loaded->At(9, 17), Status::STATUS_EXIT_ONLY | Status::STATUS_BUILD_BLOCKED);
	EXPECT_EQ(loaded->At(99, 0), Status::STATUS_BUILD_BLOCKED);
	EXPECT_TRUE(loaded->HasExitOnly()) << "the exit-only count is rebuilt after loading";
}

TEST_F(YardmapStatusEffectsMapTest, ATileCountOfAnotherMapIsAContentError)
{
	sim_world_test::SetMapSize(100, 60);
	Status map;
	map.InitNewYardmapStatusEffectsMap();
	const creg_test::Bytes bytes = creg_test::SavePackage(map);

	// This map has 8 x 8 = 64 tiles against the 104 saved.
	sim_world_test::SetMapSize(64, 64);
	try {
		Status::creg_class.DeleteInstance(creg_test::LoadPackage<Status>(bytes));
		FAIL() << "a save of a 100 x 60 map loaded on a 64 x 64 map";
	} catch (const content_error& e) {
		EXPECT_NE(std::strstr(e.what(), "104 tiles"), nullptr) << e.what();
		EXPECT_NE(std::strstr(e.what(), "needs 64"), nullptr) << e.what();
	}
}
