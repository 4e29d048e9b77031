/*
 * Packs small hand-made entry sets with the row, quadtree, legacy and multi-page allocators and
 * compares the resulting texel rectangles, atlas sizes and page counts, then packs random sets and
 * checks them for overlap. Limits such as SetMaxSize go in first, then AddEntry, then Allocate,
 * and only then are placements read back. The helpers work through IAtlasAllocator, so one checker
 * serves every allocator. Row packing stores z and w one past the last texel, while the quadtree
 * and legacy packers store the last texel itself.
 */
#include "Rendering/Textures/LegacyAtlasAlloc.h"
#include "Rendering/Textures/MultiPageAtlasAlloc.h"
#include "Rendering/Textures/QuadtreeAtlasAlloc.h"
#include "Rendering/Textures/RowAtlasAlloc.h"

#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>

namespace {
struct Rect {
	float x, y, z, w;
	int page;
};

// An unknown name yields the shared default texture instead of an error, so a misspelt name shows
// up only as wrong coordinates.
Rect Placed(const IAtlasAllocator& a, const std::string& name)
{
	const AtlasedTexture& t = a.GetEntry(name);
	return {t.x, t.y, t.z, t.w, t.pageNum};
}

// Exact float comparison works because placements are small whole texel numbers. The page is not
// compared.
void ExpectRect(const Rect& r, float x, float y, float z, float w)
{
	EXPECT_EQ(r.x, x);
	EXPECT_EQ(r.y, y);
	EXPECT_EQ(r.z, z);
	EXPECT_EQ(r.w, w);
}

/// Every placement lies inside the atlas and no two on one page overlap; `onePast`
/// tells the allocator's convention for z and w; `unplaced` are the entries that failed.
void ExpectSoundPacking(const IAtlasAllocator& a, bool onePast, const std::vector<std::string>& unplaced = {})
{
	// Half-open box, whatever the allocator's convention: an entry 10 wide at x 11 gets x1 = 21,
	// which must match z = 21 for rows and z = 20 for the others.
	struct Box {
		int x0, y0, x1, y1, page;
		std::string name;
	};
	std::vector<Box> boxes;
	const int2 size = a.GetAtlasSize();
	for (const auto& [name, e] : a.GetEntries()) {
		// Entries without area cover no texels, and failed ones keep a zero rectangle that would
		// not match their size.
		if (e.size.x <= 0 || e.size.y <= 0 || std::find(unplaced.begin(), unplaced.end(), name) != unplaced.end())
			continue;
		const AtlasedTexture& t = e.texCoords;
		Box b{int(t.x), int(t.y), int(t.x) + e.size.x, int(t.y) + e.size.y, t.pageNum, name};
		EXPECT_EQ(int(t.z), onePast ? b.x1 : b.x1 - 1) << name;
		EXPECT_EQ(int(t.w), onePast ? b.y1 : b.y1 - 1) << name;
		EXPECT_GE(b.x0, 0) << name;
		EXPECT_GE(b.y0, 0) << name;
		EXPECT_LE(b.x1, size.x) << name;
		EXPECT_LE(b.y1, size.y) << name;
		boxes.push_back(b);
	}
	for (std::size_t i = 0; i < boxes.size(); ++i) {
		for (std::size_t j = i + 1; j < boxes.size(); ++j) {
			const Box& p = boxes[i];
			const Box& q = boxes[j];
			// Boxes that merely touch count as apart, so this does not test the padding between
			// entries.
			const bool apart = p.page != q.page || p.x1 <= q.x0 || q.x1 <= p.x0 || p.y1 <= q.y0 || q.y1 <= p.y0;
			EXPECT_TRUE(apart) << p.name << " overlaps " << q.name;
		}
	}
}
} // namespace

TEST(AtlasAllocator, MinDimAndPaddingFollowTheSmallestEntry)
{
	CRowAtlasAlloc a;
	EXPECT_EQ(a.GetMinDim(), 1);
	EXPECT_EQ(a.GetReqNumTexLevels(), 1);
	a.AddEntry("big", {40, 40});
	a.AddEntry("small", {5, 9});
	EXPECT_EQ(a.GetMinDim(), 5);
	a.AddEntry("small", {50, 50});
	EXPECT_EQ(a.GetMinDim(), 5) << "the smallest size only falls until clear";
	a.AddEntry("flat", {7, 0});
	EXPECT_EQ(a.GetMinDim(), 0);
	EXPECT_EQ(a.GetReqNumTexLevels(), 0);
	EXPECT_EQ(a.GetPadding(), 1);
	a.clear();
	EXPECT_EQ(a.GetMinDim(), 1);
}

