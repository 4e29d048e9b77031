/*
 * Pins down the text helpers: trimming, stripping, prefix and suffix tests, replacing, reading
 * booleans, and showing or detecting control characters. The tests share no state and can run in
 * any order; most feed a table of rows to one helper and name the failing row through
 * SCOPED_TRACE. Trimming is checked in its copying and in-place forms on the same rows, so the two
 * must agree. The last two tests treat malformed UTF-8 differently: escaping spells such bytes
 * out, while the control character check does not count them.
 */
#include "System/StringUtil.h"

#include <gtest/gtest.h>

#include <string>

TEST(StringUtil, TrimRemovesOnlyOuterCharactersOfTheSet)
{
	struct Case {
		std::string text;
		std::string chars;
		std::string expected;
		const char* why;
	};
	const Case cases[] = {
	    {" \tab c\r\n", " \t\r\n", "ab c", "inner blanks stay"},
	    {"xxyxx", "x", "y", "runs on both ends"},
	    {"xxxx", "x", "", "only set characters"},
	    {"", " ", "", "empty text"},
	    {"  a  ", "", "  a  ", "empty set changes nothing"},
	    {"abc", "xyz", "abc", "nothing to trim"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(StringTrim(c.text, c.chars), c.expected);
		std::string inPlace = c.text;
		StringTrimInPlace(inPlace, c.chars);
		EXPECT_EQ(inPlace, c.expected);
	}
}

TEST(StringUtil, StripRemovesSetCharactersEverywhere)
{
	// The second argument is a set of characters, not a sequence: "-_" never occurs in the text,
	// yet both characters go.
	EXPECT_EQ(StringStrip("a-b_c-", "-_"), "abc");
	EXPECT_EQ(StringStrip("a b", ""), "a b");
	EXPECT_EQ(StringStrip("---", "-"), "");
}

TEST(StringUtil, PrefixAndSuffixTestsAreExactAndRejectNull)
{
	EXPECT_TRUE(StringStartsWith("tarnel://x", "tarnel://"));
	EXPECT_FALSE(StringStartsWith("Tarnel://x", "tarnel://"));
	EXPECT_TRUE(StringStartsWith("abc", ""));
	// A null prefix never matches, whereas an empty one always does; the suffix test keeps the
	// same distinction.
	EXPECT_FALSE(StringStartsWith("abc", nullptr));
	EXPECT_FALSE(StringStartsWith("ab", "abc"));

	EXPECT_TRUE(StringEndsWith("map.qd7", ".qd7"));
	EXPECT_FALSE(StringEndsWith("map.QD7", ".qd7"));
	EXPECT_TRUE(StringEndsWith("abc", ""));
	EXPECT_FALSE(StringEndsWith("abc", nullptr));
	// The suffix is longer than the text, so the start position 1 - 3 would wrap around in
	// unsigned arithmetic unless the lengths are compared first.
	EXPECT_FALSE(StringEndsWith("c", "abc"));
}

TEST(StringUtil, ReplaceWorksLeftToRightWithoutRescanning)
{
	struct Case {
		std::string text, from, to, expected;
		const char* why;
	};
	// In the second row the first two letters become one "a" and the third is kept, giving "aa";
	// searching again would shrink it to "a". In the third row searching again would never end.
	const Case cases[] = {
	    {"aaa", "a", "b", "bbb", "every occurrence"},
	    {"aaa", "aa", "a", "aa", "no overlap"},
	    {"aa", "a", "aa", "aaaa", "replacement text is not searched again"},
	    {"x.y.z", ".", "", "xyz", "replace by nothing"},
	    {"abc", "d", "e", "abc", "no occurrence"},
	    {"abc", "", "X", "abc", "empty search text leaves the text unchanged"},
	    {"", "a", "b", "", "empty text"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(StringReplace(c.text, c.from, c.to), c.expected);
	}
}

TEST(StringUtil, ToBoolIsFalseOnlyForTheNegativeWords)
{
	struct Case {
		std::string text;
		bool expected;
	};
	// Outer whitespace and letter case are ignored, then the whole word is compared. So "nope" and
	// "00" are true although they begin like negative words, and text of blanks alone counts as
	// empty.
	const Case cases[] = {
	    {"", false},      {"0", false},     {"f", false},         {"n", false},     {"no", false},     {"off", false},
	    {"false", false}, {" Off ", false}, {"FALSE\r\n", false}, {" \t\n", false}, {" YES \n", true}, {"1", true},
	    {"on", true},     {"true", true},   {"2", true},          {"nope", true},   {"00", true},      {"o ff", true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE("'" + c.text + "'");
		EXPECT_EQ(StringToBool(c.text), c.expected);
	}
}

TEST(StringUtil, InverseOrSetBoolTogglesOnEmptyTextAndSetsOtherwise)
{
	// Each call is expected to flip the value left by the one before, so a call that did nothing
	// would fail. With true as the last argument the text's meaning is inverted: "0" sets true.
	bool value = false;
	InverseOrSetBool(value, "", false);
	EXPECT_TRUE(value);
	InverseOrSetBool(value, "", false);
	EXPECT_FALSE(value);

	InverseOrSetBool(value, "0", true);
	EXPECT_TRUE(value);
	InverseOrSetBool(value, "1", true);
	EXPECT_FALSE(value);
	InverseOrSetBool(value, "yes", false);
	EXPECT_TRUE(value);
}

TEST(StringUtil, EscapeForLogKeepsOneSafeLineOfPeerText)
{
	struct Case {
		std::string text;
		size_t maxBytes;
		std::string expected;
		const char* why;
	};
	// Some literals are split because a hex escape swallows every hex digit that follows: "\x9fe"
	// would be one escape. The last row shows where the cap acts: after "ab" there is room, so the
	// four-byte escape is written whole, reaching 6 bytes, and only then does the text end. An
	// escape is never cut in half.
	const Case cases[] = {
	    {"Ann", 256, "Ann", "plain text unchanged"},
	    {"a\nb\rc\td", 256, "a\\x0ab\\x0dc\\x09d", "line breaks cannot start a forged line"},
	    {"\x1b[31mred\x1b[0m", 256, "\\x1b[31mred\\x1b[0m", "terminal escape sequences shown, not run"},
	    {"back\\slash", 256, "back\\\\slash", "a backslash is doubled so an escape cannot be faked"},
	    {"Gr\xc3\xbc\xc3\x9f" "e \xe6\x97\xa5", 256, "Gr\xc3\xbc\xc3\x9f" "e \xe6\x97\xa5", "valid UTF-8 kept"},
	    {"x\xc2\x9b" "2J", 256, "x\\u{009B}2J", "the one-byte control sequence introducer of UTF-8"},
	    {"\xe2\x80\xae" "evil", 256, "\\u{202E}evil", "a direction override cannot reorder the line"},
	    {"\xff\xc3(\xed\xa0\x80\xc0\xaf", 256, "\\xff\\xc3(\\xed\\xa0\\x80\\xc0\\xaf",
	     "invalid bytes, a surrogate and an overlong form each shown byte by byte"},
	    {"\xe6\x97", 256, "\\xe6\\x97", "a sequence cut at the end"},
	    {std::string("a\0b", 3), 256, "a\\x00b", "an embedded NUL"},
	    {"abcdefgh", 4, "abcd...", "long text capped"},
	    {"ab\ncd", 4, "ab\\x0a...", "the cap counts escaped bytes"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(EscapeForLog(c.text, c.maxBytes), c.expected);
	}
}

TEST(StringUtil, ControlCharactersAreFoundWhereverTheyHide)
{
	// The string with the NUL needs its explicit length, since construction from a plain literal
	// would stop after "a". U+202E is not a control code in the narrow sense but counts as one
	// here because it reorders displayed text.
	const struct {
		std::string text;
		bool found;
		const char* why;
	} cases[] = {
	    {"Ann", false, "plain text"},
	    {"Gr\u00fc\u00dfe \u65e5", false, "letters of any script"},
	    {"\xff\xfe", false, "bytes that are no UTF-8 are not controls"},
	    {"a\tb", true, "even a tab"},
	    {std::string("a\0b", 3), true, "a NUL inside"},
	    {"Mall\nory", true, "a line feed"},
	    {"x\x7f", true, "DEL"},
	    {"x\u009b2J", true, "a C1 control in UTF-8"},
	    {"\u202eevil", true, "a direction override"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(HasControlCharacters(c.text), c.found);
	}
}
