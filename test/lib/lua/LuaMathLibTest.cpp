// The unsynced generator behind math.random: drawn from many states on many
// threads at once, and seeded the documented way.
#include "lib/lua/LuaTestUtil.h"
#include "lib/lua/include/LuaRandom.h"
#include "lib/lua/include/LuaUser.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lualib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {
constexpr uint64_t PcgMultiplier = 6364136223846793005ull;
constexpr int NumThreads = 6;
constexpr int DrawsPerThread = 20000;

/// The 24-bit draws a thread's own state makes through math.random; every
/// thread waits at `start` so that the draws overlap as much as they can.
std::vector<uint32_t> DrawInState(int count, std::latch& start)
{
	CTestLuaState L;
	lua_pushcfunction(L, luaopen_math);
	lua_call(L, 0, 0);
	const std::string chunk = "local t, random = {}, math.random for i = 1, " + std::to_string(count) +
	                          " do t[i] = random() * 16777216 end return t";
	std::vector<uint32_t> draws;
	const int loaded = luaL_loadstring(L, chunk.c_str());
	start.arrive_and_wait();
	if (loaded != 0 || lua_pcall(L, 0, 1, 0) != 0)
		return draws;
	for (int i = 1; i <= count; i++) {
		lua_rawgeti(L, -1, i);
		draws.push_back(static_cast<uint32_t>(lua_tonumber(L, -1)));
		lua_pop(L, 1);
	}
	return draws;
}

/// The generator's next `count` 24-bit outputs, computed on a copy so the shared one does not move.
std::vector<uint32_t> ExpectedDraws(int count)
{
	PCG32 copy = lguRNG.pcg;
	std::vector<uint32_t> draws;
	for (int i = 0; i < count; i++)
		draws.push_back(copy.Next() & 0xFFFFFFu);
	return draws;
}

uint64_t SeededState(uint64_t seed, uint64_t increment)
{
	return (seed + increment) * PcgMultiplier + increment;
}

void RunSeed(lua_State* L, const char* seedText)
{
	lua_pushcfunction(L, luaopen_math);
	lua_call(L, 0, 0);
	ASSERT_EQ(luaL_dostring(L, (std::string("math.randomseed(") + seedText + ")").c_str()), 0);
}
} // namespace

TEST(LuaMathLib, ConcurrentStatesShareOneSequenceWithoutLosingOrRepeatingDraws)
{
	tarnel_lua_unsynced_srand(nullptr);
	std::vector<uint32_t> expected = ExpectedDraws(NumThreads * DrawsPerThread);
	std::vector<std::vector<uint32_t>> perThread(NumThreads);
	std::latch start(NumThreads);
	std::vector<std::thread> threads;
	for (int t = 0; t < NumThreads; t++)
		threads.emplace_back([&perThread, &start, t] { perThread[t] = DrawInState(DrawsPerThread, start); });
	for (std::thread& th : threads)
		th.join();

	std::vector<uint32_t> all;
	for (const std::vector<uint32_t>& draws : perThread) {
		ASSERT_EQ(draws.size(), static_cast<size_t>(DrawsPerThread));
		all.insert(all.end(), draws.begin(), draws.end());
	}
	// the threads interleave unpredictably, but together they take each output exactly once
	std::sort(all.begin(), all.end());
	std::sort(expected.begin(), expected.end());
	EXPECT_EQ(all, expected);
}

TEST(LuaMathLib, RandomseedSignExtendsAndUsesTheGeneratorAddressAsStream)
{
	const uint64_t increment = (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&lguRNG)) << 1) | 1u;
	const struct {
		const char* seedText;
		uint64_t seed;
	} cases[] = {
	    {"0", 0}, {"42", 42}, {"-1", ~0ull}, {"7.9", 7}, {"-2147483648", 0xFFFFFFFF80000000ull},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.seedText);
		CTestLuaState L;
		RunSeed(L, c.seedText);
		EXPECT_EQ(lguRNG.pcg.inc, increment);
		EXPECT_EQ(lguRNG.pcg.state, SeededState(c.seed, increment));
		EXPECT_EQ(lguRNG.GetLastSeed(), c.seed);
	}
}

TEST(LuaMathLib, StartSeedWithoutStateComesFromAStackAddress)
{
	tarnel_lua_unsynced_srand(nullptr);
	const uint64_t seed = lguRNG.GetLastSeed();
	const int local = 0;
	const uint64_t here = reinterpret_cast<uintptr_t>(&local);
	// somewhere on this thread's stack, not a fixed value
	EXPECT_LT((seed > here) ? seed - here : here - seed, 1u << 20);
	EXPECT_EQ(lguRNG.GetInitSeed(), seed);
	EXPECT_EQ(lguRNG.pcg.state, SeededState(seed, lguRNG.pcg.inc));
}

TEST(LuaMathLib, RandomDrawsOnceEvenWhenItsArgumentsAreRefused)
{
	const char* calls[] = {"math.random()",        "math.random(0)",   "math.random(5, 4)",
	                       "math.random(1, 2, 3)", "math.random('x')", "math.random(1, {})"};
	for (const char* call : calls) {
		SCOPED_TRACE(call);
		CTestLuaState L;
		lua_pushcfunction(L, luaopen_math);
		lua_call(L, 0, 0);
		PCG32 copy = lguRNG.pcg;
		copy.Next();
		luaL_dostring(L, call);
		EXPECT_EQ(lguRNG.pcg.state, copy.state);
	}
}
