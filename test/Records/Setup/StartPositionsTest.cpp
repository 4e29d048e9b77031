/*
 * Checks how a game setup numbers its teams and gives them start positions. The tests fill a
 * CGameSetup by hand instead of parsing a script, call LoadStartPositions and read the result back
 * from teamStartingData. The random order is compared with a separate generator written here, so
 * both sides must take the same seed and consume their draws in the same order.
 */
#include "Records/Setup/GameSetup.h"
#include "Map/MapTestUtil.h"
#include "System/Exceptions.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>
#include <xxhash.h>

namespace {
class StartPositionsTest : public CMapContentTest {
protected:
	/// A record of `n` teams with the start position type, as the reader leaves it.
	static void Teams(CGameSetup& setup, int n, uint32_t posType)
	{
		setup.setupText = "[GAME]{MapName=x;}";
		setup.mapName = "maps/old.qmf";
		setup.startPosType = posType;
		setup.teamStartingData.assign(static_cast<size_t>(n), TeamBase());
	}
};

/// The published PCG32: seeding, draw and unbiased bounded draw.
struct ReferencePcg32 {
	uint64_t state = 0;
	uint64_t inc = 0;
	uint32_t Next()
	{
		const uint64_t old = state;
		state = old * 6364136223846793005ull + inc;
		const uint32_t xorshifted = uint32_t(((old >> 18u) ^ old) >> 27u);
		const uint32_t rot = uint32_t(old >> 59u);
		// A rotation of 0 stays defined: (-0) & 31 is 0, so neither shift reaches 32.
		return (xorshifted >> rot) | (xorshifted << ((-rot) & 31));
	}
	void Seed(uint64_t initstate, uint64_t initseq)
	{
		state = 0;
		// The low bit keeps the increment odd, which the generator needs to reach its full period.
		inc = (initseq << 1u) | 1u;
		Next();
		state += initstate;
		Next();
	}
	uint32_t Bounded(uint32_t bound)
	{
		// Unsigned negation makes this 2^32 % bound. For a bound of 9 it is 4, so draws 0 to 3 are
		// rejected and each remainder stays equally likely.
		const uint32_t threshold = -bound % bound;
		for (;;) {
			const uint32_t r = Next();
			if (r >= threshold)
				return r % bound;
		}
	}
};
} // namespace

TEST_F(StartPositionsTest, RandomStartsFollowTheReferenceShuffle)
{
	constexpr uint64_t Stream = 0x5eed;
	CGameSetup setup;
	Teams(setup, 9, 1);
	Mount({{"mapinfo.lua", "return {teams = {}}"}});
	CLogCapture quiet;
	setup.LoadStartPositions(false, Stream);

	ReferencePcg32 reference;
	// Only the low 32 bits of the text's hash seed the generator, so script text and stream
	// together fix the order.
	reference.Seed(uint32_t(XXH3_64bits_withSeed(setup.setupText.data(), setup.setupText.size(), 1234567)), Stream);
	std::vector<int> expected(9);
	std::iota(expected.begin(), expected.end(), 0);
	// Stops at 2 because a range of one needs no draw.
	for (uint32_t i = 9; i >= 2; --i)
		std::swap(expected[i - 1], expected[reference.Bounded(i)]);

	std::vector<int> numbers;
	for (const TeamBase& team : setup.teamStartingData)
		numbers.push_back(team.teamStartNum);
	EXPECT_EQ(numbers, expected);
	EXPECT_NE(numbers, std::vector<int>({0, 1, 2, 3, 4, 5, 6, 7, 8})) << "this stream shuffles";

	CGameSetup single;
	Teams(single, 1, 1);
	single.LoadStartPositions(false, Stream);
	EXPECT_EQ(single.teamStartingData[0].teamStartNum, 0) << "one team draws nothing";
}

TEST_F(StartPositionsTest, AMissingMapPositionEndsTheMapsTurn)
{
	// Team 1 is absent and team 2 lacks its z.
	Mount({{"mapinfo.lua", "return {teams = {[0] = {startPos = {x = 10, z = 20}}, [2] = {startPos = {x = 5}}}}"}});
	CGameSetup setup;
	Teams(setup, 3, 0);
	for (TeamBase& team : setup.teamStartingData)
		team.startPos = float3(1.0f, 0.0f, 2.0f);

	CLogCapture log;
	setup.LoadStartPositions(false);
	EXPECT_EQ(setup.teamStartingData[0].startPos, float3(10.0f, 0.0f, 20.0f));
	EXPECT_EQ(setup.teamStartingData[1].startPos, float3(1.0f, 0.0f, 2.0f));
	EXPECT_EQ(setup.teamStartingData[2].startPos, float3(1.0f, 0.0f, 2.0f)) << "later teams keep their keys";
	EXPECT_NE(log.AllText().find("start-position for team 1 not defined"), std::string::npos);

	CGameSetup chosen;
	// Type 3 numbers the teams in order even without the map, while types 0 and 1 below throw.
	Teams(chosen, 2, 3);
	chosen.LoadStartPositions(true);
	EXPECT_EQ(chosen.teamStartingData[1].teamStartNum, 1);

	for (const uint32_t posType : {0u, 1u}) {
		CGameSetup mapless;
		Teams(mapless, 2, posType);
		try {
			mapless.LoadStartPositions(true);
			ADD_FAILURE() << "no exception";
		} catch (const content_error& e) {
			EXPECT_STREQ(e.what(), "You need the map to use the map's start-positions");
		}
	}
}
