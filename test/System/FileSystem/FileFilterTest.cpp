/*
 * Checks the ignore rules that decide whether a path is filtered out. Rule text goes in through
 * AddRule, one rule to a line, and Match reports whether a path is ignored; the last rule that
 * matches decides, so the order of the lines matters. The table uses a new filter for every case,
 * while the later tests keep adding to one filter.
 */
#include "System/FileSystem/FileFilter.h"

#include <gtest/gtest.h>

#include "System/Regex.h"
#include <memory>

namespace {
struct MatchCase {
	// May hold several rules separated by line ends.
	const char* rules;
	const char* path;
	bool ignored;
	const char* why;
};

// A new filter for each call keeps rules of one case from reaching the next. Create hands over a
// raw pointer, which the unique_ptr deletes.
bool Ignored(const char* rules, const char* path)
{
	std::unique_ptr<IFileFilter> f(IFileFilter::Create());
	f->AddRule(rules);
	return f->Match(path);
}
} // namespace

TEST(FileFilter, GlobRulesMatchWholePathComponents)
{
	// A glob has to be followed by the end of the path or a separator. "docs/" uses up all of
	// "docs/" and matches, but in "docs/readme.txt" an "r" follows and it does not. For "*.txt"
	// and "!keep.txt" in this order, "keep.txt" matches both and the later negation wins; in the
	// reverse order it is ignored.
	const MatchCase cases[] = {
	    {"*.bak", "a.bak", true, "extension glob, top level"},
	    {"*.bak", "dir/a.bak", true, "extension glob below a directory"},
	    {"*.bak", "dir\\a.bak", true, "backslash separates too"},
	    {"*.bak", "dir:a.bak", true, "colon separates too"},
	    {"*.bak", "a.bak2", false, "the component must end after the glob"},
	    {"*.bak", "a.bakery", false, "no partial component"},
	    {"/build", "build", true, "anchored at the start"},
	    {"/build", "build/x.lua", true, "anchored directory covers its files"},
	    {"/build", "src/build/x.lua", false, "anchored rule not found deeper"},
	    {"\\build", "build/x.lua", true, "a leading backslash anchors as well"},
	    {"build", "src/build/x.lua", true, "unanchored rule matches at any depth"},
	    {"build", "rebuild/x.lua", false, "unanchored rule still needs a component start"},
	    {"docs/", "docs/", true, "separator in the glob needs one in the path"},
	    {"docs/", "docs/readme.txt", false, "separator then end or another separator"},
	    {"a?c", "abc", true, "question mark is one character"},
	    {"a?c", "a/c", false, "question mark never matches a separator"},
	    {"*", "anything/at/all", true, "star matches a component"},
	    {"[ab].txt", "[ab].txt", true, "brackets are literal"},
	    {"[ab].txt", "a.txt", false, "no character classes"},
	    {"README.TXT", "docs/readme.txt", true, "matching ignores letter case"},
	    {"a+b(c).lua", "a+b(c).lua", true, "regex characters are escaped"},
	    {"\xc3\xa9t\xc3\xa9.txt", "x/\xc3\xa9t\xc3\xa9.txt", true, "bytes above 0x7f are literals"},
	    {"*.txt\n!keep.txt", "a.txt", true, "normal rule applies"},
	    {"*.txt\n!keep.txt", "keep.txt", false, "a later negation wins"},
	    {"*.txt\n!keep.txt", "KEEP.TXT", false, "negation ignores case too"},
	    {"!keep.txt\n*.txt", "keep.txt", true, "the last matching rule decides"},
	    {"*.txt\r\n!keep.txt\r\n", "keep.txt", false, "CR LF line ends read like LF"},
	    {"*.txt\r\n!keep.txt\r\n", "a.txt", true, "CR LF rules still match"},
	    {"!  x", "  x", false, "negated rule keeps spaces after the mark"},
	    {"*.txt\n!  x", "  x", false, "spaces after the mark are part of the glob"},
	    {"", "a", false, "no rules match nothing"},
	};
	for (const MatchCase& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(Ignored(c.rules, c.path), c.ignored) << "rules: " << c.rules << " path: " << c.path;
	}
}

TEST(FileFilter, BlankCommentAndBareNegationLinesAddNoRule)
{
	std::unique_ptr<IFileFilter> f(IFileFilter::Create());
	// Ignores everything, so a stray negation from the lines below would show as a false result.
	f->AddRule("*");
	// Each of these would un-ignore everything if it became a rule.
	f->AddRule("   # !*\n\n    \n!\n\t!\t\n#*");
	EXPECT_TRUE(f->Match("x.lua"));
	// The text of the comment line, used as a path, is ignored like the rest and not treated
	// specially.
	EXPECT_TRUE(f->Match("# !*"));
}

TEST(FileFilter, RegexRulesAndTheirErrors)
{
	std::unique_ptr<IFileFilter> f(IFileFilter::Create());
	// The expression sees the whole path, so "^" means the start of the path and not of each
	// component: ".git/config" matches and "dir/.hidden" does not.
	f->AddRuleRegex("^\\..*$");
	EXPECT_TRUE(f->Match(".git/config"));
	EXPECT_TRUE(f->Match(".Hidden"));
	EXPECT_FALSE(f->Match("dir/.hidden"));
	// A broken expression throws while it is being added, and the filter remains usable
	// afterwards.
	EXPECT_THROW(f->AddRuleRegex("(unclosed"), std::regex_error);
	EXPECT_TRUE(f->Match(".still")) << "earlier rules stay";
}
