// Lexical and syntax errors, limits and the shape of compiled functions.
#include "LuaTestUtil.h"

#include "lib/lua/src/LuaObject.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// An empty message means that the source must compile.
struct SErrorCase {
	std::string source;
	std::string message;
};

// One state serves all the cases, so a failed compile must also leave it fit for the next source.
void CheckErrors(const SErrorCase* begin, const SErrorCase* end)
{
	CTestLuaState L;
	for (const SErrorCase* c = begin; c != end; ++c) {
		SCOPED_TRACE(c->source);
		EXPECT_EQ(CompileError(L, c->source), c->message);
	}
}

std::string Repeat(const std::string& s, int n)
{
	std::string out;
	for (int i = 0; i < n; i++)
		out += s;
	return out;
}

std::string Locals(int n)
{
	std::string out;
	for (int i = 0; i < n; i++)
		out += "local v" + std::to_string(i) + "\n";
	return out;
}
} // namespace

TEST(LuaLexer, ErrorsNameTheTokenWhereTheyWereFound)
{
	// The quoted token is the text read so far: a string cut by a line break shows its opening
	// quote and content, while one cut by the end of input shows <eof>. Control characters appear
	// as char(n), and "3..4" is taken as a single numeral.
	const SErrorCase cases[] = {
	    {"x = 'abc", "src:1: unfinished string near '<eof>'"},
	    {"x = 'abc\ny'", "src:1: unfinished string near ''abc'"},
	    {"x = [==[ abc", "src:1: unfinished long string near '<eof>'"},
	    {"--[[ abc", "src:1: unfinished long comment near '<eof>'"},
	    {"x = [=a", "src:1: invalid long string delimiter near '[='"},
	    {"x = '\\256'", "src:1: escape sequence too large near '''"},
	    {"x = 3..4", "src:1: malformed number near '3..4'"},
	    {"x = 3x", "src:1: malformed number near '3x'"},
	    {"x = 1e", "src:1: malformed number near '1e'"},
	    {"x = \1", "src:1: unexpected symbol near 'char(1)'"},
	    {"x = ~ 1", "src:1: unexpected symbol near '~'"},
	    {"x = \200", "src:1: unexpected symbol near '\200'"},
	};
	CheckErrors(std::begin(cases), std::end(cases));
}

TEST(LuaLexer, LineBreaksOfEveryFormCountOnce)
{
	// The second '=' is a deliberate error whose reported line reveals the count. "\r\n" and
	// "\n\r" are one break each, but "\r\r" is two; breaks inside long strings and long comments
	// count as well.
	const SErrorCase cases[] = {
	    {"\r\n\r\nx = = 1", "src:3: unexpected symbol near '='"},
	    {"\n\r\n\rx = = 1", "src:3: unexpected symbol near '='"},
	    {"\n\nx = = 1", "src:3: unexpected symbol near '='"},
	    {"\r\rx = = 1", "src:3: unexpected symbol near '='"},
	    {"x = [[\na\r\nb]] = 1", "src:3: unexpected symbol near '='"},
	    {"--[==[ a\n]] \n]==] x = = 1", "src:3: unexpected symbol near '='"},
	};
	CheckErrors(std::begin(cases), std::end(cases));
}

TEST(LuaLexer, AcceptsEveryNumeralAndStringForm)
{
	// Only acceptance is checked, not the values. A decimal escape takes at most three digits, so
	// '\0067' is character 6 followed by a 7, and 1e39 compiles although it exceeds the range of a
	// float.
	const char* sources[] = {
	    "x = [==[ a ]] ]=] ]==]",
	    "x = [[a [[ b]]", // no nesting rule for long brackets
	    "x = .5 + 5. + 1e+2 + 0x1F",
	    "x = '\\0067\\x\\?\\\\'",
	    "x = [[\nfirst line dropped]]",
	    "x = 1e39",
	    "-- line comment\n--[ not long\nx = 1",
	};
	CTestLuaState L;
	for (const char* s : sources) {
		SCOPED_TRACE(s);
		EXPECT_EQ(CompileError(L, s), "");
	}
}

