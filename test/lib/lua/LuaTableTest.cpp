/*
 * Tests the interpreter's table type from two sides: the fixture tests call the internal luaH_
 * functions on one table, and the LuaTableArrayPart tests run short scripts and compare their
 * joined results. Calls expected to raise go through RunProtected, which turns the error into a
 * status with the message on top. The resize test runs on an allocator that records block sizes,
 * and that record must be empty once the state is closed.
 */
#include "LuaTestUtil.h"

#include "lib/lua/include/lualib.h"
#include "lib/lua/src/LuaDo.h"
#include "lib/lua/src/LuaString.h"
#include "lib/lua/src/LuaTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <string>

namespace {
/// A state with one table anchored on its stack.
class LuaTable : public ::testing::Test {
protected:
	void SetUp() override
	{
		t = luaH_new(L, 0, 0);
		// Without this push nothing would refer to the new table, and a later collection could
		// free it while t still points at it.
		sethvalue(L.Get(), L.Get()->top, t);
		incr_top(L.Get());
	}

	TValue Num(float n)
	{
		TValue k;
		setnvalue(&k, n);
		return k;
	}

	void SetNum(float key, float value)
	{
		TValue k = Num(key);
		setnvalue(luaH_set(L, t, &k), value);
	}

	/// The value at a number key, NaN when absent.
	float GetNum(float key)
	{
		TValue k = Num(key);
		const TValue* v = luaH_get(t, &k);
		return ttisnumber(v) ? nvalue(v) : std::numeric_limits<float>::quiet_NaN();
	}

	CTestLuaState L;
	Table* t = nullptr;
};
} // namespace

TEST_F(LuaTable, KeysOneToHundredInOrderGiveAnArrayOf128)
{
	for (int i = 1; i <= 100; i++)
		SetNum(static_cast<float>(i), static_cast<float>(i));
	// An array size needs more than half its slots in use. Key 65 finds 64 slots full, and 65 of
	// 128 is over half, so the array doubles to 128 and then holds the rest.
	EXPECT_EQ(t->sizearray, 128);
	EXPECT_EQ(luaH_getn(t), 100);
	TValue k = Num(50);
	setnilvalue(luaH_set(L, t, &k));
	// Slot 128 is nil, so the search halves 0..128 and probes 64, 96, 112, 104, 100, 102 and 101,
	// which leaves 100 as the border.
	EXPECT_EQ(luaH_getn(t), 100); // the bisection never looks at slot 50
}

TEST_F(LuaTable, EqualFloatsAreOneKey)
{
	struct SCase {
		float store;
		float lookup;
		const char* why;
	};
	const SCase cases[] = {
	    {1.0f, 1.0f, "1 and 1.0"},
	    {-0.0f, 0.0f, "-0 and 0 share main position 0"},
	    {0.5f, 0.5f, "fractional key in the hash part"},
	    {-1.0f, -1.0f, "negative integer key in the hash part"},
	    {2147483648.0f, 2147483648.0f, "2^31 saturates to an int whose float is 2^31 again"},
	    {16777216.0f, 16777217.0f, "2^24 + 1 rounds to 2^24 as a float"},
	};
	float value = 10.0f;
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		SetNum(c.store, value);
		EXPECT_EQ(GetNum(c.lookup), value);
		value += 1.0f;
	}
	TValue k = Num(-0.0f);
	// Compares slot addresses, not values: -0.0f and the integer 0 must lead to the one slot
	// stored above.
	EXPECT_EQ(luaH_get(t, &k), luaH_getnum(t, 0));
}

TEST_F(LuaTable, IntKeysBeyondFloatPrecisionShareASlot)
{
	// 16777217 is 2^24 + 1, which a float can't hold; as a key it becomes 16777216, so both
	// integers reach the same slot.
	setnvalue(luaH_setnum(L, t, 16777217), 1.0f);
	EXPECT_EQ(luaH_getnum(t, 16777216), luaH_getnum(t, 16777217));
	EXPECT_EQ(nvalue(luaH_getnum(t, 16777216)), 1.0f);
}

TEST_F(LuaTable, FractionalAndNegativeKeysStayOutOfTheArray)
{
	for (int i = 1; i <= 8; i++)
		SetNum(static_cast<float>(i), 1.0f);
	SetNum(0.5f, 2.0f);
	SetNum(-1.0f, 3.0f);
	// Keys 1 to 8 fill the array exactly; 0.5 and -1 can't index it and must not change its size
	// when the hash part grows for them.
	EXPECT_EQ(t->sizearray, 8);
	EXPECT_EQ(GetNum(0.5f), 2.0f);
	EXPECT_EQ(GetNum(-1.0f), 3.0f);
}

