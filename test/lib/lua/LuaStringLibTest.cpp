// What the string library's script tests cannot show: string.dump's chunk is
// refused by every script loader, so its round trip goes through the
// privileged loader here; and string.format's integer and text items, which it
// lays out itself, against the C library's printf over every flag, width and
// precision.
#include "LuaTestUtil.h"

#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lualib.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
class LuaStringLib : public ::testing::Test {
protected:
	void SetUp() override
	{
		for (lua_CFunction open : {luaopen_base, luaopen_string}) {
			lua_pushcfunction(L, open);
			lua_call(L, 0, 0);
		}
	}

	/// Runs `code` (named "=src") and returns its one string result.
	std::string RunForString(const char* code)
	{
		EXPECT_EQ(luaL_loadbuffer(L, code, strlen(code), "=src"), 0) << TopText(L);
		EXPECT_EQ(lua_pcall(L, 0, 1, 0), 0) << TopText(L);
		size_t len = 0;
		const char* s = lua_tolstring(L, -1, &len);
		std::string out = (s != nullptr) ? std::string(s, len) : std::string();
		lua_pop(L, 1);
		return out;
	}

	/// string.format(form, value) with `value` pushed by `push`.
	template <typename Push> std::string Format(const std::string& form, Push push)
	{
		lua_getglobal(L, "string");
		lua_getfield(L, -1, "format");
		lua_pushlstring(L, form.data(), form.size());
		push();
		EXPECT_EQ(lua_pcall(L, 2, 1, 0), 0) << TopText(L);
		size_t len = 0;
		const char* s = lua_tolstring(L, -1, &len);
		std::string out = (s != nullptr) ? std::string(s, len) : std::string();
		lua_pop(L, 2);
		return out;
	}

	/// Every subset of the flags, and a few widths and precisions, around `conv`.
	static std::vector<std::string> Forms(const char* flags, char conv)
	{
		std::vector<std::string> forms;
		const size_t n = strlen(flags);
		for (unsigned set = 0; set < (1u << n); set++) {
			std::string f = "%";
			for (size_t i = 0; i < n; i++) {
				if (set & (1u << i))
					f += flags[i];
			}
			for (const char* width : {"", "1", "7", "30"}) {
				for (const char* precision : {"", ".", ".0", ".1", ".5", ".40"})
					forms.push_back(f + width + precision + conv);
			}
		}
		return forms;
	}

	CTestLuaState L;
};

TEST_F(LuaStringLib, DumpedFunctionRunsAfterAPrivilegedLoadWithItsLineInfo)
{
	const std::string chunk = RunForString("local function f(fail, x)\n"
	                                       "  if fail then error('boom') end\n"
	                                       "  return string.rep(x, 3)\n"
	                                       "end\n"
	                                       "return string.dump(f)");
	ASSERT_FALSE(chunk.empty());

	ASSERT_EQ(LoadBytes(L, chunk, "=dumped", true), 0) << TopText(L);
	lua_pushvalue(L, -1);
	lua_pushboolean(L, 0);
	lua_pushliteral(L, "ab");
	ASSERT_EQ(lua_pcall(L, 2, 1, 0), 0) << TopText(L);
	EXPECT_EQ(TopText(L), "ababab");
	lua_pop(L, 1);

	// the chunk keeps its source name and lines: it was not stripped
	lua_pushboolean(L, 1);
	lua_pushliteral(L, "ab");
	ASSERT_NE(lua_pcall(L, 2, 1, 0), 0);
	EXPECT_EQ(TopText(L), "src:2: boom");
}
} // namespace

TEST_F(LuaStringLib, IntegerItemsAreWrittenAsPrintfWritesThem)
{
	// values a float holds exactly, so that the item's 64-bit integer is known
	const std::vector<double> values = {0, 1, -1, 7, 8, 255, -255, 65535, 2147483648.0, -2147483648.0, 1e10, -1e10,
	                                    4611686018427387904.0};
	for (const char conv : {'d', 'i', 'u', 'o', 'x', 'X'}) {
		const bool isSigned = (conv == 'd' || conv == 'i');
		for (const std::string& form : Forms("-+ #0", conv)) {
			if (isSigned && form.find('#') != std::string::npos)
				continue; // no meaning for a signed conversion
			std::string wide = form;
			wide.insert(wide.size() - 1, "ll");
			for (const double v : values) {
				char expected[256];
				if (isSigned)
					snprintf(expected, sizeof(expected), wide.c_str(), static_cast<long long>(v));
				else
					snprintf(expected, sizeof(expected), wide.c_str(),
					         static_cast<unsigned long long>((v > 0) ? v : 0)); // negatives become 0
				EXPECT_EQ(Format(form, [&] { lua_pushnumber(L, static_cast<lua_Number>(v)); }), expected)
				    << form << " of " << v;
			}
		}
	}
}

