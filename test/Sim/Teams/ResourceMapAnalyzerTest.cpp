// The extractor-spot search: single squares and patches with exact spots and worths,
// ties, the poorest value kept, wide reaches, the sliding sums against a plain search,
// the nearest-spot choice, and the cache file read back, refused and named safely.
#include "ResourceSpotsReference.h"
#include "TeamTestUtil.h"

#include "Map/MetalMap.h"
#include "Sim/Teams/ResourceHandler.h"
#include "Sim/Teams/ResourceMapAnalyzer.h"
#include "System/FileSystem/ScopedDataDirs.h"
#include "System/Log/LogCapture.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace {
// Squares per side. The 4096 in the expected averages is the square of this.
constexpr int MapSize = 64;

struct SMap {
	std::vector<uint8_t> amounts = std::vector<uint8_t>(MapSize * MapSize, 0);
	// Returns the map itself, so that a case can chain several squares in one expression.
	SMap& Set(int x, int z, uint8_t v)
	{
		amounts[z * MapSize + x] = v;
		return *this;
	}
};

CResourceMapAnalyzer Analyze(const SMap& map, float radius, float worth = 1.0f)
{
	CResourceMapAnalyzer a;
	a.InitFrom(map.amounts, MapSize, MapSize, radius, worth);
	return a;
}

// A square is 16 units wide, so square 20 has its centre at 20 * 16 + 8 = 328.
float Centre(int square)
{
	return float(square * 16 + 8);
}

// Builds a cache file in memory: a 4-byte count, a 4-byte average, then three floats for each
// spot. The count is written as given and need not match the values, which lets tests make broken
// files.
std::vector<uint8_t> CacheBytes(int32_t count, float average, const std::vector<float>& values)
{
	std::vector<uint8_t> bytes(8 + values.size() * 4);
	std::memcpy(bytes.data(), &count, 4);
	std::memcpy(bytes.data() + 4, &average, 4);
	// An empty vector may return a null pointer, which memcpy must not get even for zero bytes.
	if (!values.empty())
		std::memcpy(bytes.data() + 8, values.data(), values.size() * 4);
	return bytes;
}
} // namespace

TEST(ResourceMapAnalyzer, FindsTheSpotsOfSmallMaps)
{
	// radius 80: a reach of 5 squares
	struct Case {
		SMap map;
		float radius;
		// x and z are the centre of the spot's square in world units, and y is its worth.
		std::vector<float3> spots;
		// All metal on the map divided by all squares, without the worth factor: two squares of
		// 200 give 400 / 4096.
		float average;
		const char* why;
	} const cases[] = {
	    {SMap(), 80.0f, {}, 0.0f, "no metal, no spots"},
	    {SMap().Set(20, 30, 255), 80.0f, {float3(Centre(20), 255.0f * 3.0f, Centre(25))}, 255.0f / 4096.0f,
	     "one square: the first square whose disc holds it, five rows above"},
	    {SMap().Set(40, 30, 200).Set(10, 30, 200), 80.0f,
	     {float3(Centre(10), 600.0f, Centre(25)), float3(Centre(40), 600.0f, Centre(25))}, 400.0f / 4096.0f,
	     "equal patches: the lower index first"},
	    {SMap().Set(10, 10, 255).Set(40, 40, 49), 80.0f, {float3(Centre(10), 765.0f, Centre(5))}, 304.0f / 4096.0f,
	     "a second patch scaled to 49 is too poor"},
	    {SMap().Set(10, 10, 255).Set(40, 40, 50), 80.0f,
	     {float3(Centre(10), 765.0f, Centre(5)), float3(Centre(40), 150.0f, Centre(35))}, 305.0f / 4096.0f,
	     "one scaled to 50 is not"},
	    {SMap().Set(3, 3, 100).Set(4, 3, 200), -16.0f,
	     {float3(Centre(4), 600.0f, Centre(3)), float3(Centre(3), (127.0f * 3.0f * 200.0f) / 255.0f, Centre(3))},
	     300.0f / 4096.0f,
	     "a negative reach counts as none: every square is its own disc"},
	};
	// The richest disc is scaled to 255 and the others in proportion, rounded down; a spot is then
	// worth scaled * 3 * richest / 255. In the last case 100 beside 200 scales to 127.5, cut to
	// 127, so it is worth about 298.8 and not 300. Spots are compared in order, the richest first.
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		const CResourceMapAnalyzer a = Analyze(c.map, c.radius, 3.0f);
		EXPECT_EQ(a.numSpotsFound, static_cast<int>(c.spots.size()));
		EXPECT_EQ(a.GetSpots(), c.spots);
		EXPECT_FLOAT_EQ(a.GetAverageIncome(), c.average);
	}
}

