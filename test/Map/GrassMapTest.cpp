/*
 * Checks how a map's grass section is read and changed by world position. Load builds a map with
 * or without the section, the tests then use the base fixture's grass map, and a listener logs the
 * positions it is told about. The size check is tested by itself, without a loaded map.
 */
#include "Map/GrassMap.h"

#include "Map/ReadMap.h"
#include "MapTestDrawing.h"
#include "MapTestUtil.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {
/// Records the cells the grass map says changed, in place of a grass drawer.
class GrassMapTest : public CLoadedMapTest {
protected:
	/// A flat 128 x 256 map (32 x 64 grass cells) whose cell i (x + 32 z) holds i % 251, or no grass section.
	void Load(bool withGrass)
	{
		SQMFSpec spec = MakeMapSpec(128, 256, [](int, int) { return uint16_t(0); });
		if (withGrass) {
			std::vector<uint8_t> cells(32 * 64);
			// 251 is no multiple of the 32 cells in a row, so the pattern shifts from row to row
			// and a wrong row shows: cell 256 holds 5, not 0.
			for (std::size_t i = 0; i < cells.size(); ++i)
				cells[i] = static_cast<uint8_t>(i % 251);
			spec.grassMap = cells;
		}
		LoadMap(spec);
	}

	CGrassChangeListener drawer;
	const std::vector<float3>& changed = drawer.changed;
};
} // namespace

TEST_F(GrassMapTest, TheMapsGrassSectionIsReadByCellAndClampedOntoTheMap)
{
	Load(true);
	ASSERT_TRUE(grassMap.HasGrassMap());
	const float nan = std::numeric_limits<float>::quiet_NaN();
	// A position is divided by 32 on each axis: (40, 100) is column 1, row 3, cell 97. The far
	// edge gives column 32 and row 64, which are clamped to 31 and 63, cell 2047, holding 39.
	const struct {
		float x, z;
		int cell;
		const char* why;
	} cases[] = {
	    {0.0f, 0.0f, 0, "the first cell"},
	    {31.9f, 31.9f, 0, "32 world units to a cell"},
	    {32.0f, 0.0f, 1, "the next one along x"},
	    {40.0f, 100.0f, 1 + 32 * 3, "rows of 32 cells"},
	    {128.0f * 8.0f, 256.0f * 8.0f, 32 * 64 - 1, "the far map edge stays in the last cell"},
	    {-50.0f, 1e30f, 32 * 63, "off the map: clamped onto it"},
	    {nan, nan, 0, "NaN reads as the first cell"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(grassMap.GetGrass(float3(c.x, 0.0f, c.z)), c.cell % 251);
	}

	// Written at (40, 100) and read back at (63, 127), near the opposite corner of the same cell.
	// The listener gets the position as passed in, height included, and not the cell's corner.
	grassMap.AddGrass(float3(40.0f, 500.0f, 100.0f), 200);
	grassMap.RemoveGrass(float3(0.0f, 0.0f, 0.0f));
	EXPECT_EQ(grassMap.GetGrass(float3(63.0f, 0.0f, 127.0f)), 200) << "the whole cell, whatever the height";
	EXPECT_EQ(grassMap.GetGrass(float3(5.0f, 0.0f, 5.0f)), 0);
	EXPECT_EQ(changed, (std::vector<float3>{float3(40.0f, 500.0f, 100.0f), float3()})) << "drawing hears each change";

	UnloadMap();
	EXPECT_FALSE(grassMap.HasGrassMap()) << "the grass goes with the map";
}

TEST_F(GrassMapTest, AMapWithoutGrassAnswers255AndKeepsNothing)
{
	Load(false);
	EXPECT_FALSE(grassMap.HasGrassMap());
	// Without a section the 3 is dropped: the next read still gives the no-map answer.
	grassMap.AddGrass(float3(40.0f, 0.0f, 40.0f), 3);
	EXPECT_EQ(grassMap.GetGrass(float3(40.0f, 0.0f, 40.0f)), CGrassMap::NoGrassMap);
	EXPECT_TRUE(changed.empty()) << "nothing changed, nothing to redraw";
}

TEST(GrassMapSize, ASectionThatDoesNotFitTheMapIsNamedWithBothSizes)
{
	struct SCase {
		int sizeX, sizeZ, mapx, mapy;
		const char* error;
	};
	// A cell covers 4 x 4 squares, so 128 x 256 squares need 32 x 64 cells. The swapped case has
	// the right number of cells and is still refused. A null error means the size fits.
	const SCase cases[] = {
	    {256, 256, 1024, 1024, nullptr},
	    {255, 256, 1024, 1024, "grass-map has wrong size (255x256, should be 256x256)\n"},
	    {32, 64, 128, 256, nullptr},
	    {64, 32, 128, 256, "grass-map has wrong size (64x32, should be 32x64)\n"},
	};
	for (const SCase& c : cases) {
		const std::optional<std::string> error = CGrassMap::SizeError(c.sizeX, c.sizeZ, c.mapx, c.mapy);
		SCOPED_TRACE(std::to_string(c.sizeX) + "x" + std::to_string(c.sizeZ));
		// Must stop the test on a mismatch, as the error is dereferenced next.
		ASSERT_EQ(error.has_value(), c.error != nullptr);
		if (c.error != nullptr) {
			EXPECT_EQ(*error, c.error);
		}
	}
}
