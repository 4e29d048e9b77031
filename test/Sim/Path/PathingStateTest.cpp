#include "Sim/Path/HAPFS/PathingState.h"

#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Path/GridWorld.h"
#include "Sim/Path/HAPFS/IPathFinder.h"
#include "Sim/Path/HAPFS/PathFinderDef.h"
#include "Sim/Path/HAPFS/PathingStateFile.h"
#include "Sim/Path/IPathManager.h"
#include "System/FileSystem/DataDirsAccess.h"
#include "System/FileSystem/FileSystem.h"
#include "System/FileSystem/ScopedDataDirs.h"
#include "System/Log/LogCapture.h"
#include "System/Threading/ThreadPool.h"
#include "TestGolden.h"
#include "TestOracle.h"
#include "TestProcess.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr float StateInf = std::numeric_limits<float>::infinity();
// The checksum words of the vertex costs on the walled test map (TestGolden.h): the same in every build.
constexpr uint64_t GoldenVertexCosts = 0xDFDFC2032523B181ull;

/// A square search standing in for the square finder: the cost between two squares is
/// their Manhattan distance plus the path type, so every vertex cost is known; it counts
/// its searches and notices two threads inside it at once.
class CStubSquareSearch : public HAPFS::IPathFinder {
public:
	std::atomic<int> searches{0};
	std::atomic<int> inside{0};
	std::atomic<bool> shared{false};

protected:
	HAPFS::IPath::SearchResult DoSearch(const MoveDef&, const HAPFS::CPathFinderDef& def, const CSolidObject*) override
	{
		if (inside.fetch_add(1) != 0)
			shared = true;
		searches++;
		bestBlockIdx = def.goalSquare.x + def.goalSquare.y * unsigned(blockGrid.x);
		inside.fetch_sub(1);
		return HAPFS::IPath::Found;
	}
	bool TestBlock(const MoveDef&, const HAPFS::CPathFinderDef&, const HAPFS::PathNode*, const CSolidObject*, unsigned,
	               unsigned, float) override
	{
		return false;
	}
	void FinishSearch(const MoveDef& md, const HAPFS::CPathFinderDef& def, HAPFS::IPath::Path& path) const override
	{
		const int dx = std::abs(int(def.startSquare.x) - int(def.goalSquare.x));
		const int dz = std::abs(int(def.startSquare.y) - int(def.goalSquare.y));
		path.cost = float(dx + dz + md.pathType);
	}
	const HAPFS::CPathCache::CacheItem& GetCache(int2, int2, float, int, bool) const override { return miss; }
	void AddCache(const HAPFS::IPath::Path*, HAPFS::IPath::SearchResult, int2, int2, float, int, bool) override {}
	float GetHeuristic(const MoveDef&, const HAPFS::CPathFinderDef&, const int2&) const override { return 0.0f; }

private:
	HAPFS::CPathCache::CacheItem miss = HAPFS::CPathCache::MakeMissItem();
};

/// Answers true for directional pathing, like the hierarchical manager.
class CDirectionalManager : public IPathManager {
public:
	bool AllowDirectionalPathing() override { return true; }
};

class PathingStateTest : public CGridWorldTest {
protected:
	void SetUp() override
	{
		// the old directories go first: their destructor removes the process's locater
		dataDirs.reset();
		dataDirs = std::make_unique<CScopedDataDirs>(1);
		HAPFS::IPathFinder::InitStatic();
	}
	void TearDown() override
	{
		for (auto& s : states)
			s->Terminate();
		for (auto& f : finders)
			f->Kill();
		states.clear();
		finders.clear();
		HAPFS::IPathFinder::KillStatic();
		HAPFS::PathingState::KillStatic();
		moveDefHandler.Kill();
		ThreadPool::SetThreadCount(1);
		pathManager = &nullPathManager;
	}