TEST(ResourceMapAnalyzer, WideReachesAndEmptyMapsStayInRange)
{
	// 255 times a disc of radius 110 full of 255 is beyond 32 bits
	const int size = 230;
	// On 230 squares a disc of this reach fits only around centres 110 to 119, so the first full
	// one is at (110, 110).
	const int reach = 110;
	const std::vector<uint8_t> full(size * size, 255);
	CResourceMapAnalyzer wide;
	wide.InitFrom(full, size, size, float(reach * 16), 1.0f);
	// Counts the disc row by row, each row being 2 * floor(sqrt(reach^2 - d^2)) + 1 squares wide.
	// That is about 38,000 squares, and times 255 * 255 about 2.47 billion, more than a signed
	// 32-bit integer holds.
	int64_t discSquares = 0;
	for (int d = -reach; d <= reach; ++d)
		discSquares += 2 * static_cast<int>(math::sqrt(float(reach * reach) - float(d * d))) + 1;
	ASSERT_GE(wide.numSpotsFound, 1);
	EXPECT_EQ(wide.spots[0], float3(Centre(reach), (255.0f * 1.0f * float(discSquares * 255)) / 255.0f, Centre(reach)))
	    << "the first full disc scales to 255";
	// A sum that overflowed could turn up here as a negative worth.
	for (const float3& s : wide.spots)
		EXPECT_GT(s.y, 0.0f);

	CResourceMapAnalyzer none;
	none.InitFrom({}, 0, 0, 80.0f, 1.0f);
	EXPECT_EQ(none.numSpotsFound, 0);
	EXPECT_EQ(none.GetAverageIncome(), 0.0f) << "no squares average 0, not 0 / 0";
}

TEST(ResourceMapAnalyzer, SlidingSumsFindWhatSummingEveryDiscFinds)
{
	std::mt19937 rng(77);
	// Draws from 0 to n - 1. The standard fixes the output of mt19937 but not that of its
	// distributions, so the plain remainder gives the same maps with every library.
	const auto below = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
	// Except for 0, no radius is a whole number of 16-unit squares; 40 is 2.5 and 200 is 12.5.
	// Both searches must therefore turn a radius into a reach in the same way.
	for (const float radius : {0.0f, 40.0f, 100.0f, 200.0f}) {
		for (int round = 0; round < 4; ++round) {
			SCOPED_TRACE(testing::Message() << "radius " << radius << " round " << round);
			const int w = 20 + below(40);
			const int h = 20 + below(40);
			std::vector<uint8_t> map(w * h, 0);
			// the last round's map holds metal on every square: a taken spot clears a full
			// disc, whose sums are slid again rather than subtracted square by square
			if (round == 3) {
				for (uint8_t& v : map)
					v = static_cast<uint8_t>(1 + below(255));
			}
			// patches of metal on a mostly empty map, with some wide flat fields for ties
			for (int p = 0; p < 12; ++p) {
				const int x = below(w);
				const int z = below(h);
				const uint8_t v = static_cast<uint8_t>(below(256));
				// Patches are 3 x 3, cut off at the far edges, and later ones overwrite earlier
				// ones.
				for (int dz = 0; dz < 3 && z + dz < h; ++dz)
					for (int dx = 0; dx < 3 && x + dx < w; ++dx)
						map[(z + dz) * w + x + dx] = v;
			}
			CResourceMapAnalyzer a;
			a.InitFrom(map, w, h, radius, 2.0f);
			const SReferenceSpots ref = ReferenceSpotSearch(map, w, h, radius, 2.0f);
			// The comparison is exact, in value and in order, so ties must be broken alike and the
			// floats computed alike.
			EXPECT_EQ(a.GetSpots(), ref.spots);
			EXPECT_EQ(a.GetAverageIncome(), ref.average);
		}
	}
}

TEST(ResourceMapAnalyzer, NearestSpotTakesOnlyStrictlyBetterOnes)
{
	CResourceMapAnalyzer a;
	// both worth 0.01 to a builder at the origin: the first stays
	a.spots = {float3(150.0f, 3.0f, 0.0f), float3(0.0f, 2.0f, 50.0f)};
	// The numbers fit a score of y / (distance + 150): 3 / 300 and 2 / 200 are both 0.01. The spot
	// added next scores 2.1 / 200 = 0.0105 and wins although it comes last.
	EXPECT_EQ(a.GetNearestSpot(float3(), 0), float3(150.0f, 3.0f, 0.0f));
	a.spots.push_back(float3(0.0f, 2.1f, 50.0f));
	EXPECT_EQ(a.GetNearestSpot(float3(), 0), float3(0.0f, 2.1f, 50.0f));
	a.spots.clear();
	// With no spots the answer is a point with x = -1, which lies on no map.
	EXPECT_EQ(a.GetNearestSpot(float3(), 0), float3(-1.0f, 0.0f, 0.0f));

	CLogCapture log;
	// No unit exists under these ids. Each must be logged and answered with the same x = -1 point,
	// whether negative, small or very large.
	for (const int id : {-1, 5, 1 << 30}) {
		EXPECT_EQ(a.GetNearestSpot(id), float3(-1.0f, 0.0f, 0.0f));
		EXPECT_NE(log.AllText().find("GetNearestSpot: Invalid unit ID: " + std::to_string(id)), std::string::npos);
	}
}

