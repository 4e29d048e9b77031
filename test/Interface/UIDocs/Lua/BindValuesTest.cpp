// Colours and vectors in Lua: construction and rounding, channel arithmetic
// with its wrapping, integer division without traps, and the argument checks.
#include "UIDocLuaTestEnv.h"

TEST_F(CUIDocLuaTest, ColoursAndVectorsComputeAsValues)
{
	struct Case {
		const char* expression;
		const char* expected;
	};
	// Channels are rounded, then wrap at 256: 300 gives 44, the alpha sum 255 + 255 = 510 gives
	// 254, and 10 - 20 = -10 gives 246. Integer division cuts towards zero, so -7 / 2 is -3 and
	// not the -4 of a floor. An integer divided by zero gives 0, and the smallest integer divided
	// by -1 stays as it is, where plain C++ division would be undefined. Float vectors follow the
	// usual float rules and give infinity.
	const Case cases[] = {
	    {"RmlUi.Colourb.new(300, 0, 0).red", "44"},
	    {"RmlUi.Colourb.new(1.6, 0, 0).red", "2"},
	    {"rgba(RmlUi.Colourb.new())", "0,0,0,255"},
	    {"rgba(RmlUi.Colourb.new(200, 0, 0) + RmlUi.Colourb.new(100, 0, 0))", "44,0,0,254"},
	    {"rgba(RmlUi.Colourb.new(10, 0, 0) - RmlUi.Colourb.new(20, 0, 0, 0))", "246,0,0,255"},
	    {"rgba(RmlUi.Colourb.new(10, 20, 30, 40) * 2.5)", "25,50,75,100"},
	    {"rgba(RmlUi.Colourb.new(10, 20, 30, 40) * -1)", "246,236,226,216"},
	    {"rgba(RmlUi.Colourb.new(10, 20, 30, 40) / 4)", "2,5,7,10"},
	    {"RmlUi.Colourb.new(1, 2, 3) == RmlUi.Colourb.new(1, 2, 3, 255)", "true"},
	    {"RmlUi.Colourf.new(1, 0.5, 0).alpha", "1"},
	    {"rgba(RmlUi.Colourf.new(0.5, 0.5, 0.5, 1) * 2)", "1,1,1,2"},
	    {"(RmlUi.Vector2i.new(7, -7) / 2).x, (RmlUi.Vector2i.new(7, -7) / 2).y", "3,-3"},
	    {"(RmlUi.Vector2i.new(7, 3) / 0).x, (RmlUi.Vector2i.new(7, 3) / RmlUi.Vector2i.new(1, 0)).y", "0,0"},
	    {"(RmlUi.Vector2i.new(-2147483648, 0) / -1).x == -2147483648", "true"},
	    {"RmlUi.Vector2i.new(3, 4):magnitude()", "5"},
	    {"(RmlUi.Vector2i.new(1, 2) * RmlUi.Vector2i.new(3, 4)).y", "8"},
	    {"(-RmlUi.Vector2f.new(1, 2)).x, (-RmlUi.Vector2f.new(1, 2)).y", "-1,-2"},
	    {"(RmlUi.Vector2f.new(1, 0) / 0).x", "+inf"},
	};
	// A property read gives one value: the channels are read one by one.
	ASSERT_EQ(Run("function rgba(c) return c.red, c.green, c.blue, c.alpha end"), "");
	for (const Case& c : cases)
		EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
	EXPECT_EQ(Eval("RmlUi.Colourb.new(9, 8, 7).rgba"), "9") << "a property read keeps the first of its values";
}

TEST_F(CUIDocLuaTest, ValueTypesCheckTheirArguments)
{
	struct Case {
		const char* code;
		const char* error;
	};
	// A colour takes no, three or four channels, so two fit no constructor. An assignment carries
	// one value and cannot fill the four of `rgba`. For `2 * v` Lua passes the number first, so
	// the vector has to stand on the left.
	const Case cases[] = {
	    {"RmlUi.Colourb.new(1, 2)", "sol: no matching function call takes this number of arguments"},
	    {"RmlUi.Colourb.new('a', 2, 3)", "expected number, received string"},
	    {"local c = RmlUi.Colourb.new() c.rgba = 1", "four channel values"},
	    {"local v = RmlUi.Vector2i.new() v.magnitude()", "expected Vector2i, received no value"},
	    {"local v = RmlUi.Vector2i.new() return 2 * v", "expected Vector2i, received number"},
	    {"local c = RmlUi.Colourb.new() c.nothing = 1", "no member 'nothing'"},
	};
	for (const Case& c : cases)
		EXPECT_NE(Run(c.code).find(c.error), std::string::npos) << c.code << " gave " << Run(c.code);

	// A channel write wraps like the constructor: 258 - 256 = 2. The check is a Lua assert, so an
	// empty result means that it held.
	EXPECT_EQ(Run("local c = RmlUi.Colourb.new() c.green = 258 assert(c.green == 2)"), "");
	// 5.5 has an exact float form, so the comparison after the round trip through the vector is
	// exact.
	EXPECT_EQ(Run("local v = RmlUi.Vector2f.new(1, 2) v.x = 5.5 assert(v.x == 5.5 and v.y == 2)"), "");
}