	/// The world and the move definitions (entries of MakeMoveDef), numbered in order.
	void Load(const SGridWorldSpec& spec, const std::vector<std::string>& moveDefs)
	{
		LoadWorld(spec);
		moveDefHandler.Kill();
		for (std::size_t i = 0; i < moveDefs.size(); i++) {
			moveDefHandler.moveDefs[i] = MakeMoveDef(moveDefs[i]);
			moveDefHandler.moveDefs[i].pathType = int(i);
		}
		moveDefHandler.mdCounter = int(moveDefs.size());
		moveDefHandler.mdChecksum = 0x1234u + unsigned(moveDefs.size());
	}
	/// A state with `slots` stub searchers, initialised (read from its file or computed).
	HAPFS::PathingState& MakeState(unsigned blockSize, int slots, const std::string& tag = "pe")
	{
		std::vector<HAPFS::IPathFinder*> list;
		for (int i = 0; i < slots; i++) {
			finders.push_back(std::make_unique<CStubSquareSearch>());
			finders.back()->Init(1);
			list.push_back(finders.back().get());
		}
		states.push_back(std::make_unique<HAPFS::PathingState>());
		states.back()->Init(list, nullptr, blockSize, tag, "Flats");
		return *states.back();
	}
	int Searches() const
	{
		int n = 0;
		for (const auto& f : finders)
			n += f->searches;
		return n;
	}
	bool AnySharedSlot() const
	{
		for (const auto& f : finders) {
			if (f->shared)
				return true;
		}
		return false;
	}
	std::string CacheFile(const HAPFS::PathingState& s, const std::string& tag) const
	{
		return dataDirs->Dir(0) + HAPFS::GetCacheFileName(HAPFS::CacheHashText(s.cacheHash), tag, "Flats");
	}

	/// The loading-screen lines logged since the last Clear, without the section prefix;
	/// the diagnostics around them are tagged "[Class::Function]" and left out.
	std::vector<std::string> LoadTexts() const
	{
		const std::string prefix = "[Path] ";
		std::vector<std::string> texts;
		for (const std::string& text : logCapture.Texts()) {
			if (!text.starts_with(prefix))
				continue;
			const std::string line = text.substr(prefix.size());
			if (!line.starts_with("[") || line.substr(0, line.find(']')).find("::") == std::string::npos)
				texts.push_back(line);
		}
		return texts;
	}

	std::unique_ptr<CScopedDataDirs> dataDirs;
	std::vector<std::unique_ptr<CStubSquareSearch>> finders;
	std::vector<std::unique_ptr<HAPFS::PathingState>> states;
	CLogCapture logCapture;
};

SGridWorldSpec FlatWorld()
{
	SGridWorldSpec spec;
	spec.fill = '.';
	return spec;
}
} // namespace

TEST_F(PathingStateTest, OffsetCandidatesAndTheFlatGroundWinner)
{
	Load(FlatWorld(), {"{name = 'tank'}"});
	HAPFS::PathingState& s = MakeState(16, 1);

	ASSERT_EQ(s.offsetCandidates.size(), 256u);
	const int2 firstFour[] = {int2(7, 7), int2(8, 7), int2(7, 8), int2(8, 8)};
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(s.offsetCandidates[i].offset, firstFour[i]) << i;
		EXPECT_EQ(s.offsetCandidates[i].cost, 0.5f) << i;
	}
	EXPECT_EQ(s.offsetCandidates.back().cost, 112.5f);

	// speed 1 everywhere: the first candidate wins with 32 / 1.001 + 0.5
	EXPECT_FLOAT_EQ(HAPFS::PathingState::OffsetCost(1.0f, 0.5f, 16), 32.4680328f);
	EXPECT_EQ(s.FindBlockPosOffset(moveDefHandler.moveDefs[0], 0, 0, 0), int2(7, 7));
	EXPECT_EQ(s.FindBlockPosOffset(moveDefHandler.moveDefs[0], 3, 2, 0), int2(3 * 16 + 7, 2 * 16 + 7));
	EXPECT_EQ(s.BLOCKS_TO_UPDATE, 32u);
	EXPECT_EQ(s.blockGrid, int2(8, 8));
}

TEST_F(PathingStateTest, RepresentativeSquareAvoidsStructuresExitOnlyAndSlowGround)
{
	SGridWorldSpec spec = FlatWorld();
	// block (0, 0): a structure on (7, 7) and an exit-only square on (8, 7);
	// block (1, 0): slow ground ('b', speed 0.25) on its left half;
	// block (2, 0): every square exit-only.
	spec.terrain.assign(16, std::string(48, '.'));
	spec.blocking.assign(16, std::string(48, '.'));
	spec.blocking[7][7] = 'S';
	spec.blocking[7][8] = 'e';
	for (int z = 0; z < 16; z++) {
		for (int x = 16; x < 24; x++)
			spec.terrain[z][x] = 'b';
		for (int x = 32; x < 48; x++)
			spec.blocking[z][x] = 'e';
	}
	Load(spec, {"{name = 'tank'}"});
	HAPFS::PathingState& s = MakeState(16, 1);
	const MoveDef& md = moveDefHandler.moveDefs[0];

	EXPECT_EQ(s.FindBlockPosOffset(md, 0, 0, 0), int2(7, 8));
	EXPECT_EQ(s.FindBlockPosOffset(md, 1, 0, 0), int2(24, 7));
	EXPECT_EQ(s.FindBlockPosOffset(md, 2, 0, 0), int2(40, 8)) << "no usable square keeps the centre";
}

