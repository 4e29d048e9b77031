/*
 * Tests the FileSystem functions that work on text: normalising, splitting and joining paths,
 * turning globs into regular expressions, and making names fit for files. Most tests are tables of
 * input, expected result and reason, run by CheckTextCases or a loop of their own. No files are
 * created, so the paths need not exist.
 */
#include "System/FileSystem/FileSystem.h"

#include <gtest/gtest.h>

#include "System/Regex.h"

#include <string>
#include <vector>

namespace {
struct TextCase {
	const char* input;
	const char* expected;
	const char* why;
};

// Runs fn over each row; failures do not stop the loop, and the trace names the row. Fn is
// deduced, so an overloaded function cannot be passed by its bare name and needs a lambda that
// picks one overload.
template <typename Fn> void CheckTextCases(const std::vector<TextCase>& cases, Fn fn)
{
	for (const TextCase& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(fn(c.input), c.expected) << "input: \"" << c.input << "\"";
	}
}
} // namespace

TEST(FileSystem, NormalizedPathFollowsLexicalRules)
{
	// Backslashes are converted first: "a\b\..\c" becomes "a/b/../c" and then "a/c". Otherwise it
	// would be one single name on POSIX. In "a/../.." the first .. cancels a, and the second has
	// nothing left to cancel, so it stays.
	CheckTextCases(
	    {
	        {"a//b///c", "a/b/c", "separator runs collapse"},
	        {"a\\b\\..\\c", "a/c", "backslashes become separators before normalising"},
	        {"./a/./b/", "a/b/", "dot components vanish, a trailing separator survives"},
	        {"a/b/../c", "a/c", "a name followed by .. is removed"},
	        {"/../a", "/a", ".. directly under the root is dropped"},
	        {"a/../..", "..", "an unmatched .. stays"},
	        {"../", "..", "a trailing .. loses its separator"},
	        {"a/..", ".", "a path reduced to nothing becomes ."},
	        {"", "", "the empty path stays empty"},
	    },
	    FileSystem::GetNormalizedPath);
}

TEST(FileSystem, TrailingSeparatorHelpers)
{
	// The separator is appended before normalising: "a/b/.." becomes "a/b/../" and then "a/",
	// while "." becomes "./" and falls back to ".". The empty path must stay empty, since adding a
	// separator would turn it into the root.
	CheckTextCases(
	    {
	        {"a", "a/", "a name gets a separator"},
	        {"a/", "a/", "an existing separator is kept once"},
	        {"a/b/..", "a/", "normalised after appending"},
	        {".", ".", "a path that normalises to . has no separator"},
	        {"", "", "empty stays empty"},
	        {"/", "/", "the root stays the root"},
	    },
	    [](const std::string& s) { return FileSystem::EnsurePathSepAtEnd(s); });
	// The step is not reversible for the root: "/" becomes empty, and EnsurePathSepAtEnd leaves an
	// empty path empty.
	CheckTextCases(
	    {
	        {"/", "", "the root becomes empty"},
	        {"a/b/", "a/b", "one separator removed"},
	        {"a//b/./", "a/b", "normalised first"},
	    },
	    FileSystem::EnsureNoPathSepAtEnd);
	// Works on the end of the text alone: "a/./" gives "a/.", where the normalising variant above
	// would also drop the dot.
	CheckTextCases(
	    {
	        {"///", "", "separators only become empty"},
	        {"a\\/", "a", "both kinds are stripped"},
	        {"a/./", "a/.", "no normalisation"},
	    },
	    FileSystem::StripTrailingSlashes);

	// Backslashes count as separators here too. The explicit string types select the overload
	// under test.
	EXPECT_TRUE(FileSystem::HasPathSepAtEnd(std::string("a\\")));
	EXPECT_TRUE(FileSystem::HasPathSepAtEnd(std::u8string(u8"\u00e4/")));
	EXPECT_FALSE(FileSystem::HasPathSepAtEnd(std::string("")));
}