TEST(LuaParser, SyntaxErrorsMatchTheStockTexts)
{
	// The opening line of a block is named only when it differs from the line of the error, as the
	// two 'end' cases show.
	const SErrorCase cases[] = {
	    {"x = = 1", "src:1: unexpected symbol near '='"},
	    {"f(", "src:1: unexpected symbol near '<eof>'"},
	    {"local function f() return 1 x = 2 end", "src:1: 'end' expected near 'x'"},
	    {"function f()\nreturn 1\nx = 2 end", "src:3: 'end' expected (to close 'function' at line 1) near 'x'"},
	    {"return 1\nx = 2", "src:2: '<eof>' expected near 'x'"},
	    {"break", "src:1: no loop to break near '<eof>'"},
	    {"for i do end", "src:1: '=' or 'in' expected near 'do'"},
	    {"function f(1) end", "src:1: <name> or '...' expected near '1'"},
	    {"function f() return ... end", "src:1: cannot use '...' outside a vararg function near '...'"},
	    {"f\n(1)", "src:2: ambiguous syntax (function call x new statement) near '('"},
	    {"x.y", "src:1: '=' expected near '<eof>'"},
	    {"(x) = 1", "src:1: syntax error near '='"},
	    {"a = {1 2}", "src:1: '}' expected near '2'"},
	    {"if x then", "src:1: 'end' expected near '<eof>'"},
	    {"f = function() end\n1", "src:2: unexpected symbol near '1'"},
	};
	CheckErrors(std::begin(cases), std::end(cases));
}

TEST(LuaParser, LimitsOfLocalsUpvaluesAndNesting)
{
	std::string upvalues = Locals(61) + "function f()\nlocal x = ";
	for (int i = 0; i < 60; i++)
		upvalues += "v" + std::to_string(i) + " or ";
	const SErrorCase cases[] = {
	    {Locals(200), ""},
	    {Locals(201), "src:202: main function has more than 200 local variables"},
	    {"function f()\n" + Locals(201) + "end", "src:203: function at line 1 has more than 200 local variables"},
	    {upvalues + "v59\nend", ""},
	    {upvalues + "v60\nend", "src:64: function at line 62 has more than 60 upvalues"},
	    {"x = " + Repeat("(", 150) + "1" + Repeat(")", 150), ""},
	    {"x = " + Repeat("(", 250) + "1" + Repeat(")", 250), "src:1: chunk has too many syntax levels"},
	};
	CheckErrors(std::begin(cases), std::end(cases));
}

TEST(LuaParser, VarargFunctionsGetNoHiddenArgumentTable)
{
	CTestLuaState L;
	ASSERT_EQ(LoadBytes(L, "function f(a, b, ...) return a, b, ... end", "=src"), 0);
	// The first function nested in the main chunk; the load is asserted above because there would
	// be no prototype to read otherwise.
	const Proto* f = TopProto(L)->p[0];
	EXPECT_EQ(f->numparams, 2);
	EXPECT_EQ(f->is_vararg, VARARG_ISVARARG);
	// Just the two named parameters: stock Lua 5.1 can add a third local called "arg" here.
	// Asserted, since the entries are indexed next.
	ASSERT_EQ(f->sizelocvars, 2);
	EXPECT_STREQ(getstr(f->locvars[0].varname), "a");
	EXPECT_STREQ(getstr(f->locvars[1].varname), "b");
	EXPECT_EQ(TopProto(L)->is_vararg, VARARG_ISVARARG); // the main chunk takes "..."
}

TEST(LuaParser, HiddenLoopAndMethodNamesAreLocals)
{
	CTestLuaState L;
	ASSERT_EQ(LoadBytes(L, "for i = 1, 2 do end for k in x do end function t:m() end", "=src"), 0);
	const Proto* p = TopProto(L);
	// Locals are listed in order of declaration: each loop registers its three hidden control
	// slots before the variables the script names. The parentheses keep them from clashing with
	// any identifier.
	const char* expected[] = {"(for index)",     "(for limit)", "(for step)",    "i",
	                          "(for generator)", "(for state)", "(for control)", "k"};
	ASSERT_EQ(p->sizelocvars, 8);
	for (int i = 0; i < 8; i++)
		EXPECT_STREQ(getstr(p->locvars[i].varname), expected[i]);
	EXPECT_STREQ(getstr(p->p[0]->locvars[0].varname), "self");
}
