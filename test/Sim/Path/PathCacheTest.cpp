/*
 * Tests the path cache first by itself and then behind a finder. The direct tests build keys, add
 * and look up paths, and read back the counters and the log text. They share gs->frameNum as their
 * clock: a test sets it and calls Update, which drops what has expired. The last test routes a
 * finder's GetCache and AddCache overrides to a cache and repeats a GetPath call, to tell a stored
 * answer from a new search.
 */
#include "Sim/Path/HAPFS/PathCache.h"

#include "Sim/Path/GridWorld.h"
#include "Sim/Path/HAPFS/PathFinder.h"
#include "Sim/Path/HAPFS/PathFinderDef.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Log/LogCapture.h"
#include "System/Threading/ThreadPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

using namespace HAPFS;

namespace {
IPath::Path PathTo(float x)
{
	IPath::Path p;
	p.points = {float3(x, 0, 0)};
	p.cost = x;
	return p;
}

class PathCacheTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		gs->ResetState();
		// Lifetimes count from here: a Partial path added now lasts through frame 190, a Found one
		// through 280.
		gs->frameNum = 100;
	}
	void TearDown() override { gs->ResetState(); }
};
} // namespace

TEST_F(PathCacheTest, KeysFoldRadiusZeroIntoOneAndWrapIn64Bits)
{
	const CPathCache cache(8, 8);
	EXPECT_EQ(cache.GetHash({1, 2}, {3, 4}, 0, 5), cache.GetHash({1, 2}, {3, 4}, 1, 5));
	EXPECT_NE(cache.GetHash({1, 2}, {3, 4}, 2, 5), cache.GetHash({1, 2}, {3, 4}, 1, 5));
	// ((r * N + type) * N + goal) * N + start with N = 64
	EXPECT_EQ(cache.GetHash({1, 2}, {3, 4}, 7, 5), ((7ull * 64 + 5) * 64 + (4 * 8 + 3)) * 64 + (2 * 8 + 1));
	// Radius 1 gives 64, and type -1 takes one off: 63 * 64 * 64 = 258048. Widened without its
	// sign, a 32-bit -1 would add 4294967295 instead.
	EXPECT_EQ(cache.GetHash({0, 0}, {0, 0}, 1, -1), ((64ull - 1) * 64) * 64) << "a type of -1 is sign-extended";
}

TEST_F(PathCacheTest, HitsReturnTheStoredPathAndMissesTheMissItem)
{
	CPathCache cache(8, 8);
	EXPECT_EQ(cache.GetCachedPath({1, 1}, {2, 2}, 200.0f, 0).pathType, -1);
	const IPath::Path path = PathTo(7);
	// The return value reports a hash collision, not whether the path was stored, so false is the
	// expected answer for a new key.
	EXPECT_FALSE(cache.AddPath(&path, IPath::Partial, {1, 1}, {2, 2}, 200.0f, 0));

	// 200.9 truncates to 200 and finds the entry stored with 200.0: a lookup goes by the key and
	// does not compare the exact radius.
	const CPathCache::CacheItem& hit = cache.GetCachedPath({1, 1}, {2, 2}, 200.9f, 0);
	EXPECT_EQ(hit.pathType, 0);
	EXPECT_EQ(hit.result, IPath::Partial);
	EXPECT_EQ(hit.path.points, path.points);
	EXPECT_EQ(cache.GetCachedPath({1, 1}, {2, 2}, 201.0f, 0).pathType, -1) << "another radius is another key";
	EXPECT_EQ(cache.GetCachedPath({1, 1}, {2, 2}, 200.0f, 1).pathType, -1);
	EXPECT_EQ(cache.GetCacheHits(), 1u);
	EXPECT_EQ(cache.GetCacheMisses(), 3u);

	const CPathCache::CacheItem& miss = cache.GetMissItem();
	EXPECT_EQ(miss.result, IPath::Failed);
	EXPECT_EQ(miss.startBlock, int2(-1, -1));
	EXPECT_EQ(miss.goalRadius, -1.0f);
	EXPECT_EQ(miss.path.cost, -1.0f);
	EXPECT_TRUE(miss.path.points.empty());
}