TEST(ResourceMapAnalyzer, CacheBytesAreCheckedBeforeUse)
{
	struct Case {
		std::vector<uint8_t> bytes;
		const char* reason; // null: accepted
		const char* why;
	} const cases[] = {
	    {CacheBytes(0, 0.0f, {}), nullptr, "an empty search"},
	    {CacheBytes(2, 1.5f, {8, 9, 24, 1000, 1, 1016}), nullptr, "two spots on the map"},
	    {CacheBytes(1, 1.5f, {8, 9, 24, 7}), nullptr, "data beyond the count is not read"},
	    {std::vector<uint8_t>(7, 0), "Failed to read the required number of items", "no room for the header"},
	    {CacheBytes(3, 1.5f, {8, 9, 24, 40, 1, 40}), "Failed to read the required number of items",
	     "three spots announced, two given"},
	    {CacheBytes(-1, 1.5f, {}), "Failed to read the required number of items", "a negative count"},
	    {CacheBytes(0x7FFFFFFF, 1.5f, {}), "Failed to read the required number of items",
	     "a count of 24 GB of spots in 8 bytes"},
	    {CacheBytes(1, 1.5f, {8, 9, 1024}), "a spot lies outside the map", "below the map's last row"},
	    {CacheBytes(1, 1.5f, {-8, 9, 24}), "a spot lies outside the map", "left of the map"},
	    {CacheBytes(1, 1.5f, {8, std::nanf(""), 24}), "a spot holds a value that is not a number", "a worth of NaN"},
	    {CacheBytes(0, INFINITY, {}), "the average is not a number", "an infinite average"},
	};
	// The map is 64 squares of 16 units, so 1024 is the first coordinate outside it and 1016 the
	// centre of the last square. The largest count would need 12 bytes for each of 2147483647
	// spots, a product that does not fit in 32 bits, yet it must be refused by the size check.
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		std::string reason;
		const auto contents = CResourceMapAnalyzer::ParseCache(c.bytes, 64, 64, &reason);
		EXPECT_EQ(contents.has_value(), c.reason == nullptr) << reason;
		if (c.reason != nullptr) {
			EXPECT_EQ(reason, c.reason);
		}
	}
	// The reason is optional: this call leaves it out and reads back the values themselves.
	const auto two = CResourceMapAnalyzer::ParseCache(CacheBytes(2, 1.5f, {8, 9, 24, 1000, 1, 1016}), 64, 64);
	ASSERT_TRUE(two.has_value());
	EXPECT_EQ(two->averageIncome, 1.5f);
	EXPECT_EQ(two->spots, (std::vector<float3>{float3(8, 9, 24), float3(1000, 1, 1016)}));
}

namespace {
/// The metal resource of a loaded 64 x 32 map (metal map 32 x 16 squares) with a
/// writable data directory for the cache.
class ResourceMapCacheTest : public CTeamWorldTest {
protected:
	ResourceMapCacheTest()
	{
		// The cache file is named after the map, so the name has to be set before an analyzer is
		// used.
		setup.mapName = "Twin Ridges v2";
		CResourceHandler::CreateInstance();
	}
	~ResourceMapCacheTest() override
	{
		// The resource handler goes before the metal map that its analyzers search.
		CResourceHandler::FreeInstance();
		metalMap.Kill();
	}
	// Replaces the metal and builds a new handler, since an analyzer that is already initialised
	// would keep its old spots. It does not search yet; that happens when the analyzer is first
	// asked for.
	void LoadMetal(const std::vector<uint8_t>& amounts)
	{
		metalMap.Init(amounts.data(), mapDims.hmapx, mapDims.hmapy, 1.0f);
		CResourceHandler::FreeInstance();
		CResourceHandler::CreateInstance();
	}
	CResourceMapAnalyzer* Metal() { return CResourceHandler::GetInstance()->GetResourceMapAnalyzer(0); }
	// Builds the amounts for a metal map, unlike the overload without arguments, which fetches the
	// analyzer. With x left at -1 no square is set and v has no effect.
	std::vector<uint8_t> Metal(uint8_t v, int x = -1, int z = -1) const
	{
		std::vector<uint8_t> m(static_cast<size_t>(mapDims.hmapx) * mapDims.hmapy, 0);
		if (x >= 0)
			m[z * mapDims.hmapx + x] = v;
		return m;
	}
	static std::vector<uint8_t> ReadAll(const std::string& path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
	}