TEST_F(LuaTable, NilAndNaNKeysAreRefused)
{
	struct SCase {
		TValue key;
		const char* message;
	};
	TValue nil;
	setnilvalue(&nil);
	const SCase cases[] = {
	    {nil, "table index is nil"},
	    {Num(std::numeric_limits<float>::quiet_NaN()), "table index is NaN"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.message);
		// luaH_set raises a Lua error for these keys, which outside a protected call would end in
		// the panic path.
		const int status = RunProtected(L, [&] { luaH_set(L, t, &c.key); });
		EXPECT_EQ(status, LUA_ERRRUN);
		EXPECT_EQ(TopText(L), c.message);
		lua_pop(L, 1);
	}
}

TEST_F(LuaTable, NextContinuesAfterTheCurrentKeyWasCleared)
{
	for (int i = 1; i <= 4; i++)
		SetNum(static_cast<float>(i), 1.0f);
	const char* names[] = {"a", "b", "c", "d"};
	for (const char* n : names)
		setnvalue(luaH_setstr(L, t, luaS_new(L, n)), 2.0f);
	lua_State* l = L.Get();
	lua_pushnil(L); // the key slot
	lua_pushnil(L); // the value slot
	// luaH_next reads the key here and overwrites it with the following key, putting the value in
	// the slot above, so both slots must exist. A nil key starts the walk.
	StkId key = l->top - 2;
	int visited = 0;
	for (;;) {
		int more = 0;
		ASSERT_EQ(RunProtected(L, [&] { more = luaH_next(L, t, key); }), 0) << TopText(L);
		if (!more)
			break;
		// The entry keeps its place with a nil value, so the next call can still find the key and
		// go on from it. Four array slots and four string keys give 8 visits.
		setnilvalue(const_cast<TValue*>(luaH_get(t, key))); // clear the key just returned
		visited++;
	}
	EXPECT_EQ(visited, 8);
	for (int i = 1; i <= 4; i++)
		EXPECT_TRUE(ttisnil(luaH_getnum(t, i)));
}

TEST_F(LuaTable, NextWithAnUnknownKeyIsAnError)
{
	SetNum(1.0f, 1.0f);
	lua_pushstring(L, "missing");
	const int status = RunProtected(L, [&] { luaH_next(L, t, L.Get()->top - 1); });
	EXPECT_EQ(status, LUA_ERRRUN);
	EXPECT_EQ(TopText(L), "invalid key to 'next'");
}

namespace {
/// Every block the state holds, with its size; a block freed or moved with any other
/// size than it was given is counted.
struct SBlockRecord {
	std::map<void*, size_t> sizes;
	int wrongSizes = 0;
	int allocations = 0;
};

// Follows the lua_Alloc contract: nsize 0 frees and returns null, anything else goes to realloc,
// which also serves a null ptr. The old entry leaves the map first because realloc may move the
// block.
void* CheckedAlloc(void* ud, void* ptr, size_t osize, size_t nsize)
{
	auto& r = *static_cast<SBlockRecord*>(ud);
	if (ptr != nullptr) {
		const auto it = r.sizes.find(ptr);
		if (it == r.sizes.end() || it->second != osize)
			++r.wrongSizes;
		if (it != r.sizes.end())
			r.sizes.erase(it);
	}
	if (nsize == 0) {
		free(ptr);
		return nullptr;
	}
	void* block = realloc(ptr, nsize);
	r.sizes[block] = nsize;
	r.allocations += (ptr == nullptr) ? 1 : 0;
	return block;
}
} // namespace

