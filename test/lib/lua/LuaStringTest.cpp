#include "LuaTestUtil.h"

#include "lib/lua/src/LuaState.h"
#include "lib/lua/src/LuaString.h"

#include <gtest/gtest.h>

#include <string>

TEST(LuaString, HashMatchesTheEngineWideFormula)
{
	struct SCase {
		std::string text;
		unsigned int hash;
	};
	const SCase cases[] = {
	    {"", 0u},
	    {"erf", 0x00032E00u},
	    {"size", 0x0070000Fu},
	    {"length", 0x9836E88Du},
	    {"repeat", 0x8554865Du},
	    {"trajectory", 0x8CEC4D19u},
	    {"aircraftState", 0x86D7E66Fu},
	    {"cannot resume non-suspended coroutine", 0x92C9CEC7u},
	    {"attempt to yield across metamethod/C-call boundary", 0x655E0641u},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.text);
		EXPECT_EQ(lua_calchash(c.text.data(), c.text.size()), c.hash);
	}
}

TEST(LuaString, HashOfEveryShortLengthMixesEveryByteFromTheLast)
{
	// the formula one byte at a time, for the lengths whose bytes all count
	std::string text;
	for (size_t len = 0; len < 32; ++len) {
		unsigned int h = static_cast<unsigned int>(len);
		for (size_t at = len; at > 0; --at)
			h = h ^ ((h << 5) + (h >> 2) + static_cast<unsigned char>(text[at - 1]));
		EXPECT_EQ(lua_calchash(text.data(), len), h) << len;
		text.push_back(static_cast<char>(0x80 + len * 37)); // bytes above 127 too
	}
}

TEST(LuaString, LongStringsHashOnlySampledBytes)
{
	// 32 bytes: step 2 samples positions 31, 29, ..., 1, so the even positions do not count
	std::string a(32, 'a');
	std::string b = a;
	b[0] = 'z';
	b[30] = 'z';
	EXPECT_EQ(lua_calchash(a.data(), a.size()), lua_calchash(b.data(), b.size()));
	b[31] = 'z';
	EXPECT_NE(lua_calchash(a.data(), a.size()), lua_calchash(b.data(), b.size()));
	// 33 bytes: positions 32, 30, ..., 2 (the walk stops once fewer than `step` bytes remain)
	std::string c(33, 'a');
	std::string d = c;
	d[0] = 'z';
	d[1] = 'z';
	EXPECT_EQ(lua_calchash(c.data(), c.size()), lua_calchash(d.data(), d.size()));
	d[2] = 'z';
	EXPECT_NE(lua_calchash(c.data(), c.size()), lua_calchash(d.data(), d.size()));
}

TEST(LuaString, EqualHashesStillGiveDistinctStrings)
{
	CTestLuaState L;
	std::string a(64, 'a');
	std::string b = a;
	b[0] = 'b'; // unsampled with step 3
	ASSERT_EQ(lua_calchash(a.data(), a.size()), lua_calchash(b.data(), b.size()));
	lua_pushlstring(L, a.data(), a.size());
	lua_pushlstring(L, b.data(), b.size());
	EXPECT_NE(lua_tostring(L, -1), lua_tostring(L, -2));
	EXPECT_EQ(TopText(L), b);
}

// Interning and pre-hashed reads compare short texts by whole words from both
// ends: a difference at any position of any length must still show.
TEST(LuaString, ByteComparisonSeesADifferenceAtEveryPosition)
{
	for (size_t len = 0; len <= 33; ++len) {
		const std::string a(len, 'q');
		EXPECT_TRUE(luaO_samebytes(a.data(), std::string(a).data(), len)) << len;
		for (size_t at = 0; at < len; ++at) {
			std::string b = a;
			b[at] = 'r';
			EXPECT_FALSE(luaO_samebytes(a.data(), b.data(), len)) << len << " at " << at;
		}
	}
}

TEST(LuaString, PreHashedAndPlainPushGiveTheSameObject)
{
	CTestLuaState L;
	const std::string texts[] = {"trajectory", std::string("a\0b", 3), std::string(100, 'x'), ""};
	for (const std::string& t : texts) {
		SCOPED_TRACE(t);
		lua_pushhstring(L, lua_calchash(t.data(), t.size()), t.data(), t.size());
		lua_pushlstring(L, t.data(), t.size());
		EXPECT_EQ(lua_tostring(L, -1), lua_tostring(L, -2));
		EXPECT_EQ(TopText(L), t);
		lua_pop(L, 2);
	}
}

TEST(LuaString, ZeroBytesAreInternedByFullLength)
{
	CTestLuaState L;
	lua_pushlstring(L, "ab\0c", 4);
	lua_pushlstring(L, "ab\0d", 4);
	lua_pushlstring(L, "ab", 2);
	EXPECT_NE(lua_tostring(L, -3), lua_tostring(L, -2));
	EXPECT_NE(lua_tostring(L, -3), lua_tostring(L, -1));
}

TEST(LuaString, EmptyTextFromANullPointerIsTheEmptyString)
{
	CTestLuaState L;
	lua_pushlstring(L, nullptr, 0);
	size_t len = 1;
	const char* s = lua_tolstring(L, -1, &len);
	ASSERT_NE(s, nullptr);
	EXPECT_EQ(len, 0u);
	EXPECT_STREQ(s, "");
}

TEST(LuaString, TableDoublesWhenItHoldsMoreStringsThanBuckets)
{
	CTestLuaState L;
	lua_State* l = L.Get();
	lua_gc(L, LUA_GCCOLLECT, 0); // no sweep in progress, which would postpone resizing
	stringtable& tb = G(l)->strt;
	// the reserved words and metamethod names already fill part of the table
	ASSERT_GE(tb.size, 32);
	const int startSize = tb.size;
	int added = 0;
	// interning alone runs no collector step, so the fillers stay
	while (tb.nuse < static_cast<lu_int32>(startSize)) {
		const std::string name = "filler" + std::to_string(added++);
		luaS_new(l, name.c_str());
	}
	EXPECT_EQ(tb.size, startSize);
	luaS_new(l, "one more");
	EXPECT_EQ(tb.size, 2 * startSize);
	EXPECT_EQ(tb.nuse, static_cast<lu_int32>(startSize) + 1);
}

TEST(LuaString, DeadStringLookedUpBeforeSweepIsRevived)
{
	CTestLuaState L;
	lua_State* l = L.Get();
	TString* ts = luaS_newliteral(l, "soon dead");
	// pretend a cycle ended with the string unmarked: it carries the white about to be swept
	G(l)->currentwhite = cast_byte(otherwhite(G(l)));
	ASSERT_TRUE(isdead(G(l), obj2gco(ts)));
	TString* again = luaS_newliteral(l, "soon dead");
	EXPECT_EQ(again, ts);
	EXPECT_FALSE(isdead(G(l), obj2gco(ts)));
	G(l)->currentwhite = cast_byte(otherwhite(G(l)));
	changewhite(obj2gco(ts));
}
