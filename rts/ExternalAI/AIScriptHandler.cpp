/*
 * Looks up test games by title: both queries run through one binary search, which works because
 * MakeScripts leaves the list sorted by the same byte comparison.
 */
#include "ExternalAI/AIScriptHandler.h"

#include "ExternalAI/AILibraryManager.h"

#include <algorithm>
#include <stdexcept>

const CAIScriptHandler& CAIScriptHandler::Instance()
{
	static const CAIScriptHandler handler;
	return handler;
}

CAIScriptHandler::CAIScriptHandler()
    : testScripts(MakeScripts(AILibraryManager::GetInstance(true)->GetSkirmishAIKeys()))
{
}

CAIScriptHandler::ScriptList::const_iterator CAIScriptHandler::Find(const std::string& title) const
{
	const auto it = std::lower_bound(testScripts.begin(), testScripts.end(), title,
	                                 [](const auto& entry, const std::string& t) { return entry.first < t; });
	// lower_bound yields the first title not less than the one sought, so equality is still
	// checked: a search for "B" among "A" and "C" lands on "C" and counts as not found.
	return (it != testScripts.end() && it->first == title) ? it : testScripts.end();
}

bool CAIScriptHandler::IsSkirmishAITestScript(const std::string& title) const
{
	return Find(title) != testScripts.end();
}

const SkirmishAIData& CAIScriptHandler::GetSkirmishAIData(const std::string& title) const
{
	const auto it = Find(title);
	if (it == testScripts.end())
		throw std::runtime_error("start-script \"" + title + "\" does not exist");
	return it->second;
}