TEST_F(PathingStateTest, MapChangedQueuesTheChangedBlocksAndTheDirectionsIntoThem)
{
	Load(FlatWorld(), {"{name = 'tank'}"});
	CDirectionalManager directional;
	pathManager = &directional;
	HAPFS::PathingState& s = MakeState(16, 1);

	const auto maskOf = [&](int x, int z) { return unsigned(s.nodeStates.obsoleteDirs[x + z * 8]); };
	// one square deep inside block (3, 3)
	s.MapChanged(50, 50, 50, 50);
	EXPECT_EQ(s.updatedBlocks.size(), 9u);
	EXPECT_EQ(maskOf(3, 3), 0xFFu);
	EXPECT_EQ(maskOf(2, 3), 0x01u) << "left neighbour: +x";
	EXPECT_EQ(maskOf(4, 3), 0x10u) << "right neighbour: -x";
	EXPECT_EQ(maskOf(3, 2), 0x04u) << "below: +z";
	EXPECT_EQ(maskOf(3, 4), 0x40u) << "above: -z";
	EXPECT_EQ(maskOf(2, 2), 0x02u) << "lower left: +x+z";
	EXPECT_EQ(maskOf(4, 4), 0x20u) << "upper right: -x-z";
	EXPECT_EQ(s.nodeStates.nodeMask[3 + 3 * 8] & HAPFS::PATHOPT_OBSOLETE, HAPFS::PATHOPT_OBSOLETE);
	EXPECT_EQ(maskOf(5, 3), 0u);

	// a second change keeps one queue entry per block and keeps the earlier directions due
	s.MapChanged(60, 40, 70, 47);
	EXPECT_EQ(s.updatedBlocks.size(), 15u) << "blocks 3..4 x 2 and their ring; 9 were queued already";
	EXPECT_EQ(maskOf(3, 2), 0xFFu);
	EXPECT_EQ(maskOf(2, 3), 0x01u | 0x80u);

	// the map's corner: nothing outside the grid
	s.MapChanged(0, 0, 0, 0);
	EXPECT_EQ(maskOf(0, 0), 0xFFu);
	EXPECT_EQ(maskOf(1, 1), 0x20u);

	// a move definition without directional pathing keeps the four stored directions only
	pathManager = &nullPathManager;
	s.MapChanged(127, 127, 127, 127);
	EXPECT_EQ(maskOf(7, 7), 0x0Fu);
	EXPECT_EQ(maskOf(6, 7), 0x01u);
	EXPECT_EQ(maskOf(7, 6), 0x04u);
}

TEST(PathingStateBudget, UpdateBlockBudget)
{
	struct SCase {
		std::size_t queued;
		unsigned blocksToUpdate;
		float scale;
		int expected;
	} const cases[] = {
	    {1000, 32, 1.0f, 8}, // ceil(1000 / 128)
	    {1000, 8, 1.0f, 4},  // the low resolution's cap
	    {1, 32, 1.0f, 1},     {128, 32, 1.0f, 1},  {129, 32, 1.0f, 2},
	    {5000, 32, 1.0f, 16}, {1000, 32, 0.5f, 4}, {1000, 32, 0.0f, 1},
	};
	for (const SCase& c : cases) {
		EXPECT_EQ(HAPFS::PathingState::UpdateBlockBudget(c.queued, c.blocksToUpdate, c.scale), c.expected)
		    << c.queued << " queued, " << c.blocksToUpdate << ", scale " << c.scale;
	}
}

