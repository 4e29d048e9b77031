#include "LuaTestUtil.h"

#include "lib/lua/src/LuaDo.h"
#include "lib/lua/src/LuaString.h"
#include "lib/lua/src/LuaTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
/// A state with one table anchored on its stack.
class LuaTable : public ::testing::Test {
protected:
	void SetUp() override
	{
		t = luaH_new(L, 0, 0);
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
	EXPECT_EQ(t->sizearray, 128);
	EXPECT_EQ(luaH_getn(t), 100);
	TValue k = Num(50);
	setnilvalue(luaH_set(L, t, &k));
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
	EXPECT_EQ(luaH_get(t, &k), luaH_getnum(t, 0));
}

TEST_F(LuaTable, IntKeysBeyondFloatPrecisionShareASlot)
{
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
	StkId key = l->top - 2;
	int visited = 0;
	for (;;) {
		int more = 0;
		ASSERT_EQ(RunProtected(L, [&] { more = luaH_next(L, t, key); }), 0) << TopText(L);
		if (!more)
			break;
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
