// The ready-made test games, one per installed skirmish AI: the user against
// that AI, listed by title ("Player vs. AI: <short name> <version>") for the
// select menu and the start-script generator. Built once, on first use, from
// the AI catalogue; Lua AIs are not part of it. Any thread after that. Unsynced.
#pragma once

#include "Records/Setup/SkirmishAIData.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

class CAIScriptHandler {
public:
	using ScriptList = std::vector<std::pair<std::string, SkirmishAIData>>;

	static const CAIScriptHandler& Instance();

	/// Exact and case-sensitive.
	bool IsSkirmishAITestScript(const std::string& title) const;
	/// The AI record of the title; throws std::runtime_error `start-script "<title>" does not exist`.
	const SkirmishAIData& GetSkirmishAIData(const std::string& title) const;
	/// By title, in byte order.
	const ScriptList& GetTestScripts() const { return testScripts; }

	/// The list for these keys (what Instance builds from the catalogue).
	template <typename Keys> static ScriptList MakeScripts(const Keys& keys);

private:
	CAIScriptHandler();
	ScriptList::const_iterator Find(const std::string& title) const;

	ScriptList testScripts;
};

template <typename Keys> CAIScriptHandler::ScriptList CAIScriptHandler::MakeScripts(const Keys& keys)
{
	ScriptList scripts;
	scripts.reserve(keys.size());
	for (const auto& key : keys) {
		SkirmishAIData data;
		data.shortName = key.GetShortName();
		data.version = key.GetVersion();
		scripts.emplace_back("Player vs. AI: " + data.shortName + " " + data.version, data);
	}
	std::stable_sort(scripts.begin(), scripts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
	return scripts;
}