TEST(FileSystem, NamePartsOfPaths)
{
	struct Case {
		const char* path;
		const char* directory;
		const char* filename;
		const char* basename;
		const char* extension;
		const char* why;
	};
	// GetDirectory splits at both kinds of separator but GetFilename at forward slashes only, so
	// for "a\b.txt" the two parts overlap. The extension comes without its dot, and basename plus
	// extension cannot tell "x." from "x".
	const Case cases[] = {
	    {"maps/Delta.QD7", "maps/", "Delta.QD7", "Delta", "qd7", "upper-case extension is lowered"},
	    {"a\\b.txt", "a\\", "a\\b.txt", "a\\b", "txt", "directory honours backslashes"},
	    {"dir/", "dir/", "", "", "", "a path ending in a separator has no name"},
	    {".hidden", "", ".hidden", ".hidden", "", "a leading dot is no extension"},
	    {"a.tar.gz", "", "a.tar.gz", "a.tar", "gz", "only the last dot starts the extension"},
	    {"x.", "", "x.", "x", "", "a lone dot gives no extension"},
	    {"/", "/", "", "", "", "the root has no name"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(FileSystem::GetDirectory(c.path), c.directory);
		EXPECT_EQ(FileSystem::GetFilename(c.path), c.filename);
		EXPECT_EQ(FileSystem::GetBasename(c.path), c.basename);
		EXPECT_EQ(FileSystem::GetExtensionLowerCase(c.path), c.extension);
	}
}

TEST(FileSystem, ParentOfPaths)
{
	// A trailing separator is ignored before the last name is cut off. Climbing from "/a" gives
	// "/" and then an empty string, which marks the end.
	CheckTextCases(
	    {
	        {"a/b/", "a/", "a directory path gives the one above"},
	        {"a/b/c", "a/b/", "a file gives its directory"},
	        {"a", "", "a single name has no parent"},
	        {"/a", "/", "a name under the root gives the root"},
	        {"/", "", "the root has no parent"},
	    },
	    FileSystem::GetParent);
}

TEST(FileSystem, ConcatenateJoinsLikePathAppending)
{
	struct Case {
		std::vector<std::string> pieces;
		const char* expected;
		const char* why;
	};
	// The pieces are joined from left to right by the rules of std::filesystem's / operator, so an
	// absolute piece discards all that came before it.
	const Case cases[] = {
	    {{"a", "b"}, "a/b", "one separator between"},
	    {{"a/", "b"}, "a/b", "no doubled separator"},
	    {{"a", "/b"}, "/b", "an absolute piece replaces the left side"},
	    {{"", "b"}, "b", "nothing before an empty left side"},
	    {{"logs", "log/"}, "logs/log/", "the trailing separator of a piece stays"},
	    {{"a", "..", "b"}, "a/../b", "no normalisation"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(FileSystem::Concatenate(c.pieces), c.expected);
	}
}

TEST(FileSystem, SmallPredicatesAndConversions)
{
	EXPECT_FALSE(FileSystem::CheckFile(std::string("a/../b")));
	// Two adjacent dots are refused anywhere in the text, even inside an ordinary name such as
	// this one. A single dot passes.
	EXPECT_FALSE(FileSystem::CheckFile(std::string("a..b")));
	EXPECT_TRUE(FileSystem::CheckFile(std::string("a/.b")));

	EXPECT_TRUE(FileSystem::IsAbsolutePath("/a"));
	EXPECT_FALSE(FileSystem::IsAbsolutePath("a/b"));
	EXPECT_TRUE(FileSystem::IsFSRoot("/"));
	EXPECT_FALSE(FileSystem::IsFSRoot("/a"));
	EXPECT_FALSE(FileSystem::IsFSRoot(""));

	CheckTextCases(
	    {
	        {"./a", "a", "a local prefix is removed"},
	        {".\\a", "a", "also with a backslash"},
	        {"././a", "./a", "only once"},
	        {".", ".", "a lone dot is kept"},
	    },
	    FileSystem::RemoveLocalPathPrefix);
	EXPECT_EQ(FileSystem::ForwardSlashes(std::string("a\\b/c")), "a/b/c");
	EXPECT_EQ(FileSystem::NativeSlashes("a\\b/c"), "a/b/c");
	// The bytes C3 A4 are the UTF-8 form of U+00E4; u8path must take the narrow string as UTF-8.
	EXPECT_TRUE(Quenor::filesystem::u8path("\xc3\xa4.txt").u8string() == u8"\u00e4.txt");
	EXPECT_EQ(FileSystem::GetCacheDir(), "cache");
}

TEST(FileSystem, GlobConvertsToRegex)
{
	// In "*.{png,jpg}" the star becomes .*, the dot is escaped, the braces become a group and the
	// comma inside them a bar. An escaped letter must lose its backslash, because forms such as \d
	// or \b have a meaning of their own in a regular expression.
	CheckTextCases(
	    {
	        {"*.{png,jpg}", ".*\\.(png|jpg)", "braces become alternatives"},
	        {"a,b", "a\\,b", "a comma outside braces is escaped"},
	        {"f?o", "f.o", "? is one character"},
	        {"\\a\\.", "a\\.", "an escaped word character loses its backslash, others keep it"},
	        {"[ab]", "\\[ab\\]", "brackets match themselves"},
	        {"x\\", "x\\\\", "a trailing backslash matches itself"},
	        {"\xc3\xa4", "\\\xc3\\\xa4", "bytes above 127 are escaped"},
	    },
	    FileSystem::ConvertGlobToRegex);
}

TEST(FileSystem, GlobRegexMatchesWholeNames)
{
	struct Case {
		std::string glob;
		std::string name;
		bool matches;
		const char* why;
	};
	// Becomes "*a" forty times, which needs at least forty letters a. Sixty are enough, with the
	// stars taking the other twenty.
	std::string starsThenLetters;
	for (int i = 0; i < 40; ++i)
		starsThenLetters += "*a";
	const Case cases[] = {
	    {"*.{png,jpg}", "a.jpg", true, "an alternative matches"},
	    {"*.{png,jpg}", "a.pngx", false, "the whole name must match"},
	    {"*.{png,jpg}", "apng", false, "the dot is literal"},
	    {"[ab]", "a", false, "no character classes"},
	    {"[ab]", "[ab]", true, "brackets literally"},
	    {"x\\", "x\\", true, "trailing backslash literally"},
	    {"a+b", "a+b", true, "regex operators are literal"},
	    // Globs a backtracking matcher would not finish within the test's life.
	    {std::string(80, '*') + "[[[[[[[[[[[[", std::string(60, 'a'), false, "eighty stars before a missing tail"},
	    {starsThenLetters + "b", std::string(60, 'a'), false, "forty stars among letters, no b"},
	    {starsThenLetters, std::string(60, 'a'), true, "forty stars among letters, enough of them"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// Each glob goes through both steps, conversion and compilation, so the result of real
		// matching is tested and not just the converted text.
		const std::regex re = FileSystem::MakeRegex(FileSystem::ConvertGlobToRegex(c.glob), std::regex::ECMAScript);
		EXPECT_EQ(std::regex_match(c.name, re), c.matches);
	}
	// A back-reference has no polynomial matcher; it still compiles and matches.
	EXPECT_TRUE(std::regex_match(std::string("abab"), FileSystem::MakeRegex("(ab)\\1", std::regex::ECMAScript)));
}

TEST(FileSystem, SafeFileNamePartsStayOneShortName)
{
	const auto safe = [](const std::string& text) { return FileSystem::SafeFileNamePart(text, 24); };
	// Each unwanted byte is replaced by one underscore, so the length stays the same: "../" gives
	// three of them. Spaces and brackets are kept, and a name of exactly 24 bytes is not cut.
	CheckTextCases(
	    {
	        {"Green Hills v2", "Green Hills v2", "an ordinary name is kept"},
	        {"../up/and\\away:x", "___up_and_away_x", "no way out of the directory"},
	        {"Map\x1b[2J\n\x7f", "Map_[2J__", "control bytes and DEL"},
	        {"mmmmmmmmmmmmmmmmmmmmmmmm", "mmmmmmmmmmmmmmmmmmmmmmmm", "exactly at the limit"},
	    },
	    safe);

	const std::string longName = std::string(400, 'x');
	const std::string cut = safe(longName);
	// A long name is cut to 15 bytes, followed by a dash and 8 more characters, 24 in all.
	EXPECT_EQ(cut.size(), 24u);
	EXPECT_EQ(cut.substr(0, 15), std::string(15, 'x'));
	EXPECT_EQ(cut[15], '-');
	// Both names share their first 15 bytes, so the last 8 characters must depend on the whole
	// text.
	EXPECT_NE(cut, safe(longName + "y")) << "long names differing at their end stay apart";
	EXPECT_EQ(cut, safe(longName)) << "the same every time";

	// 14 ASCII bytes then two-byte letters: the cut falls inside one and moves before it.
	const std::string umlauts = std::string(14, 'a') + "\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4";
	// The name has 14 + 12 = 26 bytes and so must be cut. Keeping 15 would leave the lone lead
	// byte C3, which is not valid UTF-8, so 14 are kept.
	EXPECT_EQ(safe(umlauts).substr(0, 15), std::string(14, 'a') + "-");
}
