// The small-block pool behind luaL_newstate: blocks keep their bytes through
// every kind of resize, and a pool outlives the state it was made for while a
// state it lent its allocator to still runs (the address checker of the test
// build sees any use after the pool is gone, the leak checker a pool never freed).
#include "LuaTestUtil.h"

#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lualib.h"
#include "lib/lua/src/LuaSmallBlocks.h"

#include <gtest/gtest.h>

#include <cstring>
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