	CScopedDataDirs dirs{1};
};
} // namespace

TEST_F(ResourceMapCacheTest, SearchesOnceAndWritesTheCache)
{
	LoadMetal(Metal(0));
	CResourceMapAnalyzer* a = Metal();
	ASSERT_NE(a, nullptr);
	const std::string name = a->GetCacheFileName();
	EXPECT_EQ(name, dirs.Dir(0) + "cache/analyzedResourceMaps/Twin Ridges v2Metal");
	EXPECT_EQ(a->numSpotsFound, 0);
	EXPECT_EQ(ReadAll(name), CacheBytes(0, 0.0f, {})) << "no metal: an 8-byte file";

	// a later game on the same map reads the file instead of searching
	LoadMetal(Metal(255, 9, 9));
	// The metal has changed but the map's name has not, so the empty result in the file still
	// stands. The file has to be removed before the new metal is searched.
	EXPECT_EQ(Metal()->numSpotsFound, 0);

	std::filesystem::remove(name);
	LoadMetal(Metal(255, 9, 9));
	ASSERT_EQ(Metal()->numSpotsFound, 1);
	EXPECT_EQ(ReadAll(name), CacheBytes(1, 255.0f / 512.0f, {Centre(9), 0.0f, Centre(9)}))
	    << "the map's information gives no reach and no worth here";
	// The spots are copied before they are cleared. The count staying at 1 then shows that asking
	// for the analyzer again starts no second search.
	const std::vector<float3> spots = Metal()->GetSpots();
	Metal()->spots.clear();
	EXPECT_EQ(Metal()->numSpotsFound, 1) << "initialised once";
	// This map holds no metal, so the spot can only have come from the file.
	LoadMetal(Metal(0));
	EXPECT_EQ(Metal()->GetSpots(), spots) << "read back";
}

TEST_F(ResourceMapCacheTest, ARefusedCacheIsSearchedAgain)
{
	LoadMetal(Metal(255, 4, 5));
	const std::string name = CResourceMapAnalyzer(0).GetCacheFileName();
	// std::ofstream creates no directories, so an empty file is placed at the path first and then
	// overwritten with the bad bytes.
	dirs.Write(0, "cache/analyzedResourceMaps/Twin Ridges v2Metal", "");
	// Three spots are announced but only two follow, 32 bytes in all.
	const std::vector<uint8_t> bad = CacheBytes(3, 1.0f, {8, 9, 24, 40, 1, 40});
	std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bad.data()), bad.size());

	CLogCapture log;
	// The file is read at this call and not in LoadMetal, so the bad file and the log capture are
	// both in place in time.
	CResourceMapAnalyzer* a = Metal();
	EXPECT_NE(log.AllText().find("Failed to load the resource map cache from file " + name +
	                             ": Failed to read the required number of items"),
	          std::string::npos)
	    << log.AllText();
	EXPECT_EQ(a->GetSpots(), (std::vector<float3>{float3(Centre(4), 0.0f, Centre(5))}));
	// The header of 8 bytes and one spot of 12.
	EXPECT_EQ(ReadAll(name).size(), 20u) << "the search's result replaces the file";
}

TEST_F(ResourceMapCacheTest, MapNamesCannotLeaveTheCacheDirectory)
{
	for (const char* mapName : {"../../etc/passwd", "..\\up", "a/b", "tab\there", ".."}) {
		SCOPED_TRACE(mapName);
		setup.mapName = mapName;
		// Only the name is asked for here, so nothing is searched or written.
		const std::string name = CResourceMapAnalyzer(0).GetCacheFileName();
		const std::string base = dirs.Dir(0) + "cache/analyzedResourceMaps/";
		// This must hold before the rest is cut out, as substr throws when the name is shorter
		// than the directory.
		ASSERT_EQ(name.substr(0, base.size()), base);
		const std::string rest = name.substr(base.size());
		// What follows the directory has to be a single file name. Both kinds of slash are checked
		// because a backslash also separates directories on Windows.
		EXPECT_EQ(rest.find('/'), std::string::npos);
		EXPECT_EQ(rest.find('\\'), std::string::npos);
		EXPECT_EQ(rest.find(".."), std::string::npos);
		EXPECT_EQ(rest.find('\t'), std::string::npos);
	}
}
