// The Encoding table, the math extensions and table.new.
#include "LuaHosting/LuaEncoding.h"
#include "LuaHosting/LuaLibs.h"
#include "LuaHosting/LuaMathExtra.h"
#include "LuaHosting/LuaTableExtra.h"
#include "LuaHostTestUtil.h"
#include "System/Base64.h"

#include <gtest/gtest.h>

namespace {
class LuaExtrasTest : public testing::Test {
protected:
	LuaExtrasTest()
	{
		// Has to come first: it creates the math and table globals, which are then fetched and
		// extended in place.
		LuaLibs::OpenSynced(L);
		lua_getglobal(L, "math");
		// PushEntries adds to the table on top of the stack, so each call directly follows the
		// lua_getglobal or lua_newtable that puts its table there.
		LuaMathExtra::PushEntries(L);
		lua_getglobal(L, "table");
		LuaTableExtra::PushEntries(L);
		lua_newtable(L);
		LuaEncoding::PushEntries(L);
		lua_setglobal(L, "Encoding");
		// The math and table tables are still on the stack; only the Encoding table was popped, by
		// lua_setglobal.
		lua_settop(L, 0);
	}

	// One script with the text it must yield; several results are joined by tabs, so "3\t-2"
	// stands for two return values.
	struct SCase {
		const char* code;
		const char* expected;
		const char* why;
	};
	// Goes on after a mismatch, so one run reports each failing case along with its reason.
	void Check(std::initializer_list<SCase> cases)
	{
		for (const SCase& c : cases) {
			SCOPED_TRACE(c.why);
			EXPECT_EQ(EvalLua(L, c.code), c.expected) << c.code;
		}
	}

	CEngineLuaState L;
};
} // namespace

TEST_F(LuaExtrasTest, Base64InBothAlphabets)
{
	// The doubled backslashes leave the escapes to Lua, where \251\255 are the bytes FB FF. Their
	// 16 bits split into 62, 63 and 60, which is "-_8" in the URL alphabet and "+/8" in the
	// standard one.
	Check({
	    {"return Encoding.EncodeBase64('abc')", "YWJj", "a whole group"},
	    {"return Encoding.EncodeBase64('ab')", "YWI", "padding stripped by default"},
	    {"return Encoding.EncodeBase64('ab', false)", "YWI=", "padding kept on request"},
	    {"return Encoding.EncodeBase64Url('\\251\\255')", "-_8", "URL alphabet, never padded"},
	    {"return Encoding.EncodeBase64('\\251\\255', false)", "+/8=", "the same bytes in the standard form"},
	    {"return Encoding.DecodeBase64('YWJj\\nmore')", "abc", "decoding stops at the first foreign character"},
	    {"return #Encoding.DecodeBase64('=abc')", "0", "a leading pad gives nothing"},
	    {"return Encoding.DecodeBase64Url('-_8')", "\xFB\xFF", "URL alphabet back"},
	    {"return #Encoding.DecodeBase64(Encoding.EncodeBase64('a\\0b'))", "3", "zero bytes survive"},
	    {"return Encoding.IsValidBase64('YWI='), Encoding.IsValidBase64('YW=I')", "true\tfalse",
	     "padding at the end only"},
	    {"return Encoding.IsValidBase64('='), Encoding.IsValidBase64('')", "true\ttrue", "lengths are not checked"},
	    {"return Encoding.IsValidBase64Url('YWI='), Encoding.IsValidBase64Url('-_8')", "false\ttrue",
	     "no padding in the URL form"},
	});
}