TEST_F(PathingStateTest, InitialCostsAreTheSameForAnyThreadCountAndCoverAllDirections)
{
	SGridWorldSpec spec = FlatWorld();
	spec.terrain.assign(128, std::string(128, '.'));
	for (int z = 40; z < 80; z++)
		for (int x = 60; x < 62; x++)
			spec.terrain[z][x] = '#';
	std::vector<uint32_t> reference;
	for (const int threads : {1, 2, 8}) {
		TearDown();
		SetUp();
		ThreadPool::SetThreadCount(threads);
		Load(spec, {"{name = 'tank'}", "{name = 'kbot', allowDirectionalPathing = true}"});
		// no file yet: computed
		HAPFS::PathingState& s = MakeState(16, ThreadPool::GetMaxThreads());
		EXPECT_FALSE(AnySharedSlot()) << threads << " threads: two threads used one searcher";
		const std::vector<uint32_t> words = HAPFS::PathingState::ChecksumWords(s.nodeStates.nodeOffsets, s.vertexCosts);
		if (reference.empty()) {
			reference = words;
			CGoldenDigest digest;
			digest.AddAll(words);
			EXPECT_GOLDEN(GoldenVertexCosts, digest.Value());
		}
		EXPECT_EQ(words, reference) << threads << " threads";
		EXPECT_EQ(s.costChecksum, words[0] != 0 ? words[0] : words[1]);

		// block (7, 3) on the +x edge: no passage in directions 0, 1 and 7
		for (const unsigned d : {0u, 1u, 7u})
			EXPECT_EQ(s.VertexCost(0, 7 + 3 * 8, d), StateInf) << d;
		// an inner block: the stub's Manhattan cost between the representative squares
		EXPECT_EQ(s.VertexCost(0, 1 + 1 * 8, 0), 16.0f);
		EXPECT_EQ(s.VertexCost(0, 1 + 1 * 8, 1), 32.0f);
		// the non-directional class stores four directions, the directional one all eight
		EXPECT_EQ(s.VertexCost(0, 1 + 1 * 8, 4), StateInf);
		EXPECT_EQ(s.VertexCost(1, 1 + 1 * 8, 4), 17.0f);
		EXPECT_EQ(s.VertexCost(1, 1 + 1 * 8, 6), 17.0f);
		EXPECT_TRUE(std::all_of(s.nodeStates.obsoleteDirs.begin(), s.nodeStates.obsoleteDirs.end(),
		                        [](uint8_t m) { return m == 0; }));
	}
}

TEST_F(PathingStateTest, CacheFileIsWrittenReadBackAndDamagedFilesAreRecomputed)
{
	Load(FlatWorld(), {"{name = 'tank'}", "{name = 'kbot', allowDirectionalPathing = true}"});
	HAPFS::PathingState& first = MakeState(16, 1);
	const int computeSearches = Searches();
	EXPECT_GT(computeSearches, 0);
	const std::string file = CacheFile(first, "pe");
	ASSERT_TRUE(FileSystem::FileExists(file)) << file;
	EXPECT_NE(file.find("/cache/paths/Flats.pe-" + HAPFS::CacheHashText(first.cacheHash) + ".zip"), std::string::npos);
	const std::vector<std::string> loadTexts = LoadTexts();
	ASSERT_FALSE(loadTexts.empty());
	EXPECT_EQ(loadTexts.front(), "[InitEstimator] creating PE16 cache with 1 PF thread");
	EXPECT_EQ(loadTexts.back(), "[InitEstimator] written PE16 cache-file pe-" + HAPFS::CacheHashText(first.cacheHash));

	// the layout: hash, two path types' offsets, their vertex costs
	std::vector<uint8_t> bytes;
	ASSERT_TRUE(HAPFS::ReadPathingZip(file, bytes));
	ASSERT_EQ(bytes.size(), 4u + 2 * 64 * 4 + 2 * 64 * 8 * 4);
	uint32_t hash;
	std::memcpy(&hash, bytes.data(), 4);
	EXPECT_EQ(hash, first.cacheHash);

	// the checksum is the digest's first word over the same data (offsets, then costs)
	{
		TARNEL_REQUIRE_ORACLES("sha512sum");
		const CTempDir tmp;
		const std::string data = tmp.Write("data", std::string(bytes.begin() + 4, bytes.end()));
		const SProcessResult sum = RunProgram({"sha512sum", data});
		ASSERT_EQ(sum.exitCode, 0);
		const uint32_t firstWord = uint32_t(std::stoul(sum.output.substr(0, 8), nullptr, 16));
		ASSERT_NE(firstWord, 0u);
		EXPECT_EQ(first.costChecksum, firstWord);
	}

	// a second game reads it back: no search, the same data and checksum
	logCapture.Clear();
	HAPFS::PathingState& second = MakeState(16, 1);
	EXPECT_EQ(Searches(), computeSearches);
	EXPECT_EQ(second.vertexCosts, first.vertexCosts);
	EXPECT_EQ(second.nodeStates.nodeOffsets, first.nodeStates.nodeOffsets);
	EXPECT_EQ(second.costChecksum, first.costChecksum);
	EXPECT_EQ(LoadTexts(), std::vector<std::string>{"Reading Estimate PathCosts [16]"});

	// a file whose content fails the checks is deleted, recomputed and written again
	const auto damage = [&](size_t pos, float v) {
		std::vector<uint8_t> b = bytes;
		std::memcpy(b.data() + pos, &v, 4);
		ASSERT_TRUE(HAPFS::WritePathingZip(file, b));
	};
	const size_t costsAt = 4 + 2 * 64 * 4;
	for (const float bad : {std::nanf(""), -1.0f}) {
		damage(costsAt + 12, bad);
		const int before = Searches();
		HAPFS::PathingState& again = MakeState(16, 1);
		EXPECT_GT(Searches(), before) << bad;
		EXPECT_EQ(again.vertexCosts, first.vertexCosts) << bad;
		std::vector<uint8_t> rewritten;
		ASSERT_TRUE(HAPFS::ReadPathingZip(file, rewritten));
		EXPECT_EQ(rewritten, bytes) << bad;
	}

	// removing the file makes the next game compute it
	EXPECT_TRUE(second.RemoveCacheFile("pe", "Flats"));
	EXPECT_FALSE(FileSystem::FileExists(file));
	const int before = Searches();
	MakeState(16, 1);
	EXPECT_GT(Searches(), before);
	EXPECT_TRUE(FileSystem::FileExists(file));
}

