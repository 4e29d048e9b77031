// The small-block pool behind luaL_newstate: blocks keep their bytes through
// every kind of resize, a size hands its blocks out page by page, tables freed
// straight to it are counted as those kept for reuse are, and a pool outlives
// the state it was made for while a state it lent its allocator to still runs
// (the address checker of the test build sees any use after the pool is gone,
// the leak checker a pool never freed).
#include "LuaTestUtil.h"

#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lualib.h"
#include "lib/lua/src/LuaSmallBlocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {
void Fill(void* p, size_t n, unsigned char seed)
{
	for (size_t i = 0; i < n; i++)
		static_cast<unsigned char*>(p)[i] = static_cast<unsigned char>(seed + i * 7);
}

bool Holds(const void* p, size_t n, unsigned char seed)
{
	for (size_t i = 0; i < n; i++) {
		if (static_cast<const unsigned char*>(p)[i] != static_cast<unsigned char>(seed + i * 7))
			return false;
	}
	return true;
}
} // namespace

TEST(LuaSmallBlocks, BlocksKeepTheirBytesThroughEveryResize)
{
	struct SCase {
		size_t from;
		size_t to;
		const char* why;
	};
	const std::vector<SCase> cases = {
	    {1, 16, "within the smallest size"},
	    {16, 17, "to the next size up"},
	    {17, 256, "to the biggest small size"},
	    {256, 257, "from small to the heap"},
	    {257, 255, "from the heap back to small"},
	    {40, 8, "shrinking to a smaller size"},
	    {200, 3 << 20, "from small to mapped pages"},
	    {3 << 20, 100, "from mapped pages to small"},
	    {300, 2 << 20, "from the heap to mapped pages"},
	    {2 << 20, 5 << 20, "mapped pages growing"},
	};
	SLuaBlockPool* pool = luaM_newpool();
	ASSERT_NE(pool, nullptr);
	std::vector<void*> neighbours;
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		// blocks of both sizes around it, whose bytes a resize must not touch either
		void* before = luaM_poolalloc(pool, nullptr, 0, c.from);
		void* p = luaM_poolalloc(pool, nullptr, 0, c.from);
		void* after = luaM_poolalloc(pool, nullptr, 0, c.to);
		ASSERT_TRUE(before != nullptr && p != nullptr && after != nullptr);
		Fill(before, c.from, 1);
		Fill(p, c.from, 2);
		Fill(after, c.to, 3);
		p = luaM_poolalloc(pool, p, c.from, c.to);
		ASSERT_NE(p, nullptr);
		EXPECT_TRUE(Holds(p, std::min(c.from, c.to), 2));
		EXPECT_TRUE(Holds(before, c.from, 1));
		EXPECT_TRUE(Holds(after, c.to, 3));
		Fill(p, c.to, 4); // all of the new size is usable
		EXPECT_EQ(luaM_poolalloc(pool, p, c.to, 0), nullptr);
		EXPECT_EQ(luaM_poolalloc(pool, before, c.from, 0), nullptr);
		EXPECT_EQ(luaM_poolalloc(pool, after, c.to, 0), nullptr);
	}
	EXPECT_EQ(luaM_poolalloc(pool, nullptr, 0, 0), nullptr);
	luaM_closepool(pool, nullptr);
}