TEST_F(PathCacheTest, ASecondAddNeitherReplacesNorExtendsAndCountsRealCollisions)
{
	CPathCache cache(8, 8);
	const IPath::Path first = PathTo(1);
	const IPath::Path second = PathTo(2);
	ASSERT_FALSE(cache.AddPath(&first, IPath::Found, {1, 1}, {2, 2}, 200.0f, 0));
	// Were the second add to renew the entry, it would live until 330 instead of 280.
	gs->frameNum = 150;
	EXPECT_FALSE(cache.AddPath(&second, IPath::Found, {1, 1}, {2, 2}, 200.0f, 0)) << "same parts: no collision";
	EXPECT_EQ(cache.GetNumHashCollisions(), 0u);
	EXPECT_EQ(cache.GetNumQueued(), 1u);
	EXPECT_EQ(cache.GetCachedPath({1, 1}, {2, 2}, 200.0f, 0).path.points, first.points);

	// Radius 200.5 truncates to the same key, but the stored radius differs.
	EXPECT_TRUE(cache.AddPath(&second, IPath::Found, {1, 1}, {2, 2}, 200.5f, 0));
	EXPECT_EQ(cache.GetNumHashCollisions(), 1u);

	gs->frameNum = 280;
	cache.Update();
	EXPECT_EQ(cache.GetNumQueued(), 1u) << "still alive 180 frames after frame 100";
	gs->frameNum = 281;
	cache.Update();
	EXPECT_EQ(cache.GetNumQueued(), 0u) << "the later add did not extend it";
}

TEST_F(PathCacheTest, PartialPathsLiveNinetyFramesFoundOnesOneHundredEighty)
{
	CPathCache cache(8, 8);
	const IPath::Path path = PathTo(1);
	cache.AddPath(&path, IPath::Partial, {0, 0}, {1, 0}, 200.0f, 0);
	cache.AddPath(&path, IPath::Found, {0, 0}, {2, 0}, 200.0f, 0);
	struct Step {
		int frame;
		bool partialThere;
		bool foundThere;
	};
	// Frames must ascend, as a path dropped by Update is not there for a later step. The pairs
	// straddle the limits 100 + 90 and 100 + 180.
	for (const Step s :
	     {Step{190, true, true}, Step{191, false, true}, Step{280, false, true}, Step{281, false, false}}) {
		gs->frameNum = s.frame;
		cache.Update();
		EXPECT_EQ(cache.GetCachedPath({0, 0}, {1, 0}, 200.0f, 0).pathType == 0, s.partialThere) << s.frame;
		EXPECT_EQ(cache.GetCachedPath({0, 0}, {2, 0}, 200.0f, 0).pathType == 0, s.foundThere) << s.frame;
	}
}

TEST_F(PathCacheTest, HoldsAtMost201PathsDroppingTheOldest)
{
	CPathCache cache(32, 32);
	const IPath::Path path = PathTo(1);
	// i % 32 and i / 32 give each path its own start block, up to (8, 6) for i = 200, so the 201
	// keys are distinct.
	for (int i = 0; i < 201; ++i)
		cache.AddPath(&path, IPath::Found, {i % 32, i / 32}, {0, 0}, 200.0f, 0);
	EXPECT_EQ(cache.GetNumQueued(), 201u);
	EXPECT_EQ(cache.GetCachedPath({0, 0}, {0, 0}, 200.0f, 0).pathType, 0);

	// Row 20 was not used above, so this new key forces one path out. The frame is still 100, so
	// age plays no part.
	cache.AddPath(&path, IPath::Found, {5, 20}, {0, 0}, 200.0f, 0);
	EXPECT_EQ(cache.GetNumQueued(), 201u);
	EXPECT_EQ(cache.GetMaxCacheSize(), 201u);
	EXPECT_EQ(cache.GetCachedPath({0, 0}, {0, 0}, 200.0f, 0).pathType, -1) << "the oldest went first";
	EXPECT_EQ(cache.GetCachedPath({1, 0}, {0, 0}, 200.0f, 0).pathType, 0);
	EXPECT_EQ(cache.GetCachedPath({5, 20}, {0, 0}, 200.0f, 0).pathType, 0);
}