TEST_F(PathingStateTest, AFileWrittenAroundOtherStructuresIsNotReadBack)
{
	// A map whose features moved keeps its name, heights and terrain: only the blocking map tells
	// its file apart, and a game read from the old file would differ from one computed afresh.
	SGridWorldSpec rocks = FlatWorld();
	rocks.blocking.assign(16, std::string(48, '.'));
	rocks.blocking[7][7] = 'S';
	rocks.blocking[7][40] = 'S';

	Load(FlatWorld(), {"{name = 'tank'}"});
	const HAPFS::PathingState& open = MakeState(16, 1);
	const std::vector<float> openCosts = open.vertexCosts;
	ASSERT_TRUE(FileSystem::FileExists(CacheFile(open, "pe")));

	Load(rocks, {"{name = 'tank'}"});
	const int before = Searches();
	const HAPFS::PathingState& blocked = MakeState(16, 1);
	EXPECT_GT(Searches(), before) << "computed, not read from the open map's file";
	EXPECT_NE(blocked.cacheHash, open.cacheHash);
	EXPECT_TRUE(FileSystem::FileExists(CacheFile(blocked, "pe")));

	// each map keeps reading its own file
	Load(FlatWorld(), {"{name = 'tank'}"});
	const int again = Searches();
	const HAPFS::PathingState& reread = MakeState(16, 1);
	EXPECT_EQ(Searches(), again);
	EXPECT_EQ(reread.vertexCosts, openCosts);
}

TEST_F(PathingStateTest, QueuedBlocksAreRecomputedWithinTheBudget)
{
	Load(FlatWorld(), {"{name = 'tank'}"});
	CDirectionalManager directional;
	pathManager = &directional;
	HAPFS::PathingState& s = MakeState(16, 2);
	const std::vector<float> computed = s.vertexCosts;

	// costs that a recomputation must restore
	std::fill(s.vertexCosts.begin(), s.vertexCosts.end(), 1.0e6f);
	s.MapChanged(50, 50, 50, 50);
	s.updatedBlocks.push_back(int2(3, 3)); // a second queue entry for a queued block
	EXPECT_EQ(s.GetNumQueuedUpdates(), 10u);
	s.UpdateVertexPathCosts(4);
	EXPECT_EQ(s.GetNumQueuedUpdates(), 6u);
	s.UpdateVertexPathCosts(-1);
	EXPECT_EQ(s.GetNumQueuedUpdates(), 0u) << "the stale second entry is dropped";
	for (int z = 2; z <= 4; z++) {
		for (int x = 2; x <= 4; x++) {
			const unsigned idx = unsigned(x + z * 8);
			const unsigned mask = HAPFS::PathingState::StaleDirections(x, z, 3, 3, 3, 3);
			for (unsigned d = 0; d < 4; d++) {
				const float expected = (mask & (1u << d)) != 0 ? computed[idx * 8 + d] : 1.0e6f;
				EXPECT_EQ(s.VertexCost(0, idx, d), expected) << x << "," << z << " dir " << d;
			}
			EXPECT_EQ(s.nodeStates.obsoleteDirs[idx], 0);
			EXPECT_EQ(s.nodeStates.nodeMask[idx] & HAPFS::PATHOPT_OBSOLETE, 0);
		}
	}
}