TEST(Base64, EncodesAndDecodesTheStandardForm)
{
	// The last input gives its length of 2 explicitly, since a plain literal would end at its zero
	// byte. Its bits split into 0, 15 and 60, hence "AP8" and one pad.
	const struct {
		std::string bytes;
		std::string text;
	} cases[] = {{"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {std::string("\0\xFF", 2), "AP8="}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.text);
		EXPECT_EQ(base64_encode(reinterpret_cast<const unsigned char*>(c.bytes.data()),
		                        static_cast<uint32_t>(c.bytes.size())),
		          c.text);
		EXPECT_EQ(base64_decode(c.text), c.bytes);
	}
	EXPECT_EQ(base64_decode("YQ"), "a") << "padding is optional";
	EXPECT_EQ(base64_decode("YWJj YWJj"), "abc") << "a blank ends the input";
	// A fifth character carries only 6 bits, too few for another byte.
	EXPECT_EQ(base64_decode("YWJjY"), "abc") << "a single leftover character adds nothing";
}

TEST_F(LuaExtrasTest, MathExtensionValues)
{
	// Some of the values traced: bit_bits(0, 4, 36) sets bits 0, 4 and 36 - 32 = 4 again, so 1 +
	// 16 = 17. A count of -28 wraps to 4 and gives 16, while -1 wraps to 31, which lies outside
	// the 24 bits and gives 0. The mask 16777215 is 2^24 - 1, and a float holds whole numbers up
	// to there exactly.
	Check({
	    {"return math.round(2.5), math.round(-2.5)", "3\t-2", "halves round up"},
	    {"return math.round(1.23456, 2) == 1.23", "true", "digits, as near as a float holds"},
	    {"return math.round(1.5, -3), math.round(1.123456789, 12) == math.round(1.123456789, 7)", "2\ttrue",
	     "digits are clamped to 0..7"},
	    {"return math.clamp(5, 1, 3), math.clamp(-1, 1, 3), math.clamp(2, 1, 3)", "3\t1\t2", "clamping"},
	    {"local v = math.clamp(0/0, 1, 2); return v ~= v", "true", "NaN passes through"},
	    {"return math.sgn(-3), math.sgn(0), math.sgn(2), math.sgn(0/0)", "-1\t0\t1\t-1", "sign, NaN negative"},
	    {"return math.mix(2, 4, 0.5), math.hypot(3, 4), math.diag(2, 3, 6)", "3\t5\t7", "mix, hypot and diag"},
	    {"return math.normalize(3, 4)", "0.60000002\t0.80000001", "unit length (the floats nearest 0.6 and 0.8)"},
	    {"return math.normalize(0, 0)", "0\t0", "a zero vector stays zero"},
	    {"return select('#', math.normalize())", "0", "no arguments, no results"},
	    {"return math.bit_and(), math.bit_inv(0)", "16777215\t16777215", "24-bit masks"},
	    {"return math.bit_or(1, 2, 4), math.bit_xor(7, 2)", "7\t5", "or and xor"},
	    {"return math.bit_bits(0, 4, 36)", "17", "shift counts modulo 32"},
	    {"return math.bit_bits(-28), math.bit_bits(-1)", "16\t0", "negative counts are well defined"},
	    {"local v = math.smoothstep(1, 1, 0.5); return v ~= v, math.smoothstep(0, 2, 1)", "true\t0.5",
	     "equal edges divide zero by zero"},
	    {"return math.erf(0)", "0", "error function"},
	    {"local t = table.new(-5, 2); return type(t), next(t)", "table\tnil", "negative sizes count as 0"},
	});
}

TEST_F(LuaExtrasTest, MathExtensionErrors)
{
	// Swapped bounds are an error, not silently exchanged, and the message carries both values.
	EXPECT_NE(EvalLua(L, "return math.clamp(5, 3, 1)")
	              .find("Invalid math.clamp parameters, lower bound(3) is greater than upper bound(1)"),
	          std::string::npos);
	// A nil between two numbers is refused; it does not end the argument list early.
	EXPECT_NE(EvalLua(L, "return math.bit_or(1, nil, 2)").find("number expected, got nil"), std::string::npos);
	EXPECT_NE(EvalLua(L, "return math.smoothstep(0, 1, 1/0)").find("+-Inf"), std::string::npos);
}
