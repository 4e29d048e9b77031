/*
 * Tests how CMetalMap converts metal amounts to stored bytes, sums areas and books extraction
 * depth. Most tests start from a small 4 x 3 map whose cell values reveal their own coordinates,
 * so a wrong index shows up in a sum. A listener on the global event handler records which cells a
 * write reports. The last test covers maps that hold no cells.
 */
#include "Map/MetalMap.h"

#include "LuaHosting/EventClient.h"
#include "LuaHosting/EventHandler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {
/// Records the cells of every MetalMapChanged event.
class CMetalListener : public CEventClient {
public:
	// Joins the global event bus for its lifetime; the destructor must take it off again, or the
	// bus would keep a dangling pointer.
	CMetalListener() : CEventClient("MetalListener", 0, true) { eventHandler.AddClient(this); }
	~CMetalListener() override { eventHandler.RemoveClient(this); }
	bool WantsEvent(const std::string& eventName) override { return eventName == "MetalMapChanged"; }
	void MetalMapChanged(int x, int z) override { cells.emplace_back(x, z); }

	std::vector<std::pair<int, int>> cells;
};

/// A 4x3 map whose cell (x, z) holds x + 10 * z units.
CMetalMap MakeMap(float scale)
{
	std::vector<uint8_t> cells(12);
	for (int z = 0; z < 3; ++z)
		for (int x = 0; x < 4; ++x)
			cells[x + z * 4] = static_cast<uint8_t>(x + 10 * z);
	CMetalMap map;
	// `cells` dies when this function returns, so the tests depend on Init having copied the
	// values.
	map.Init(cells.data(), 4, 3, scale);
	return map;
}
} // namespace

TEST(MetalMap, AmountsConvertThroughTheScale)
{
	CMetalMap map = MakeMap(0.02f);
	CMetalListener listener;
	const struct {
		float set;
		uint8_t stored;
		const char* why;
	} cases[] = {
	    {1.0f, 50, "one metal is 50 units of 0.02"},
	    {100.0f, 255, "clamped to a byte"},
	    {-3.0f, 0, "negative"},
	    {0.039f, 1, "truncated"},
	    {std::numeric_limits<float>::quiet_NaN(), 0, "NaN stores nothing"},
	    {std::numeric_limits<float>::infinity(), 255, "infinity"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		// Stores amount / scale, cut to a whole unit: 0.039 / 0.02 is 1.95 and becomes 1, which
		// reads back as 0.02.
		map.SetMetalAmount(1, 1, c.set);
		EXPECT_EQ(map.GetDistributionMap()[1 + 4], c.stored);
		EXPECT_EQ(map.GetMetalAmount(1, 1), static_cast<float>(c.stored) * 0.02f);
	}
	map.SetMetalAmount(-5, 99, 1.0f);
	EXPECT_EQ(map.GetDistributionMap()[0 + 2 * 4], 50) << "coordinates are clamped to the edge";
	// One event per write: the six cases plus the clamped one.
	ASSERT_EQ(listener.cells.size(), std::size(cases) + 1);
	EXPECT_EQ(listener.cells.back(), std::make_pair(0, 2)) << "the event names the clamped cell";

	CMetalMap zeroScale = MakeMap(0.0f);
	// Plain division by zero would give infinity, which is stored as 255 above; a zero scale
	// stores 0 instead.
	zeroScale.SetMetalAmount(0, 0, 5.0f);
	EXPECT_EQ(zeroScale.GetDistributionMap()[0], 0);
}

TEST(MetalMap, AreaSumLeavesOutTheLastRowAndColumn)
{
	const CMetalMap map = MakeMap(0.5f);
	// rows 0 and 1, columns 0 to 2: (0+1+2) + (10+11+12) units
	EXPECT_EQ(map.GetMetalAmount(0, 0, 4, 3), 36.0f * 0.5f);
	EXPECT_EQ(map.GetMetalAmount(-10, -10, 100, 100), 36.0f * 0.5f);
	// The end coordinates are exclusive: columns 1 and 2 of row 1 hold 11 + 12 = 23 units.
	EXPECT_EQ(map.GetMetalAmount(1, 1, 3, 2), 23.0f * 0.5f);
	EXPECT_EQ(map.GetMetalAmount(0, 2, 4, 2), 0.0f) << "an empty row range";
	EXPECT_EQ(map.GetMetalAmount(2, 0, 1, 2), 0.0f) << "an empty column range";
}

TEST(MetalMap, ExtractionClaimsOnlyTheAddedDepth)
{
	CMetalMap map = MakeMap(1.0f);
	// A request yields only what goes deeper than the depth already claimed: 5 first, nothing for
	// 3, then 8 - 5 = 3, leaving 8 booked.
	EXPECT_EQ(map.RequestExtraction(2, 2, 5.0f), 5.0f);
	EXPECT_EQ(map.RequestExtraction(2, 2, 3.0f), 0.0f);
	EXPECT_EQ(map.RequestExtraction(2, 2, 8.0f), 3.0f);
	EXPECT_EQ(map.GetMetalExtraction(2, 2), 8);
	map.RemoveExtraction(2, 2, 5.0f);
	EXPECT_EQ(map.GetMetalExtraction(2, 2), 3);
	EXPECT_EQ(map.GetMetalExtraction(2, 99), 3) << "clamped into the map";
	map.RemoveExtraction(2, 2, 10.0f);
	EXPECT_EQ(map.GetExtractionMap()[2 + 2 * 4], -7.0f) << "no lower bound";
}

TEST(MetalMap, WithoutAMetalSectionTheMapIsEmptyWithScaleOne)
{
	CMetalMap map;
	// The given scale is dropped for 1 when there are no cells. With 0.02, the 7 written below
	// would be clamped to 255 units and read back as about 5.1.
	map.Init(nullptr, 8, 8, 0.02f);
	EXPECT_EQ(map.GetMetalAmount(0, 0, 8, 8), 0.0f);
	map.SetMetalAmount(3, 3, 7.0f);
	EXPECT_EQ(map.GetMetalAmount(3, 3), 7.0f);
	// Palette entries take three bytes each; these are the second and third bytes of entry 200.
	EXPECT_EQ(map.GetTexturePalette()[200 * 3 + 1], 255);
	EXPECT_EQ(map.GetTexturePalette()[200 * 3 + 2], 145);
}

// Lua and AIs can ask before a map is loaded or after it is gone
TEST(MetalMap, AMapWithoutCellsAnswersZeroAndIgnoresWrites)
{
	// Three ways to have no cells: never initialised, killed after Init, and initialised with
	// sizes that are zero or negative.
	CMetalMap unloaded;
	CMetalMap killed;
	killed.Init(nullptr, 4, 4, 1.0f);
	killed.Kill();
	CMetalMap zeroSized;
	zeroSized.Init(nullptr, 0, -3, 1.0f);
	for (CMetalMap* map : {&unloaded, &killed, &zeroSized}) {
		map->SetMetalAmount(1, 1, 5.0f);
		EXPECT_EQ(map->GetMetalAmount(1, 1), 0.0f);
		EXPECT_EQ(map->GetMetalAmount(-5, -5, 9, 9), 0.0f);
		EXPECT_EQ(map->RequestExtraction(1, 1, 2.0f), 0.0f);
		map->RemoveExtraction(1, 1, 2.0f);
		EXPECT_EQ(map->GetMetalExtraction(1, 1), 0);
		EXPECT_EQ(map->GetSizeX(), 0);
	}
}