TEST_F(PathCacheTest, LogsItsLifeWithAZeroHitRateWhenUnused)
{
	// Capturing has to start before the caches exist, because their construction is logged too.
	const CLogCapture capture;
	{
		// The inner scope destroys both caches, which writes their statistics, before the text is
		// read.
		CPathCache unused(16, 8);
		CPathCache used(4, 4);
		const IPath::Path path = PathTo(1);
		used.AddPath(&path, IPath::Found, {0, 0}, {1, 1}, 200.0f, 0);
		used.GetCachedPath({0, 0}, {1, 1}, 200.0f, 0);
		used.GetCachedPath({0, 0}, {1, 2}, 200.0f, 0);
		used.GetCachedPath({0, 0}, {1, 3}, 200.0f, 0);
	}
	const std::string log = capture.AllText();
	EXPECT_NE(log.find("Path cache (16, 8) initialized.\n"), std::string::npos) << log;
	// The unused cache has no lookups to divide by and must still print 0%; the used one has one
	// hit in three lookups, printed as 33%.
	EXPECT_NE(log.find("[~CPathCache(16x8)] cacheHits=0 hitPercentage=0% numHashColls=0 maxCacheSize=0\n"),
	          std::string::npos)
	    << log;
	EXPECT_NE(log.find("[~CPathCache(4x4)] cacheHits=1 hitPercentage=33% numHashColls=0 maxCacheSize=1\n"),
	          std::string::npos)
	    << log;
}

namespace {
/// A square finder that caches like the block estimators do, to drive the search frame's
/// cache path.
class CCachingFinder : public CPathFinder {
public:
	CCachingFinder() : cache(128, 128) {}

	const CPathCache::CacheItem& GetCache(int2 s, int2 g, float r, int type, bool) const override
	{
		return cache.GetCachedPath(s, g, r, type);
	}
	void AddCache(const IPath::Path* p, IPath::SearchResult res, int2 s, int2 g, float r, int type, bool) override
	{
		cache.AddPath(p, res, s, g, r, type);
	}
	// Mutable because GetCache is const while a lookup updates the hit and miss counts.
	mutable CPathCache cache;
};

class SearchCacheTest : public CGridWorldTest {
protected:
	// Takes things down in reverse of the test's set-up: the finder first, then the static state.
	// It expects the test to have created finder.
	void TearDown() override
	{
		finder->Kill();
		IPathFinder::KillStatic();
	}
	std::unique_ptr<CCachingFinder> finder;
};
} // namespace

TEST_F(SearchCacheTest, ARepeatedSearchIsAnsweredFromTheCacheWithoutSearching)
{
	SGridWorldSpec spec;
	spec.fill = '.';
	LoadWorld(spec);
	IPathFinder::InitStatic();
	finder = std::make_unique<CCachingFinder>();
	finder->Init(true);
	const MoveDef md = MakeMoveDef("{name = 'tank'}");
	const CCircularSearchConstraint def(SquarePos(4, 4), SquarePos(40, 20), 0.0f, 8.0f, 4096);

	IPath::Path first;
	ASSERT_EQ(finder->GetPath(md, def, nullptr, def.startPos, first, 20000), IPath::Found);
	EXPECT_EQ(finder->cache.GetNumQueued(), 1u);

	// A cached answer touches no node: the state of the last search stays as it was.
	const std::vector<unsigned> touched(finder->GetTouchedNodes().begin(), finder->GetTouchedNodes().end());
	IPath::Path second;
	ASSERT_EQ(finder->GetPath(md, def, nullptr, def.startPos, second, 20000), IPath::Found);
	EXPECT_TRUE(std::ranges::equal(finder->GetTouchedNodes(), touched));
	EXPECT_EQ(second.points, first.points);
	EXPECT_EQ(second.cost, first.cost);
	EXPECT_EQ(finder->cache.GetCacheHits(), 1u);

	// Inside a parallel section nothing is added.
	const CCircularSearchConstraint other(SquarePos(4, 4), SquarePos(60, 20), 0.0f, 8.0f, 4096);
	// Set by hand to stand in for a parallel section. It is cleared before the ASSERT below, which
	// returns from the test on failure and would leave it set for later tests.
	ThreadPool::SetInMultiThreadedSection(true);
	IPath::Path p;
	const IPath::SearchResult r = finder->GetPath(md, other, nullptr, other.startPos, p, 20000);
	ThreadPool::SetInMultiThreadedSection(false);
	ASSERT_EQ(r, IPath::Found);
	EXPECT_EQ(finder->cache.GetNumQueued(), 1u);
}
