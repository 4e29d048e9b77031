// Ignore rules for archive files: one glob per line with comments, negation
// ("!") and anchoring ("/"), or raw regular expressions; the last matching
// rule decides. The creator owns each filter; one thread builds it, after
// which any thread may call Match. Unsynced.
#pragma once

#include <memory>
#include <string>

class IFileFilter {
public:
	virtual ~IFileFilter() = default;
	/// A new empty filter owned by the caller.
	static IFileFilter* Create();

	/// Adds a case-insensitive ECMAScript expression; throws std::regex_error when invalid.
	virtual void AddRuleRegex(const std::string& regex) = 0;
	/// Adds the glob rules of one or more lines; throws std::regex_error when one cannot compile.
	virtual void AddRule(const std::string& rule) = 0;
	/// Whether the path is ignored.
	virtual bool Match(const std::string& path) const = 0;
};