TEST(LuaSmallBlocks, ASizeTakesItsBlocksPageByPage)
{
	// Objects made one after another are swept one after another: the blocks a size
	// hands out in a row come from one page until it has none left, given back ones
	// before untouched pages, whatever order they were given back in.
	constexpr uintptr_t Page = 4096;
	const auto pageOf = [](const void* p) { return reinterpret_cast<uintptr_t>(p) / Page; };
	const std::vector<size_t> sizes = {24, 48, 224};
	SLuaBlockPool* pool = luaM_newpool();
	ASSERT_NE(pool, nullptr);
	std::map<size_t, std::vector<void*>> blocks;
	std::map<size_t, std::set<uintptr_t>> pagesOf;
	for (int i = 0; i < 600; i++) {
		for (size_t n : sizes) {
			void* p = luaM_poolalloc(pool, nullptr, 0, n);
			ASSERT_NE(p, nullptr);
			Fill(p, n, static_cast<unsigned char>(i));
			blocks[n].push_back(p);
			pagesOf[n].insert(pageOf(p));
		}
	}
	for (size_t n : sizes) {
		std::set<uintptr_t> others;
		for (size_t m : sizes) {
			if (m != n)
				others.insert(pagesOf[m].begin(), pagesOf[m].end());
		}
		for (uintptr_t page : pagesOf[n])
			EXPECT_EQ(others.count(page), 0u) << "a page shared by two sizes";
	}
	// given back scattered: every third, from the last to the first, then every fifth
	std::map<size_t, size_t> givenBack;
	for (size_t n : sizes) {
		std::vector<void*>& list = blocks[n];
		for (size_t k : {size_t(3), size_t(5)}) {
			for (size_t i = list.size(); i-- > 0;) {
				if (list[i] != nullptr && i % k == 1) {
					EXPECT_EQ(luaM_poolalloc(pool, list[i], n, 0), nullptr);
					list[i] = nullptr;
					givenBack[n]++;
				}
			}
		}
	}
	std::map<size_t, std::vector<uintptr_t>> order;
	std::map<size_t, std::vector<void*>> again;
	for (size_t round = 0; round < givenBack[sizes[0]]; round++) {
		for (size_t n : sizes) {
			if (round >= givenBack[n])
				continue;
			void* p = luaM_poolalloc(pool, nullptr, 0, n);
			ASSERT_NE(p, nullptr);
			Fill(p, n, 200);
			again[n].push_back(p);
			if (order[n].empty() || order[n].back() != pageOf(p))
				order[n].push_back(pageOf(p));
		}
	}
	for (size_t n : sizes) {
		SCOPED_TRACE(n);
		const std::set<uintptr_t> visited(order[n].begin(), order[n].end());
		EXPECT_EQ(visited.size(), order[n].size()) << "went back to a page it had left";
		for (uintptr_t page : visited)
			EXPECT_EQ(pagesOf[n].count(page), 1u) << "an untouched page while blocks were given back";
		for (size_t i = 0; i < blocks[n].size(); i++) {
			if (blocks[n][i] != nullptr) {
				EXPECT_TRUE(Holds(blocks[n][i], n, static_cast<unsigned char>(i))) << i;
			}
		}
		for (void* p : again[n]) {
			EXPECT_TRUE(Holds(p, n, 200));
			luaM_poolalloc(pool, p, n, 0);
		}
		for (void* p : blocks[n]) {
			if (p != nullptr)
				luaM_poolalloc(pool, p, n, 0);
		}
	}
	luaM_closepool(pool, nullptr);
}

TEST(LuaSmallBlocks, TablesGoBackAsTheKeptOnesAreCounted)
{
	// A state over the pool frees dead tables' blocks at once; one over the plain heap
	// keeps them for the next tables of their size. Both count them as freed, so the
	// memory in use and the collector's pace are the same, step by step.
	const char* code = R"(
		local out, keep = {}, {}
		for i = 1, 30000 do
			local r
			if i % 4 == 0 then r = {x = i, y = i, z = i}
			elseif i % 4 == 1 then r = {i, i + 1}
			elseif i % 4 == 2 then r = {a = i} r.b = i r.c = i r.d = i r.e = i -- the part moves out
			else r = {i} for k = 2, 12 do r[k] = k end end
			if i % 7 == 0 then keep[#keep + 1] = r end
			if i % 3000 == 0 then keep = {} out[#out + 1] = collectgarbage("count") * 1024 end
		end
		collectgarbage()
		out[#out + 1] = collectgarbage("count") * 1024
		return table.concat(out, " ")
	)";
	std::vector<std::string> results;
	CTestLuaState plain;
	lua_State* pooled = luaL_newstate();
	ASSERT_NE(pooled, nullptr);
	for (lua_State* L : {plain.Get(), pooled}) {
		for (lua_CFunction open : {luaopen_base, luaopen_table}) {
			lua_pushcfunction(L, open);
			lua_call(L, 0, 0);
		}
		results.push_back(EvalLua(L, code));
	}
	lua_close(pooled);
	EXPECT_EQ(results[0], results[1]);
	EXPECT_EQ(results[0].find("error"), std::string::npos) << results[0];
}

TEST(LuaSmallBlocks, LentAllocatorOutlivesTheStateItCameFrom)
{
	lua_State* first = luaL_newstate();
	ASSERT_NE(first, nullptr);
	void* ud = nullptr;
	const lua_Alloc f = lua_getallocf(first, &ud);
	lua_State* second = lua_newstate(f, ud);
	ASSERT_NE(second, nullptr);
	const char* code = "local t = {} for i = 1, 2000 do t[i] = {tostring(i), i} end\n"
	                   "collectgarbage() local n = 0 for i = 1, #t do n = n + #t[i][1] end return n";
	for (lua_State* L : {first, second}) {
		lua_pushcfunction(L, luaopen_base);
		lua_call(L, 0, 0);
		EXPECT_EQ(EvalLua(L, code), "6893");
	}
	lua_close(first);
	EXPECT_EQ(EvalLua(second, code), "6893");
	lua_close(second);
}