TEST(AtlasAllocator, NormalisedCoordinatesUseCentresOrEdges)
{
	CQuadtreeAtlasAlloc a;
	a.AddEntry("a", {32, 32});
	a.AddEntry("b", {32, 32});
	ASSERT_TRUE(a.Allocate());
	ASSERT_EQ(a.GetAtlasSize(), int2(64, 32));
	ExpectRect(Placed(a, "b"), 0, 0, 31, 31);
	// Centres add half a texel to both ends, (0 + 0.5) / 64 and (31 + 0.5) / 64; edges run from 0
	// to (31 + 1) / 64.
	const AtlasedTexture c = a.GetTexCoordsCntr("b");
	EXPECT_FLOAT_EQ(c.x, 0.5f / 64);
	EXPECT_FLOAT_EQ(c.z, 31.5f / 64);
	const AtlasedTexture e = a.GetTexCoordsEdge("b");
	EXPECT_FLOAT_EQ(e.x, 0.0f);
	EXPECT_FLOAT_EQ(e.z, 32.0f / 64);
	const AtlasedTexture none = a.GetTexCoordsEdge("missing");
	EXPECT_EQ(none.x + none.y + none.z + none.w, 0.0f);
	EXPECT_EQ(&a.GetEntry("missing"), &AtlasedTexture::DefaultAtlasTexture);
}

TEST(AtlasAllocator, ReAddingResetsThePlacement)
{
	CQuadtreeAtlasAlloc a;
	a.AddEntry("a", {4, 4});
	a.AddEntry("b", {4, 4});
	ASSERT_TRUE(a.Allocate());
	// "b" is placed first and sits at the origin, so only "a" has a nonzero position whose reset
	// can be seen.
	EXPECT_NE(Placed(a, "a").x + Placed(a, "a").y, 0.0f);
	a.AddEntry("a", {4, 4});
	ExpectRect(Placed(a, "a"), 0, 0, 0, 0);
}

TEST(RowAtlasAlloc, PlacesRowsAsSpecified)
{
	{
		CRowAtlasAlloc a;
		EXPECT_TRUE(a.Allocate());
		EXPECT_EQ(a.GetAtlasSize(), int2(256, 0));
	}
	{
		CRowAtlasAlloc a;
		a.AddEntry("a", {10, 10});
		a.AddEntry("b", {10, 10});
		ASSERT_TRUE(a.Allocate());
		ExpectRect(Placed(a, "b"), 0, 0, 10, 10);
		// One texel of padding follows "b", which ends at 10, so "a" starts at 11. The row height
		// is likewise 10 + 1.
		ExpectRect(Placed(a, "a"), 11, 0, 21, 10);
		EXPECT_EQ(a.GetAtlasSize(), int2(256, 11));
	}
	{
		CRowAtlasAlloc a;
		a.AddEntry("tall", {200, 300});
		ASSERT_TRUE(a.Allocate());
		EXPECT_EQ(a.GetAtlasSize(), int2(512, 301));
	}
}

TEST(RowAtlasAlloc, BatchesFillTheEndsOfEarlierRows)
{
	CRowAtlasAlloc a;
	a.AddEntry("first", {250, 20});
	a.AddEntry("low", {10, 5});
	ASSERT_TRUE(a.Allocate());
	// After "first" the row is used up to 251, and 251 + 10 exceeds the width of 256, so "low"
	// opens a row at y = 21.
	ExpectRect(Placed(a, "low"), 0, 21, 10, 26);
	// Clearing drops the entries but not the rows, so the next batch continues behind the earlier
	// placements. "tiny" ends at 255 and its padding reaches exactly 256.
	a.clear();
	a.AddEntry("tiny", {4, 20});
	a.AddEntry("short", {4, 5});
	ASSERT_TRUE(a.Allocate());
	ExpectRect(Placed(a, "tiny"), 251, 0, 255, 20);
	ExpectRect(Placed(a, "short"), 11, 21, 15, 26);
	EXPECT_EQ(a.GetAtlasSize(), int2(256, 27)) << "no new row was opened";
}

TEST(RowAtlasAlloc, OverwideAndOvertallEntriesStayInsideTheMaximum)
{
	CRowAtlasAlloc a;
	a.SetMaxSize(1024, 512);
	a.AddEntry("wide", {700, 10});
	a.AddEntry("toowide", {2000, 10});
	a.AddEntry("tootall", {10, 600});
	a.AddEntry("small", {8, 8});
	// The result is false as soon as some entry fails, yet the ones that fit are still placed.
	EXPECT_FALSE(a.Allocate());
	EXPECT_EQ(Placed(a, "wide").z, 700.0f);
	EXPECT_LE(a.GetAtlasSize().x, 1024);
	EXPECT_LE(a.GetAtlasSize().y, 512);
	ExpectRect(Placed(a, "toowide"), 0, 0, 0, 0);
	ExpectRect(Placed(a, "tootall"), 0, 0, 0, 0);
	EXPECT_EQ(Placed(a, "small").z - Placed(a, "small").x, 8.0f);
	ExpectSoundPacking(a, true, {"toowide", "tootall"});
}

