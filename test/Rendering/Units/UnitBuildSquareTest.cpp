// The build-square preview: the outline grid and its colours, the cache of
// footprint tests, and the preview over the unit test world with the engine's
// drawing switched off (the test, the call-in and the answer remain).
#include "Rendering/Units/UnitBuildSquare.h"

#include "LuaHosting/EventClient.h"
#include "LuaHosting/EventHandler.h"
#include "Rendering/Units/UnitDrawerFixture.h"
#include "Sim/Units/CommandAI/BuildInfo.h"
#include "Records/Command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
std::uint32_t Rgba(const SColor& c)
{
	// Red ends up in the top byte and alpha in the lowest, so 0xE50000B2 reads as red 229, green
	// 0, blue 0, alpha 178. The casts come before the shifts because a byte promoted to int could
	// be shifted into the sign bit.
	return (std::uint32_t(c.r) << 24) | (std::uint32_t(c.g) << 16) | (std::uint32_t(c.b) << 8) | c.a;
}

/// Records the previews Lua is told of.
class CBuildSquareListener : public CEventClient {
public:
	// The listener is registered for just its own lifetime. Without the removal in the destructor
	// the handler would go on calling a dead object.
	CBuildSquareListener() : CEventClient("[BuildSquareListener]", 1, false) { eventHandler.AddClient(this); }
	~CBuildSquareListener() override { eventHandler.RemoveClient(this); }
	bool WantsEvent(const std::string& name) override { return name == "DrawBuildSquare"; }
	void DrawBuildSquare(int unitDefID, int x, int z, int facing, const std::vector<unsigned char>& states) override
	{
		calls.push_back({unitDefID, x, z, facing, states});
	}
	struct SCall {
		int def, x, z, facing;
		std::vector<unsigned char> states;
	};
	std::vector<SCall> calls;
};
} // namespace

