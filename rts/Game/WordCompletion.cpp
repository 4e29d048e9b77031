/*
 * Keeps a vector of words with their restrictions and extends the last word of an input line from
 * it. AddWord, RemoveWord and Complete search by bisection, so after Init or any AddWordRaw the
 * dictionary needs Sort and then Filter before they are used.
 */
#include "Game/WordCompletion.h"

#include "Game/ConsoleHistory.h"

#include <algorithm>

CWordCompletion wordCompletion;

namespace {
using Entry = std::pair<std::string, CWordCompletion::WordProperties>;

// Ignores the properties, so a search entry needs only its word.
bool WordLess(const Entry& a, const Entry& b)
{
	return a.first < b.first;
}
} // namespace

void CWordCompletion::Init()
{
	words.clear();
	words.reserve(256);
	for (const char* word : {"fullproxy ", "drawcommands ", "drawprojectiles ", "drawpings ", "icons ", "unitexp ",
	                         "unitsize ", "simplecolors ", "geometry ", "minimize ", "maximize ", "maxspect "})
		AddWordRaw(word, false, false, true);
	for (const char* word : {"/nopause ", "/setmaxspeed ", "/setminspeed ", "/kick ", "/kickbynum ", "/mutebynum "})
		AddWordRaw(word, true, false, false);
}

bool CWordCompletion::AddWord(const std::string& word, bool firstWordOnly, bool afterGiveOnly, bool afterMinimapOnly)
{
	if (word.empty())
		return false;
	const Entry entry{word, {firstWordOnly, afterGiveOnly, afterMinimapOnly}};
	const auto it = std::lower_bound(words.begin(), words.end(), entry, WordLess);
	if (it != words.end() && it->first == word)
		return false;
	words.insert(it, entry);
	return true;
}

bool CWordCompletion::AddWordRaw(const std::string& word, bool firstWordOnly, bool afterGiveOnly, bool afterMinimapOnly)
{
	if (word.empty())
		return false;
	words.push_back({word, {firstWordOnly, afterGiveOnly, afterMinimapOnly}});
	return true;
}

bool CWordCompletion::RemoveWord(const std::string& word)
{
	const auto it = std::lower_bound(words.begin(), words.end(), Entry{word, {}}, WordLess);
	if (it == words.end() || it->first != word)
		return false;
	words.erase(it);
	return true;
}

void CWordCompletion::Sort()
{
	// Stability matters: equal words keep their insertion order, so Filter retains the properties
	// of the one added first.
	std::stable_sort(words.begin(), words.end(), WordLess);
}

void CWordCompletion::Filter()
{
	words.erase(
	    std::unique(words.begin(), words.end(), [](const Entry& a, const Entry& b) { return a.first == b.first; }),
	    words.end());
}

std::vector<std::string> CWordCompletion::Complete(std::string& line) const
{
	std::vector<std::string> found;
	if (line.empty())
		return found;
	const bool give = line.starts_with("/give ");
	const bool minimap = line.starts_with("/minimap ");

	// The two-character chat destination is set aside so that the word after it still counts as
	// the first, and is put back in front of the result.
	const size_t prefixSize = HasChatDestinationPrefix(line) ? 2 : 0;
	const std::string prefix = line.substr(0, prefixSize);
	const std::string message = line.substr(prefixSize);
	if (message.empty())
		return found;

	const size_t blank = message.rfind(' ');
	const size_t wordStart = (blank == std::string::npos) ? 0 : blank + 1;
	const std::string partial = message.substr(wordStart);
	const bool firstWord = blank == std::string::npos;

	// Matches sit side by side in sorted order, so the walk stops at the first word without the
	// prefix. After a trailing blank the prefix is empty and every word is a candidate.
	for (auto it = std::lower_bound(words.begin(), words.end(), Entry{partial, {}}, WordLess);
	     it != words.end() && it->first.starts_with(partial); ++it) {
		const WordProperties& p = it->second;
		if ((p.firstWordOnly && !firstWord) || (p.afterGiveOnly && !give) || (p.afterMinimapOnly && !minimap))
			continue;
		found.push_back(it->first);
	}
	if (found.empty())
		return found;

	const std::string head = prefix + message.substr(0, wordStart);
	if (found.size() == 1) {
		line = head + found.front();
		found.clear();
		return found;
	}
	// In sorted order, what the first and last candidates share is shared by all between:
	// "/minimap ma" finds "maximize " and "maxspect " and becomes "/minimap max".
	const std::string& first = found.front();
	const std::string& last = found.back();
	const size_t common =
	    std::mismatch(first.begin(), first.begin() + std::min(first.size(), last.size()), last.begin()).first -
	    first.begin();
	line = head + first.substr(0, common);
	return found;
}