// Short array parts live in the table's own block: they must grow out of it, shrink
// within it and come back, and every block must be freed with the size it has.
TEST(LuaTableArrayPart, ShortArrayPartsKeepTheirValuesThroughEveryResize)
{
	struct Case {
		const char* code;
		const char* result;
	} const cases[] = {
	    {"local t = {1, 2, 3} return #t, t[1], t[3]", "3\t1\t3"},
	    {"local t = {1, 2, 3} t[4] = 4 t[5] = 5 return #t, t[1], t[5]", "5\t1\t5"},
	    {"local t = {1, 2, 3, 4} for i = 5, 40 do t[i] = i end return #t, t[4], t[40]", "40\t4\t40"},
	    {"local t = {1, 2, 3} for i = 1, 3 do t[i] = nil end for i = 1, 12 do t['k' .. i] = i end "
	     "t[2] = 7 t[1] = 6 return t[1], t[2], t.k12",
	     "6\t7\t12"},
	    {"local t = {'a', 'b'} table.insert(t, 'c') table.remove(t, 1) local s = '' "
	     "for _, v in ipairs(t) do s = s .. v end return s, #t",
	     "bc\t2"},
	    {"local t = {1, 2, 3} local n = 0 for k, v in pairs(t) do n = n + k * v end return n", "14"},
	    {"local t = {1, 2, 3, 4, 5, 6} t[7] = 7 return #t, t[6]", "7\t6"},
	};
	SBlockRecord record;
	lua_State* L = lua_newstate(CheckedAlloc, &record);
	ASSERT_NE(L, nullptr);
	for (lua_CFunction open : {luaopen_base, luaopen_table}) {
		lua_pushcfunction(L, open);
		lua_call(L, 0, 0);
	}
	for (const Case& c : cases) {
		SCOPED_TRACE(c.code);
		EXPECT_EQ(EvalLua(L, std::string(c.code)), c.result);
		// EvalLua has emptied the stack, so this frees the case's tables and has their sizes
		// checked before the next case.
		lua_gc(L, LUA_GCCOLLECT, 0);
	}

	const int before = record.allocations;
	lua_createtable(L, 3, 0);
	EXPECT_EQ(record.allocations - before, 1) << "a table of three slots is one block";
	for (int i = 1; i <= 3; ++i) {
		lua_pushnumber(L, static_cast<float>(i));
		lua_rawseti(L, -2, i);
	}
	// Key 4 is past the three slots reserved, so the table has to be resized; reading slot 3
	// afterwards shows that its value was kept.
	lua_pushnumber(L, 4.0f);
	lua_rawseti(L, -2, 4);
	lua_rawgeti(L, -1, 3);
	EXPECT_EQ(lua_tonumber(L, -1), 3.0f);
	lua_settop(L, 0);

	lua_close(L);
	EXPECT_EQ(record.wrongSizes, 0);
	EXPECT_TRUE(record.sizes.empty()) << record.sizes.size() << " blocks left";
}

TEST(LuaTableArrayPart, NumberKeysPastTheArrayAreFoundOnlyWhereTheHashPartHoldsThem)
{
	// Reads past the array part skip the hash part where there is none; a table whose
	// hash part is a single slot, or one emptied again, must still be looked in.
	struct Case {
		const char* code;
		const char* result;
	} const cases[] = {
	    {"local t = {} return t[1], t[0], t[-1], t[0.5], t[0 / 0]", "nil\tnil\tnil\tnil\tnil"},
	    {"local t = {10, 20} return t[2], t[3], t[-1]", "20\tnil\tnil"},
	    {"local t = {10} t[3] = 30 return t[3], t[2], t[1]", "30\tnil\t10"},
	    {"local t = {} t[-1] = 'm' t[0.5] = 'h' return t[-1], t[0.5], t[1]", "m\th\tnil"},
	    {"local t = {x = 1} t[7] = 7 return t[7], t[6]", "7\tnil"},
	    {"local t = {} t[5] = 5 t[5] = nil return t[5], t[4]", "nil\tnil"},
	    {"local t = {1, 2, 3} for i = 1, 3 do t[i] = nil end t[9] = 9 return t[9], t[1]", "9\tnil"},
	    {"local t = setmetatable({}, {__index = function(_, k) return k * 2 end}) return t[4], t[0.5]",
	     "8\t1"},
	};
	CTestLuaState state;
	lua_State* L = state.Get();
	lua_pushcfunction(L, luaopen_base);
	lua_call(L, 0, 0);
	// In the third case keys 1 and 3 would fill just half of a four-slot array, not more, so 3
	// lives in the hash part. A NaN key may be read, giving nil, though storing under it is an
	// error.
	for (const Case& c : cases) {
		SCOPED_TRACE(c.code);
		EXPECT_EQ(EvalLua(L, std::string(c.code)), c.result);
	}
	// the raw reads of the interface, with and without a hash part
	lua_createtable(L, 1, 0);
	lua_rawgeti(L, -1, 2);
	EXPECT_TRUE(lua_isnil(L, -1));
	lua_pop(L, 1);
	lua_pushstring(L, "far");
	lua_rawseti(L, -2, 40);
	lua_rawgeti(L, -1, 40);
	EXPECT_STREQ(lua_tostring(L, -1), "far");
	lua_settop(L, 0);
}
