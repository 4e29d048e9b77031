/*
 * Checks the resource handler's lookups, its view of the metal map and its map analyzers, and then
 * the arithmetic and defaults of the small resource records. The handler tests share one fixture,
 * which creates the instance, keeps a copy of the global map dimensions and undoes both after the
 * test. The record test at the end needs no handler and runs without the fixture.
 */
#include "Sim/Teams/ResourceHandler.h"

#include "Map/MetalMap.h"
#include "Map/ReadMap.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {
class ResourceHandlerTest : public testing::Test {
protected:
	ResourceHandlerTest() { CResourceHandler::CreateInstance(); }
	~ResourceHandlerTest() override
	{
		CResourceHandler::FreeInstance();
		// Drops a map that a test loaded, since OnlyMetalHasAMap expects to start without one.
		metalMap.Kill();
		mapDims = savedDims;
	}

	// Member initialisers run before the constructor body, so this reference is bound before
	// CreateInstance is called.
	CResourceHandler& rh = *CResourceHandler::GetInstance();
	MapDimensions savedDims = mapDims;
};
} // namespace

TEST_F(ResourceHandlerTest, BuiltInResourcesByNameAndId)
{
	struct Case {
		const char* name;
		int id;
	};
	// Names are matched with case and trailing spaces included. An unknown name gives -1, for
	// which GetResource returns null, so the second check covers failed lookups too.
	for (const Case& c : {Case{"metal", -1}, Case{"Metal", 0}, Case{"Energy", 1}, Case{"Metal ", -1}, Case{"", -1}}) {
		EXPECT_EQ(rh.GetResourceId(c.name), c.id) << '"' << c.name << '"';
		EXPECT_EQ(rh.GetResourceByName(c.name), rh.GetResource(c.id)) << c.name;
	}
	EXPECT_EQ(rh.GetMetalId(), 0);
	EXPECT_EQ(rh.GetEnergyId(), 1);
	EXPECT_EQ(rh.GetResource(2), nullptr);
	EXPECT_EQ(rh.GetResource(-1), nullptr);
	EXPECT_EQ(rh.GetResource(1)->optimum, std::numeric_limits<float>::max());
	EXPECT_EQ(rh.GetResource(1)->maxWorth, 0.0f);

	CResourceDescription oil;
	oil.name = "Oil";
	EXPECT_EQ(rh.AddResource(oil), 2);
	EXPECT_EQ(rh.GetResourceId("Oil"), 2);

	// The handler is still queried after being freed and must then find nothing. The fixture frees
	// it once more, so a repeated FreeInstance has to be harmless.
	CResourceHandler::FreeInstance();
	EXPECT_EQ(rh.GetResourceId("Metal"), -1);
	EXPECT_EQ(rh.GetResourceMapAnalyzer(0), nullptr);
}

TEST_F(ResourceHandlerTest, OnlyMetalHasAMap)
{
	EXPECT_EQ(rh.GetResourceMap(0), nullptr) << "no metal map loaded";
	EXPECT_EQ(rh.GetResourceMapSize(0), 0u);

	mapDims.mapx = 8;
	mapDims.mapy = 4;
	// The map below is sized from hmapx and hmapy, which this test does not set itself, so Derive
	// has to come first.
	mapDims.Derive();
	const std::vector<uint8_t> metal(static_cast<size_t>(mapDims.hmapx) * mapDims.hmapy, 9);
	metalMap.Init(metal.data(), mapDims.hmapx, mapDims.hmapy, 1.0f);

	ASSERT_NE(rh.GetResourceMap(0), nullptr);
	EXPECT_EQ(rh.GetResourceMap(0)[0], 9);
	EXPECT_EQ(rh.GetResourceMapWidth(0), static_cast<size_t>(mapDims.hmapx));
	EXPECT_EQ(rh.GetResourceMapHeight(0), static_cast<size_t>(mapDims.hmapy));
	EXPECT_EQ(rh.GetResourceMapSize(0), metal.size());
	EXPECT_EQ(rh.GetResourceMap(1), nullptr);
	EXPECT_EQ(rh.GetResourceMapSize(1), 0u);
	EXPECT_EQ(rh.GetResourceMapWidth(5), 0u);
}

TEST_F(ResourceHandlerTest, AnalyzersInitialiseOnFirstUseOnly)
{
	EXPECT_EQ(rh.GetResourceMapAnalyzer(2), nullptr);
	CResourceMapAnalyzer* first = rh.GetResourceMapAnalyzer(0);
	ASSERT_NE(first, nullptr);
	EXPECT_TRUE(first->IsInitialised());
	// a second search would find the empty map's no spots again
	first->spots.emplace_back(8.0f, 1.0f, 8.0f);
	EXPECT_EQ(rh.GetResourceMapAnalyzer(0), first);
	EXPECT_EQ(first->spots.size(), 1u);
}

TEST(ResourceRecords, PacksAndOrderDefaults)
{
	SResourcePack p(1.0f, 2.0f);
	p += SResourcePack(0.5f, 0.5f);
	// Index 1 is the second constructor argument: 2.0 + 0.5 - 1.0 = 1.5.
	p[1] -= 1.0f;
	EXPECT_EQ(p, SResourcePack(1.5f, 1.5f));
	EXPECT_EQ(p * 2.0f, SResourcePack(3.0f, 3.0f));
	EXPECT_EQ(p - SResourcePack(1.5f, 0.5f), SResourcePack(0.0f, 1.0f));
	EXPECT_EQ(SResourcePack(2.0f, 3.0f) * SResourcePack(4.0f, 5.0f), SResourcePack(8.0f, 15.0f));

	const SResourceOrder order;
	EXPECT_TRUE(order.useIncomeMultiplier);
	EXPECT_FALSE(order.quantum || order.overflow || order.separate);
	EXPECT_EQ(order.use, SResourcePack());
	EXPECT_EQ(SResourcePack::creg_class.members.size(), 1u) << "saved as one array";
}