TEST_F(LuaStringLib, TextItemsAreWrittenAsPrintfWritesThem)
{
	const std::vector<std::string> texts = {"", "a", "hello", std::string("a\0bc", 4), std::string(40, 'w')};
	for (const std::string& form : Forms("-", 's')) {
		for (const std::string& text : texts) {
			char expected[256];
			snprintf(expected, sizeof(expected), form.c_str(), text.c_str());
			EXPECT_EQ(Format(form, [&] { lua_pushlstring(L, text.data(), text.size()); }), expected) << form;
		}
	}
}

// string.char makes its string without a buffer for up to 32 bytes, and string.byte skips
// the stack check when its frame has room; one byte of each has a shorter way still: both
// sides of each limit, positions inside and outside the string, and their errors
TEST_F(LuaStringLib, CharAndByteAgreeOnEveryCountAndError)
{
	const char* cases[][2] = {
	    {"return string.char()", ""},
	    {"return string.char(104, 105)", "hi"},
	    {"return string.char('65', 66.7)", "AB"},
	    {"local t = {} for i = 1, 32 do t[i] = 64 + i end return string.char(unpack(t))",
	     "ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"},
	    {"local t = {} for i = 1, 33 do t[i] = 64 + i end return string.char(unpack(t))",
	     "ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`a"},
	    {"local t = {} for i = 1, 2000 do t[i] = 48 + i % 10 end return #string.char(unpack(t))", "2000"},
	    {"return string.char(0, 255):byte(1, 2)", "0"},
	    {"return tostring(rawequal(string.char(120, 121), 'x' .. 'y'))", "true"},
	    {"return select(2, pcall(string.char, 65, 256))", "bad argument #2 to '?' (invalid value)"},
	    {"return select(2, pcall(string.char, 65, -1, 'x'))", "bad argument #2 to '?' (invalid value)"},
	    {"return select(2, pcall(string.char, 65, {}))", "bad argument #2 to '?' (number expected, got table)"},
	    {"return select('#', string.byte('abc', 1, -1)) .. string.byte('abc', -1)", "399"},
	    {"return select('#', string.byte('abc', 3, 2))", "0"},
	    {"local s = string.rep('z', 300) return select('#', s:byte(1, -1)) .. ' ' .. select(300, s:byte(1, -1))",
	     "300 122"},
	    {"local s = string.rep('q', 40) local n = 0 for k = 1, 40 do n = n + select('#', s:byte(1, k)) end return n",
	     "820"},
	    {"return select(2, pcall(string.byte, {}))", "bad argument #1 to '?' (string expected, got table)"},
	    {"local s = 'abc' return s:byte(-1) .. select('#', s:byte(0)) .. select('#', s:byte(4)) .. s:byte(1.9)"
	     " .. s:byte('2') .. select('#', s:byte(-4)) .. s:byte(-3) .. string.byte(5, 1)",
	     "9900979809753"},
	    {"return string.char(65.5) .. string.char('66')", "AB"},
	    {"return select(2, pcall(string.char, -1))", "bad argument #1 to '?' (invalid value)"},
	    {"return select(2, pcall(string.char, 256))", "bad argument #1 to '?' (invalid value)"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c[0]);
		EXPECT_EQ(RunForString(c[0]), c[1]);
	}
}

// rep, reverse, upper and lower write a text of up to a buffer's size on the C stack and a
// longer one straight into its string: the same text and the same interned string either way
TEST_F(LuaStringLib, BuiltTextsAreTheSameOnEitherSideOfABufferSize)
{
	const char* cases[][2] = {
	    {"return string.rep('ab', 0) .. '|' .. string.rep('', 5) .. '|' .. string.rep('x', -1)", "||"},
	    {"return string.rep('ab', 3) .. string.rep('z', 1) .. string.reverse('') .. string.upper('')", "abababz"},
	    {"local n = 0 for _, k in ipairs({1023, 1024, 1025, 3000}) do\n"
	     "  local a, b = string.rep('x', k), string.rep('xx', (k - k % 2) / 2) .. string.rep('x', k % 2)\n"
	     "  if rawequal(a, b) and #a == k then n = n + 1 end end return n",
	     "4"},
	    {"local s = string.rep('abc', 700) return #s .. string.sub(s, 2099, 2100) .. string.sub(s, 1, 4)", "2100bcabca"},
	    {"local s = string.rep('aBc', 500) local u, l, r = s:upper(), s:lower(), s:reverse()\n"
	     "return #u .. u:sub(1, 3) .. l:sub(-3) .. r:sub(1, 3) .. tostring(rawequal(u, string.rep('ABC', 500)))",
	     "1500ABCabccBatrue"},
	    {"return string.upper('mixed Case 123') .. string.lower('MIXED') .. string.reverse('abc')", "MIXED CASE 123mixedcba"},
	    {"return select(2, pcall(string.rep, 'abc', 2^30))", "resulting string too large"},
	    {"return select(2, pcall(string.rep, {}, 2))", "bad argument #1 to '?' (string expected, got table)"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c[0]);
		EXPECT_EQ(RunForString(c[0]), c[1]);
	}
}
