/*
 * Runs Lua chunks and converts the tables they return into sections of text values, then compares
 * those sections. Nested tables become subsections and other supported values become strings,
 * merged into whatever the target section already holds. An unsupported type or too deep a nesting
 * ends the conversion with a content_error.
 */
#include "LuaHosting/TdfParserLua.h"

#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"
#include "Lua/LuaHostTestUtil.h"
#include "System/Exceptions.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {
/// Converts what the chunk returns, as the TDF parser does with its script's result.
class TdfParserLuaTest : public CPooledLuaTest {
protected:
	// Adds to root without clearing it, so a test can fill root beforehand or inspect it after a
	// failure. A failed ASSERT leaves only this helper, not the calling test, while a
	// content_error passes through to the caller.
	void Convert(const std::string& chunk)
	{
		LuaParser parser(chunk, "", 0, false);
		ASSERT_TRUE(parser.Execute()) << parser.GetErrorLog();
		TdfParserLua::ParseLuaTable(parser.GetRoot(), root);
	}
	// Copies into an ordered map so that comparisons do not depend on the section's own container;
	// subsections are not included.
	std::map<std::string, std::string> Values(const TdfParser::TdfSection& section) const
	{
		return {section.values.begin(), section.values.end()};
	}

	TdfParser::TdfSection root;
};

// Depth 2 gives {s = {s = {v = 'deep'}}}: t moves down one table per step while r keeps the
// outermost.
std::string NestedTables(int depth)
{
	std::string chunk = "local r = {} local t = r for i = 1, " + std::to_string(depth) +
	                    " do t.s = {} t = t.s end t.v = 'deep' return r";
	return chunk;
}
} // namespace

TEST_F(TdfParserLuaTest, ValuesBecomeTextByType)
{
	Convert("return {Game = {n = 1234567, half = 0.5, one = 1, yes = true, no = false, s = ' as is ',"
	        " ['a.b'] = 'dotted', a = {b = 'inner'}, Sub = {k = 'v'}}}");
	// Section names are looked up in lower case, although the chunk writes Game and Sub. Numbers
	// keep six significant digits, so 1234567 turns into 1.23457e+06, and booleans become 1 and 0.
	const TdfParser::TdfSection* game = root.sections.try_get("game")->get();
	const std::map<std::string, std::string> expected = {
	    {"n", "1.23457e+06"}, {"half", "0.5"},  {"one", "1"},      {"yes", "1"},
	    {"no", "0"},          {"s", " as is "}, {"a.b", "dotted"},
	};
	EXPECT_EQ(Values(*game), expected);
	EXPECT_EQ(Values(*game->sections.try_get("a")->get()), (std::map<std::string, std::string>{{"b", "inner"}}))
	    << "a key with a dot is no path";
	EXPECT_EQ(Values(*game->sections.try_get("sub")->get()), (std::map<std::string, std::string>{{"k", "v"}}));
}

TEST_F(TdfParserLuaTest, TablesMergeIntoExistingSections)
{
	// Both calls must reach the same section, since the values of both are expected in it
	// afterwards.
	root.construct_subsection("game")->add_name_value("kept", "1");
	root.construct_subsection("game")->add_name_value("old", "1");
	Convert("return {game = {old = '2', new = '3'}}");
	EXPECT_EQ(Values(*root.sections.try_get("game")->get()),
	          (std::map<std::string, std::string>{{"kept", "1"}, {"new", "3"}, {"old", "2"}}));
}

TEST_F(TdfParserLuaTest, UnsupportedValuesAreRefusedByKey)
{
	try {
		// Keys are taken in byte order, not in Lua's table order, so 'a' is certain to be stored
		// before 'f' is refused.
		Convert("return {a = 'first', f = print, z = 'never'}");
		FAIL() << "expected a content_error";
	} catch (const content_error& e) {
		EXPECT_STREQ(e.what(), "invalid datatype for key f");
	}
	EXPECT_EQ(Values(root), (std::map<std::string, std::string>{{"a", "first"}}))
	    << "keys before the bad one in byte order stay";
}

TEST_F(TdfParserLuaTest, NestingDepthIsCapped)
{
	// The root is not counted: exactly MaxSectionDepth tables below it are still accepted.
	Convert(NestedTables(TdfParserLua::MaxSectionDepth));
	const TdfParser::TdfSection* section = &root;
	for (int i = 0; i < TdfParserLua::MaxSectionDepth; ++i)
		section = section->sections.try_get("s")->get();
	// A missing value compares as an empty text and fails the check instead of dereferencing null.
	EXPECT_EQ(section->values.try_get("v") != nullptr ? *section->values.try_get("v") : "", "deep");

	TdfParser::TdfSection deeper;
	// Executed outside the conversion, so that the exception can only come from ParseLuaTable and
	// not from the script.
	LuaParser parser(NestedTables(TdfParserLua::MaxSectionDepth + 1), "", 0, false);
	ASSERT_TRUE(parser.Execute());
	EXPECT_THROW(TdfParserLua::ParseLuaTable(parser.GetRoot(), deeper), content_error);
}
