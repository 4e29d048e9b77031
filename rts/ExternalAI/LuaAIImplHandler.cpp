/*
 * Runs a game's "LuaAI.lua" and turns the table it returns into four text items for each AI it
 * declares. The two public loaders differ only in where the parser gets its script; ReadList then
 * executes it and walks the entries.
 */
#include "ExternalAI/LuaAIImplHandler.h"

#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"
#include "System/Exceptions.h"

#include <string>

namespace {
// The game archive first, then the base archives; never the raw file system.
constexpr const char* LuaAIModes = "Mb";

InfoItem StringItem(const char* key, const std::string& value, const char* desc)
{
	InfoItem item;
	item.key = key;
	item.desc = desc;
	item.valueType = InfoValueType::String;
	item.stringValue = value;
	return item;
}

CLuaAIImplHandler::InfoItems MakeItems(const std::string& shortName, const std::string& version,
                                       const std::string& description)
{
	return {
	    StringItem("shortName", shortName, "short name of this Lua Skirmish AI"),
	    StringItem("version", version, "version of this Lua Skirmish AI, normally defined by the game's version"),
	    StringItem("name", shortName + " (game-specific AI)", "human-readable name of this Lua Skirmish AI"),
	    StringItem("description", description, "short description of this Lua Skirmish AI"),
	};
}
} // namespace

CLuaAIImplHandler& CLuaAIImplHandler::GetInstance()
{
	static CLuaAIImplHandler instance;
	return instance;
}

std::vector<CLuaAIImplHandler::InfoItems> CLuaAIImplHandler::LoadInfoItems() const
{
	LuaParser parser("LuaAI.lua", LuaAIModes, LuaAIModes, false, true);
	return ReadList(parser);
}

std::vector<CLuaAIImplHandler::InfoItems> CLuaAIImplHandler::LoadInfoItemsFromText(const std::string& text) const
{
	LuaParser parser(text, LuaAIModes, 0, false, true);
	return ReadList(parser);
}

std::vector<CLuaAIImplHandler::InfoItems> CLuaAIImplHandler::ReadList(LuaParser& parser)
{
	if (!parser.Execute())
		return {};

	const LuaTable root = parser.GetRoot();
	if (!root.IsValid())
		throw content_error("root table invalid");

	std::vector<InfoItems> result;
	// The walk ends at the first missing index: entries at 1, 2 and 4 give only the first two. An
	// entry that is present but has no usable name is skipped without ending the walk.
	for (int i = 1; root.KeyExists(i); ++i) {
		// The short form is the AI's name alone.
		if (const std::string name = root.Get(i, std::string()); !name.empty()) {
			result.push_back(MakeItems(name, "", "(please see game description, forum or homepage)"));
			continue;
		}
		const LuaTable entry = root.SubTable(i);
		if (!entry.IsValid())
			continue;
		const std::string name = entry.Get("name", std::string());
		if (name.empty())
			continue;
		result.push_back(
		    MakeItems(name, entry.Get("version", std::string("<not-versioned>")), entry.Get("desc", name)));
	}
	return result;
}