TEST(RowAtlasAlloc, StartSizeIsClampedToTheMaximum)
{
	// Rows otherwise start 256 wide. With padding each entry needs 61 by 31, so two rows take 62
	// of the 64 texels.
	CRowAtlasAlloc a;
	a.SetMaxSize(64, 64);
	a.AddEntry("a", {60, 30});
	a.AddEntry("b", {60, 30});
	EXPECT_TRUE(a.Allocate());
	EXPECT_LE(a.GetAtlasSize().x, 64);
	ExpectSoundPacking(a, true);
}

TEST(QuadtreeAtlasAlloc, NodesFollowTheEntryShape)
{
	struct Case {
		int2 size;
		int2 atlas;
		const char* why;
	};
	const Case cases[] = {
	    {{20, 20}, {32, 32}, "the root is taken whole"},
	    {{20, 10}, {32, 16}, "a wide entry takes the upper quarters"},
	    {{10, 20}, {32, 32}, "a tall entry takes the left quarters"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		CQuadtreeAtlasAlloc a;
		a.AddEntry("e", c.size);
		ASSERT_TRUE(a.Allocate());
		// The atlas height shrinks to the used half for the wide entry, but the width stays 32 for
		// the tall one.
		EXPECT_EQ(a.GetAtlasSize(), c.atlas);
		ExpectRect(Placed(a, "e"), 0, 0, float(c.size.x - 1), float(c.size.y - 1));
	}
	CQuadtreeAtlasAlloc tiny;
	tiny.AddEntry("dot", {1, 1});
	ASSERT_TRUE(tiny.Allocate());
	// Levels are counted down to one texel: 8, 4, 2, 1.
	EXPECT_EQ(tiny.GetReqNumTexLevels(), 4) << "an 8-texel node is the smallest";
}

TEST(QuadtreeAtlasAlloc, RootGrowsAboveAFullTree)
{
	CQuadtreeAtlasAlloc a;
	a.AddEntry("b", {40, 40});
	a.AddEntry("a", {40, 40});
	ASSERT_TRUE(a.Allocate());
	ExpectRect(Placed(a, "b"), 0, 0, 39, 39);
	// A 40-texel square needs a 64-texel node, which "b" fills. The root becomes 128 wide and "a"
	// takes the quarter at x = 64, ending at 64 + 39 = 103; the empty lower half is trimmed.
	ExpectRect(Placed(a, "a"), 64, 0, 103, 39);
	EXPECT_EQ(a.GetAtlasSize(), int2(128, 64));
}

TEST(QuadtreeAtlasAlloc, EntryBeyondTheLimitFailsWithItsName)
{
	// The capture has to exist before Allocate, which writes the message searched for below.
	CLogCapture log;
	CQuadtreeAtlasAlloc a;
	a.SetMaxSize(64, 64);
	a.AddEntry("banner", {100, 10});
	a.AddEntry("icon", {16, 16});
	EXPECT_FALSE(a.Allocate());
	EXPECT_NE(log.AllText().find("CQuadtreeAtlasAlloc full: failed to add banner"), std::string::npos);
	ExpectSoundPacking(a, false, {"banner"});
}

TEST(LegacyAtlasAlloc, ShelvesCornersAndRestarts)
{
	{
		CLegacyAtlasAlloc a;
		EXPECT_TRUE(a.Allocate());
		EXPECT_EQ(a.GetAtlasSize(), int2(0, 0));
	}
	{
		CLegacyAtlasAlloc a;
		a.AddEntry("big", {20, 20});
		a.AddEntry("c", {8, 8});
		a.AddEntry("b", {8, 8});
		a.AddEntry("a", {8, 8});
		ASSERT_TRUE(a.Allocate());
		ExpectRect(Placed(a, "big"), 0, 0, 19, 19);
		ExpectRect(Placed(a, "c"), 21, 0, 28, 7);
		ExpectRect(Placed(a, "b"), 22, 9, 29, 16);
		ExpectRect(Placed(a, "a"), 0, 21, 7, 28);
		// The size includes padding after the outermost entries: "b" covers x up to 29, giving 30
		// + 1 = 31, and "a" covers y up to 28, giving 29 + 1 = 30.
		EXPECT_EQ(a.GetAtlasSize(), int2(31, 30));
	}
	{
		CLegacyAtlasAlloc a;
		a.AddEntry("wide", {40, 10});
		ASSERT_TRUE(a.Allocate());
		ExpectRect(Placed(a, "wide"), 0, 0, 39, 9);
		EXPECT_EQ(a.GetAtlasSize(), int2(41, 11));
	}
	{
		CLegacyAtlasAlloc a;
		a.SetMaxSize(32, 32);
		a.AddEntry("wide", {40, 10});
		EXPECT_FALSE(a.Allocate());
	}
}

TEST(MultiPageAtlasAlloc, PageCountFollowsTheArea)
{
	{
		MultiPageAtlasAlloc<CRowAtlasAlloc> a;
		a.SetMaxSize(64, 64);
		for (int i = 0; i < 6; ++i)
			a.AddEntry("e" + std::to_string(i), {20, 48}); // 1.4 pages of area
		ASSERT_TRUE(a.Allocate());
		// Three entries fit side by side on a page (3 * 21 = 63), so two pages can hold all six;
		// the bound leaves room for a looser packing.
		EXPECT_GE(a.GetNumPages(), 2);
		ExpectSoundPacking(a, true);
	}
	{
		MultiPageAtlasAlloc<CLegacyAtlasAlloc> a;
		a.SetMaxSize(32, 32);
		a.SetMaxTexLevel(1); // the pages' default padding follows the levels
		// With one texel of padding, 31 + 1 fills a 32-texel page, so each of these needs a page
		// of its own and leaves no room for the later 10-texel squares.
		a.AddEntry("c", {31, 31});
		a.AddEntry("d", {31, 31});
		ASSERT_TRUE(a.Allocate());
		EXPECT_EQ(a.GetNumPages(), 2);
		EXPECT_EQ(Placed(a, "d").page, 0) << "equal areas: the greater name first";
		EXPECT_EQ(Placed(a, "c").page, 1);
		a.AddEntry("b", {10, 10});
		a.AddEntry("a", {10, 10});
		ASSERT_TRUE(a.Allocate());
		EXPECT_EQ(a.GetNumPages(), 3) << "two pages overflow, so a third is tried";
		EXPECT_EQ(Placed(a, "b").page, 2);
		EXPECT_EQ(Placed(a, "a").page, 2);
		ExpectSoundPacking(a, false);
	}
	{
		MultiPageAtlasAlloc<CLegacyAtlasAlloc> a;
		a.SetMaxSize(32, 32);
		a.SetMaxTexLevel(1);
		for (int i = 0; i < 17; ++i)
			a.AddEntry("p" + std::to_string(i), {31, 31});
		EXPECT_FALSE(a.Allocate()) << "a 17th page is past the limit";
	}
	{
		MultiPageAtlasAlloc<CQuadtreeAtlasAlloc> a;
		EXPECT_EQ(a.GetNumPages(), 0);
		a.AddEntry("flat", {0, 4});
		ASSERT_TRUE(a.Allocate());
		EXPECT_EQ(a.GetNumPages(), 1) << "zero-area entries still get a page";
		a.SetMaxSize(0, 64);
		EXPECT_FALSE(a.Allocate());
	}
}

TEST(AtlasAllocator, RandomEntrySetsPackSoundly)
{
	// The fixed seed and plain remainders, rather than a library distribution, give the same sets
	// on every platform.
	std::mt19937 rng(7);
	for (int round = 0; round < 40; ++round) {
		std::vector<std::unique_ptr<IAtlasAllocator>> all;
		all.push_back(std::make_unique<CRowAtlasAlloc>());
		all.push_back(std::make_unique<CQuadtreeAtlasAlloc>());
		all.push_back(std::make_unique<CLegacyAtlasAlloc>());
		all.push_back(std::make_unique<MultiPageAtlasAlloc<CRowAtlasAlloc>>());
		all.push_back(std::make_unique<MultiPageAtlasAlloc<CQuadtreeAtlasAlloc>>());
		all.push_back(std::make_unique<MultiPageAtlasAlloc<CLegacyAtlasAlloc>>());
		const int count = 1 + int(rng() % 60);
		const int maxSide = 1 + int(rng() % 200);
		std::vector<std::pair<std::string, int2>> set;
		// Sides may be 0 and names may repeat, in which case the last size added counts. Even 60
		// squares of 199 texels cover under 2.4 million of the 16.7 million texels available, so
		// success is expected below.
		for (int i = 0; i < count; ++i)
			set.push_back({"t" + std::to_string(rng() % 1000), {int(rng() % maxSide), int(rng() % maxSide)}});
		for (std::size_t k = 0; k < all.size(); ++k) {
			SCOPED_TRACE("allocator " + std::to_string(k) + " round " + std::to_string(round));
			IAtlasAllocator& a = *all[k];
			a.SetMaxSize(4096, 4096);
			a.SetMaxTexLevel(1 + int(rng() % 3));
			for (const auto& [name, size] : set)
				a.AddEntry(name, size);
			EXPECT_TRUE(a.Allocate());
			// Indices 0 and 3 are the row packer and its multi-page form, so this test depends on
			// the order in which the list was filled.
			ExpectSoundPacking(a, k == 0 || k == 3);
		}
	}
}
