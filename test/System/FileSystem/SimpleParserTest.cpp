/*
 * Pins down how CSimpleParser cuts text into lines, clean lines and words. The line tests drive
 * one parser object, whose position and line counter move with each call, while Tokenize and Split
 * are static and need no parser. The tables pair an input with the exact words expected, so blanks
 * that survive or vanish count as much as the words.
 */
#include "System/FileSystem/SimpleParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Words = std::vector<std::string>;

TEST(CSimpleParser, GetLineDropsCarriageReturnsAndCountsEveryCall)
{
	CSimpleParser parser("a\r\nb\rc\n");
	EXPECT_EQ(parser.GetLine(), "a") << "CR LF ends one line";
	EXPECT_EQ(parser.GetLine(), "bc") << "a lone CR does not end a line";
	EXPECT_TRUE(parser.Eof());
	EXPECT_EQ(parser.GetLine(), "");
	EXPECT_EQ(parser.GetLine(), "");
	// Two calls return text and two return the empty string, so the count is 4 although the text
	// holds two lines.
	EXPECT_EQ(parser.GetLineNumber(), 4) << "calls past the end count too";

	CSimpleParser lastCr("x\r");
	EXPECT_EQ(lastCr.GetLine(), "x") << "a CR that ends the text ends the line";
	EXPECT_TRUE(lastCr.Eof());

	CSimpleParser noLineFeed("tail");
	EXPECT_EQ(noLineFeed.GetLine(), "tail");
	EXPECT_EQ(noLineFeed.GetLine(), "");
}

TEST(CSimpleParser, GetCleanLineSkipsCommentsAndBlankLinesButKeepsInnerBlanks)
{
	const struct {
		const char* text;
		Words expected;
		const char* why;
	} cases[] = {
	    {"  // note\n\tx = 1 // set\n", {"\tx = 1 "}, "blanks around the text stay, the comment goes"},
	    {"x=a//b\n", {"x=a"}, "a comment marker inside a word cuts"},
	    {"\n \t\n  //\nfirst\r\n\nsecond", {"first", "second"}, "empty, blank and comment-only lines are skipped"},
	    {"a\n// trailing comment\n  \n", {"a", ""}, "a skipped tail gives one empty result"},
	    {"", {}, "nothing to read"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		CSimpleParser parser(c.text);
		Words got;
		// Eof turns true when the text is used up, not when no clean line is left. After "a" the
		// comment and the blank line are still unread, so the loop runs once more and collects an
		// empty string.
		while (!parser.Eof())
			got.push_back(parser.GetCleanLine());
		EXPECT_EQ(got, c.expected);
		EXPECT_EQ(parser.GetCleanLine(), "");
	}
}

TEST(CSimpleParser, GetCleanLineCountsTheLinesItSkips)
{
	CSimpleParser parser("// header\n\nkey = value\n");
	EXPECT_EQ(parser.GetCleanLine(), "key = value");
	EXPECT_EQ(parser.GetLineNumber(), 3);
}

TEST(CSimpleParser, TokenizeSplitsAtBlanksAndTabsUpToTheWordLimit)
{
	// With a limit of n the first n words are split off and the remainder stays one word, so up to
	// n + 1 come back. Blanks at the very end are dropped: limit 2 makes three words of the first
	// line, the last ending in "there".
	const struct {
		const char* line;
		int minWords;
		Words expected;
		const char* why;
	} cases[] = {
	    {"bind  Ctrl+a   say hello  there ", 2, {"bind", "Ctrl+a", "say hello  there"}, "the rest keeps inner blanks"},
	    {"bind  Ctrl+a   say hello  there ", 0, {"bind", "Ctrl+a", "say", "hello", "there"}, "no limit"},
	    {"\tgive 10\tarmtank ", -3, {"give", "10", "armtank"}, "a negative limit is no limit"},
	    {"one two", 1, {"one", "two"}, "the rest may be a single word"},
	    {"one two", 5, {"one", "two"}, "fewer words than the limit"},
	    {"echo \t ", 1, {"echo"}, "nothing after the limit gives no last word"},
	    {"a\nb,c", 0, {"a\nb,c"}, "only blanks and tabs separate"},
	    {"", 0, {}, "empty line"},
	    {" \t  ", 2, {}, "blank line"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(CSimpleParser::Tokenize(c.line, c.minWords), c.expected);
	}
}

TEST(CSimpleParser, SplitDropsEmptyPieces)
{
	const struct {
		const char* text;
		const char* delimiters;
		Words expected;
		const char* why;
	} cases[] = {
	    {",,a,,b,", ",", {"a", "b"}, "runs and ends give no pieces"},
	    {"abc", "", {"abc"}, "no delimiters: the whole text"},
	    {"", ",", {}, "empty text"},
	    {".", ".", {}, "only delimiters"},
	    {"1.2;3", ".;", {"1", "2", "3"}, "any delimiter character"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(CSimpleParser::Split(c.text, c.delimiters), c.expected);
	}
}
