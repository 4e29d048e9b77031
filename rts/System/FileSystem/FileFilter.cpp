/*
 * Turns ignore rules into compiled regular expressions and tests paths against them. AddRule
 * splits and trims its text, glob_to_regex translates the glob, and the compiled rule joins one
 * ordered list that Match walks from front to back. The order of adding matters, because a later
 * matching rule replaces the verdict of an earlier one.
 */
#include "System/FileSystem/FileFilter.h"

#include <cctype>
#include <vector>

#include "System/FileSystem/FileSystem.h"
#include "System/Regex.h"

class CFileFilter : public IFileFilter {
public:
	void AddRuleRegex(const std::string& regex) override;
	void AddRule(const std::string& rule) override;
	bool Match(const std::string& path) const override;

	static std::string glob_to_regex(const std::string& glob);

private:
	struct Rule {
		std::string glob;
		std::regex regex;
		bool negate = false;
	};
	std::vector<Rule> rules;
};

namespace {
constexpr auto RegexFlags = std::regex::ECMAScript | std::regex::icase;

bool IsSpace(char c)
{
	return std::isspace(static_cast<unsigned char>(c)) != 0;
}
} // namespace

IFileFilter* IFileFilter::Create()
{
	return new CFileFilter();
}

void CFileFilter::AddRuleRegex(const std::string& regex)
{
	// The expression is taken as it stands: a leading "!" or "#" has no special meaning here, and
	// the rule can only ignore, not negate.
	rules.push_back({"", FileSystem::MakeRegex(regex, RegexFlags), false});
}

void CFileFilter::AddRule(const std::string& rule)
{
	if (rule.empty())
		return;
	if (rule.find('\n') != std::string::npos) {
		size_t begin = 0;
		for (size_t end; (end = rule.find('\n', begin)) != std::string::npos; begin = end + 1)
			AddRule(rule.substr(begin, end - begin));
		// Text after the last newline is a rule too, so the final line needs no newline.
		if (begin < rule.size())
			AddRule(rule.substr(begin));
		return;
	}

	size_t first = 0;
	while (first < rule.size() && IsSpace(rule[first]))
		++first;
	size_t last = rule.size();
	while (last > first && IsSpace(rule[last - 1]))
		--last;
	if (first == last || rule[first] == '#')
		return;

	Rule r;
	r.negate = rule[first] == '!';
	r.glob = rule.substr(first + (r.negate ? 1 : 0), last - first - (r.negate ? 1 : 0));
	if (r.negate && r.glob.empty())
		return;
	// Compiling comes before the push, so a glob that throws adds nothing, while rules from
	// earlier lines stay.
	r.regex = FileSystem::MakeRegex(glob_to_regex(r.glob), RegexFlags);
	rules.push_back(std::move(r));
}

bool CFileFilter::Match(const std::string& path) const
{
	bool match = false;
	// No early exit: with "*.txt" and then "!readme.txt", the path "readme.txt" sets match to true
	// and then back to false.
	for (const Rule& r : rules) {
		if (std::regex_search(path, r.regex))
			match = !r.negate;
	}
	return match;
}

// The closing group accepts a separator or the end, so a rule naming a directory also covers what
// lies below it: "/foo" becomes "^foo([/\\:]|$)", which finds "foo" and "foo/x" but neither
// "foobar" nor "a/foo".
std::string CFileFilter::glob_to_regex(const std::string& glob)
{
	// An anchored glob starts at the beginning of the path, any other at a component start.
	const bool anchored = !glob.empty() && (glob[0] == '/' || glob[0] == '\\');
	std::string regex;
	regex.reserve(glob.size() * 8 + 24);
	regex.append(anchored ? "^" : "(^|[/\\\\:])");
	size_t i = anchored ? 1 : 0;
	for (; i < glob.size(); ++i) {
		const char c = glob[i];
		switch (c) {
		case '*':
			regex += "[^/\\\\:]*";
			break;
		case '?':
			regex += "[^/\\\\:]";
			break;
		case '/':
		case '\\':
		case ':':
			regex += "[/\\\\:]";
			break;
		default:
			// Letters and digits must stay bare, since a backslash would give some of them a new
			// meaning, as in "\d".
			if (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_') {
				regex += c;
			} else {
				regex += '\\';
				regex += c;
			}
		}
	}
	regex += "([/\\\\:]|$)";
	return regex;
}
