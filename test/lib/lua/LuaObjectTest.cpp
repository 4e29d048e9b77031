/*
 * Calls internal helpers of the Lua core directly from C++: the one-byte size coding, source names
 * in messages, the internal formatter, the input stream and raw equality. The tests share no
 * state, and those that need an interpreter create their own. Most run a table of inputs and
 * expected results; the stream test counts reader calls, and the equality test fills values with
 * differing bytes first.
 */
#include "LuaTestUtil.h"

#include "lib/lua/src/LuaObject.h"
#include "lib/lua/src/LuaZio.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

TEST(LuaObject, SizeHintBytesRoundUp)
{
	struct SCase {
		unsigned int x;
		int decoded;
	};
	// Sizes from 16 up are halved, rounding up, until they fit below 16, then scaled back: 17
	// becomes 9 * 2 = 18, and 100 goes 50, 25, 13 and gives 13 * 8 = 104. A decoded hint is thus
	// not smaller than the size asked for.
	const SCase cases[] = {{0, 0}, {7, 7}, {8, 8}, {15, 15}, {16, 16}, {17, 18}, {100, 104}, {1000, 1024}};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.x);
		EXPECT_EQ(luaO_fb2int(luaO_int2fb(c.x)), c.decoded);
	}
	EXPECT_EQ(luaO_log2(1), 0);
	EXPECT_EQ(luaO_log2(255), 7);
	EXPECT_EQ(luaO_log2(256), 8);
	EXPECT_EQ(luaO_log2(0x80000000u), 31);
}

TEST(LuaObject, ChunkIdsShortenSourceNames)
{
	struct SCase {
		std::string source;
		std::string id;
	};
	const std::string longFile(300, 'f');
	const std::string longText(300, 't');
	// A long file name keeps its tail, where the file itself is named; source text keeps its
	// beginning.
	const SCase cases[] = {
	    {"=stdin", "stdin"},
	    {"@" + longFile, "..." + longFile.substr(300 - 192)},
	    {"@short.lua", "short.lua"},
	    {"return 1", "[string \"return 1\"]"},
	    {"first\nsecond", "[string \"first...\"]"},
	    {longText, "[string \"" + longText.substr(0, 200 - 17) + "...\"]"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.source);
		char out[LUA_IDSIZE];
		luaO_chunkid(out, c.source.c_str(), LUA_IDSIZE);
		EXPECT_EQ(out, c.id);
	}
}

TEST(LuaObject, InternalFormatHandlesEveryDirective)
{
	CTestLuaState L;
	struct SCase {
		std::string text;
		std::string expected;
	};
	// An unknown directive is echoed and takes no argument, so in "%q%d" the 7 still belongs to
	// %d.
	const SCase cases[] = {
	    {luaO_pushfstring(L, "%s|%s", "a", static_cast<const char*>(nullptr)), "a|(null)"},
	    {luaO_pushfstring(L, "%d %c %%", 42, 'z'), "42 z %"},
	    {luaO_pushfstring(L, "%f", 0.1), "0.1"},
	    {luaO_pushfstring(L, "%q%d", 7), "%q7"},
	    {luaO_pushfstring(L, "trailing %"), "trailing %"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.expected);
		EXPECT_EQ(c.text, c.expected);
	}
}

namespace {
struct SCountingReader {
	int calls = 0;
};

const char* NullOnceReader(lua_State*, void* ud, size_t* size)
{
	SCountingReader* r = static_cast<SCountingReader*>(ud);
	r->calls++;
	*size = 0;
	return nullptr;
}
} // namespace

TEST(LuaObject, StreamAsksAReaderThatEndedNoMore)
{
	CTestLuaState L;
	SCountingReader reader;
	ZIO z;
	luaZ_init(L, &z, NullOnceReader, &reader);
	EXPECT_EQ(zgetc(&z), EOZ);
	EXPECT_EQ(luaZ_lookahead(&z), EOZ);
	char buf[4];
	// luaZ_read returns the number of bytes it could not deliver, here all four.
	EXPECT_EQ(luaZ_read(&z, buf, sizeof(buf)), sizeof(buf));
	EXPECT_EQ(reader.calls, 1);
}

TEST(LuaObject, NumbersCompareByTheirFloatOnly)
{
	TValue a;
	TValue b;
	// Different filler in each value makes a comparison of whole words fail where one of floats
	// succeeds.
	memset(&a, 0xAB, sizeof(a));
	memset(&b, 0x11, sizeof(b));
	setnvalue(&a, 1.5f);
	unsigned char upper[4];
	memcpy(upper, reinterpret_cast<const unsigned char*>(&a.value) + 4, 4);
	for (unsigned char byte : upper)
		EXPECT_EQ(byte, 0); // the word holds nothing but the float, whatever was there before
	// a number written through the union alone keeps the old bytes after its float
	b.value.n = 1.5f;
	b.tt = LUA_TNUMBER;
	EXPECT_TRUE(luaO_rawequalObj(&a, &b));
	setnvalue(&b, -0.0f);
	setnvalue(&a, 0.0f);
	EXPECT_TRUE(luaO_rawequalObj(&a, &b));
	setnvalue(&a, std::numeric_limits<float>::quiet_NaN());
	EXPECT_FALSE(luaO_rawequalObj(&a, &a));
}