TEST(BuildSquare, SquaresAreColouredByTheirState)
{
	struct SCase {
		std::uint8_t status;
		bool canBuild;
		std::uint32_t rgba;
		const char* why;
	};
	// The cases with status 3 are the pair that shows canBuild at work: the same free square turns
	// from green to yellow when the building as a whole does not fit.
	const SCase cases[] = {
	    {0, true, 0xE50000B2, "blocked"},
	    {1, false, 0xE5CC00B2, "a unit that can move away"},
	    {2, true, 0xE5CC00B2, "a reclaimable feature"},
	    {3, true, 0x00E500B2, "free, and the building fits"},
	    {3, false, 0xE5CC00B2, "free, but the building does not fit"},
	    {4, true, 0xE50000B2, "no such state"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(Rgba(BuildSquareColor(c.status, c.canBuild)), c.rgba);
	}
}

TEST(BuildSquare, TheGridStartsAtTheFootprintCornerAndOutlinesEverySquare)
{
	const std::vector<std::uint8_t> statuses = {3, 3, 3, 3, 2, 3, 3, 3, 3};
	const SBuildSquareGrid grid = MakeBuildSquareGrid(float3(100, 0, 60), 3, 3, 12.5f, statuses, true);
	// Nine squares with 4 corners each make 36 vertices, and 4 edges of 2 indices each make 72
	// indices.
	ASSERT_EQ(grid.verts.size(), 36u);
	ASSERT_EQ(grid.indices.size(), 72u);
	// By whole squares of 8, x 100 is square 12 and z 60 is square 7. Half the footprint, 3 / 2 =
	// 1, is taken off both.
	EXPECT_EQ(grid.verts[0].pos, float3(88, 12.5f, 48)) << "(12 - 1) * 8 and (7 - 1) * 8";
	EXPECT_EQ(grid.verts[2].pos, float3(96, 12.5f, 56));
	// Square 8 is column 2, row 2. Its vertex 3 has the left x, 88 + 16 = 104, and the far z, 48 +
	// 24 = 72, as the corners run round the square.
	EXPECT_EQ(grid.verts[4 * 8 + 3].pos, float3(104, 12.5f, 72)) << "the last square, row by row";
	EXPECT_EQ(Rgba(grid.verts[4 * 4].color), 0xE5CC00B2u) << "the middle square holds a feature";
	EXPECT_EQ(Rgba(grid.verts[0].color), 0x00E500B2u);
	// These are the second square's eight indices: four separate line segments, the last one
	// leading back to vertex 4.
	EXPECT_EQ(std::vector<std::uint32_t>(grid.indices.begin() + 8, grid.indices.begin() + 16),
	          (std::vector<std::uint32_t>{4, 5, 5, 6, 6, 7, 7, 4}));
	// a short status list leaves the rest blocked
	const SBuildSquareGrid shortGrid = MakeBuildSquareGrid(float3(100, 0, 60), 2, 1, 0, {3}, true);
	EXPECT_EQ(Rgba(shortGrid.verts[4].color), 0xE50000B2u);
}

TEST(BuildSquare, CachedTestsLiveFiveFramesAndAPausedGameKeepsAFewOnly)
{
	UnitDef a, b;
	CBuildSquareCache cache;
	cache.Add({&a, float3(8, 0, 8), 0, 100, true, {3}});
	struct SCase {
		const UnitDef* def;
		float3 pos;
		int facing;
		bool found;
		const char* why;
	};
	const SCase cases[] = {
	    {&a, float3(8, 0, 8), 0, true, "the same site"},
	    {&b, float3(8, 0, 8), 0, false, "another definition"},
	    {&a, float3(8, 0, 8), 1, false, "another facing"},
	    {&a, float3(16, 0, 8), 0, false, "another place"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(cache.Find(BuildInfo(c.def, c.pos, c.facing)).has_value(), c.found);
	}
	// The entry was made at frame 100. At 105 its age is 5 and it stays, at 106 it is 6 and it
	// goes.
	cache.Age(105);
	EXPECT_EQ(cache.Size(), 1u) << "five frames on it still counts";
	cache.Age(106);
	EXPECT_EQ(cache.Size(), 0u);

	// All 200 entries carry the same frame, so age can't choose between them: the order of adding
	// decides, and x = 0 goes before x = 1592.
	for (int i = 0; i < 200; ++i)
		cache.Add({&a, float3(8.0f * static_cast<float>(i), 0, 8), 0, 100, true, {3}});
	EXPECT_EQ(cache.Size(), CBuildSquareCache::MaxEntries);
	EXPECT_FALSE(cache.Find(BuildInfo(&a, float3(0, 0, 8), 0)).has_value()) << "the oldest went";
	EXPECT_TRUE(cache.Find(BuildInfo(&a, float3(8 * 199, 0, 8), 0)).has_value());
}

TEST_F(UnitDrawerTest, TheBuildPreviewTestsOnceInFiveFramesAndTellsLuaEvenWhenNotDrawing)
{
	CUnitDrawer::SelectImplementation(true, true, true);
	// The switch is static and outlives this test, so the last line turns it on again for the
	// tests that follow.
	CUnitDrawer::engineBuildSquareRendering = false;
	CBuildSquareListener listener;
	gs->frameNum = 10;
	const BuildInfo site(Def("post"), float3(300, GroundHeight, 300), 0);
	EXPECT_TRUE(CUnitDrawer::GetDrawer()->ShowUnitBuildSquare(site, {}));
	ASSERT_EQ(listener.calls.size(), 1u);
	EXPECT_EQ(listener.calls[0].def, Def("post")->id);
	EXPECT_EQ(listener.calls[0].x, 300);
	// One state per footprint square, where 3 means free.
	const std::vector<unsigned char> allFree(static_cast<std::size_t>(site.GetXSize() * site.GetZSize()), 3);
	EXPECT_EQ(listener.calls[0].states, allFree);

	// a tank moves onto the site: a preview within five frames still answers from the cache
	ASSERT_NE(Spawn("tank", 300, 300, 0), nullptr);
	// The first preview was at frame 10, so 15 is the last frame its result may serve and 16 the
	// first that needs a new test.
	gs->frameNum = 15;
	EXPECT_TRUE(CUnitDrawer::GetDrawer()->ShowUnitBuildSquare(site, {}));
	EXPECT_EQ(listener.calls.size(), 2u) << "Lua hears of every preview";
	gs->frameNum = 16;
	CUnitDrawer::GetDrawer()->ShowUnitBuildSquare(site, {});
	// Call 1 is the preview of frame 15: it still reports free squares although the tank already
	// stood there.
	EXPECT_EQ(listener.calls[1].states, allFree);
	EXPECT_NE(listener.calls.back().states, allFree) << "tested anew";
	CUnitDrawer::engineBuildSquareRendering = true;
}
