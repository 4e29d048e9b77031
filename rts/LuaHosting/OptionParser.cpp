/*
 * Reads option tables returned by Lua code into validated Option records. The three option_parse
 * functions for files, text and maps each set up a parser and hand it to ParseOptionsTable, which
 * calls option_parseOption for the entries. Validation reports a fault by throwing content_error;
 * ParseOptionsTable catches it per entry, so one bad option costs only itself.
 */
#include "LuaHosting/OptionParser.h"

#include "LuaHosting/LuaEntryList.h"
#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"
#include "LuaHosting/MapParser.h"
#include "System/Exceptions.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/FileSystem.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"

namespace {
constexpr const char* BadChars = " =;\r\n\t";

// An empty text passes, so callers that need a key test for emptiness as well; an empty scope is
// allowed.
bool HasBadChars(const std::string& text)
{
	return text.find_first_of(BadChars) != std::string::npos;
}

std::string BadKeyMessage(const std::string& key)
{
	return "(key=\"" + key + "\") empty key or key contains bad characters (\"" + BadChars + "\")";
}

/// The choices of a list option, in order, from its "items" table.
void ParseListItems(const LuaTable& entry, Option& option)
{
	// Expects option.key to be set already, since the messages name it.
	const std::string prefix = "parseOption: (key=" + option.key + ") subtables: ";
	const LuaTable items = entry.SubTable("items");
	if (!items.IsValid())
		throw content_error(prefix + "items invalid");

	// Stops at the first missing index: items 1, 2 and 4 give two choices.
	for (int i = 1; items.KeyExists(i); ++i) {
		OptionListItem item;
		// An item is either a plain text or a table with key, name and desc. A text that cannot
		// serve as a key, such as "very hard", falls through to the table form and is refused
		// there.
		item.key = items.Get(i, std::string());
		if (!item.key.empty() && !HasBadChars(item.key)) {
			// a plain text keeps its case
			item.name = item.key;
			item.desc = item.name;
			option.list.push_back(std::move(item));
			continue;
		}
		const LuaTable itemTable = items.SubTable(i);
		if (!itemTable.IsValid())
			throw content_error(prefix + "subtable " + std::to_string(i) + " contains invalid items");
		const std::string readKey = itemTable.Get("key", std::string());
		if (readKey.empty() || HasBadChars(readKey))
			throw content_error(prefix + BadKeyMessage(readKey));
		// Unlike a plain text, a key from a table is lower-cased: {key = "Hard"} gives "hard",
		// while the text "Hard" stays as it is.
		item.key = StringToLower(readKey);
		// A missing name falls back to the key, so only a name explicitly given as empty is
		// refused below.
		item.name = itemTable.Get("name", item.key);
		if (item.name.empty())
			throw content_error(prefix + "(key=" + readKey + ") empty name");
		item.desc = itemTable.Get("desc", item.name);
		option.list.push_back(std::move(item));
	}
	// Must come before the default is read, because front() on an empty vector is undefined.
	if (option.list.empty())
		throw content_error(prefix + "empty list");
	option.listDef = entry.Get("def", option.list.front().key);
}

/// The type word's own fields.
void ParseTypeFields(const LuaTable& entry, Option& option)
{
	// The caller has lower-cased the type word, so "Bool" matches too. Only the fields of the
	// matching type are written; the others keep their initial values.
	if (option.typeStr == "bool") {
		option.type = OptionType::Bool;
		option.boolDef = entry.Get("def", false);
	} else if (option.typeStr == "number") {
		option.type = OptionType::Number;
		option.numberDef = entry.Get("def", 0.0f);
		// Without min and max the bounds are so wide that they hardly limit anything.
		option.numberMin = entry.Get("min", -1.0e30f);
		option.numberMax = entry.Get("max", 1.0e30f);
		option.numberStep = entry.Get("step", 0.0f);
	} else if (option.typeStr == "string") {
		option.type = OptionType::String;
		option.stringDef = entry.Get("def", std::string());
		option.stringMaxLen = entry.Get("maxlen", 0);
	} else if (option.typeStr == "list") {
		option.type = OptionType::List;
		ParseListItems(entry, option);
	} else if (option.typeStr == "section") {
		option.type = OptionType::Section;
	} else {
		// A missing type arrives here as well, as an empty word.
		throw content_error("parseOption: (key=" + option.key + ") unknown type \"" + option.typeStr + "\"");
	}
}

/// Runs the parser and appends each option it yields; warn(index, reason) logs a bad one.
template <typename Warn>
void ParseOptionsTable(LuaParser& parser, std::vector<Option>& options, std::set<std::string>* optionsSet, Warn warn)
{
	ParseLuaEntryList(parser, optionsSet, [&](const LuaTable& root, int index, std::set<std::string>& keys) {
		// A fresh record per entry, so nothing read for a refused option leaks into the next one.
		Option option;
		try {
			option_parseOption(root, index, option, keys);
		} catch (const content_error& e) {
			// Only content_error from a single entry is handled here. One raised outside this
			// callback, or an exception of another kind, ends the whole call.
			warn(index, e.what());
			return;
		}
		options.push_back(std::move(option));
	});
}

} // namespace

// Checks run in a fixed order: key, scope, duplicate, name, then type. The key joins optionsSet
// only after all of them pass.
void option_parseOption(const LuaTable& root, int index, Option& option, std::set<std::string>& optionsSet)
{
	const LuaTable entry = root.SubTable(index);
	if (!entry.IsValid())
		throw content_error("parseOption: subtable " + std::to_string(index) + " is invalid");

	option.key = entry.Get("key", std::string());
	if (option.key.empty() || HasBadChars(option.key))
		throw content_error("parseOption: " + BadKeyMessage(option.key));
	// Lower-cased before the duplicate test, so "Speed" and "speed" count as the same key.
	option.key = StringToLower(option.key);

	option.scope = entry.Get("scope", std::string());
	if (HasBadChars(option.scope))
		throw content_error("parseOption: (key=" + option.key + ") scope contains bad characters (\"" + BadChars +
		                    "\"): \"" + option.scope + "\"");
	option.scope = StringToLower(option.scope);

	if (optionsSet.count(option.key) != 0)
		throw content_error("parseOption: key \"" + option.key + "\" exists already");

	option.name = entry.Get("name", option.key);
	if (option.name.empty())
		throw content_error("parseOption: (key=" + option.key + ") empty name");
	// Defaults chain: an entry with only key = "Speed" and a type gets "speed" as its name and its
	// description.
	option.desc = entry.Get("desc", option.name);
	option.section = entry.Get("section", std::string());
	option.style = entry.Get("style", std::string());

	option.typeStr = StringToLower(entry.Get("type", std::string()));
	ParseTypeFields(entry, option);

	// Last on purpose: a refused entry does not reserve its key, so a later valid entry may still
	// use it.
	optionsSet.insert(option.key);
}

void option_parseOptions(std::vector<Option>& options, const std::string& fileName, const std::string& fileModes,
                         const std::string& accessModes, std::set<std::string>* optionsSet)
{
	LuaParser parser(fileName, fileModes, accessModes, false, true);
	// The callback runs only during this call, so capturing fileName by reference is enough.
	ParseOptionsTable(parser, options, optionsSet, [&](int index, const char* reason) {
		LOG_L(L_WARNING, "Failed parsing option %d from %s: %s", index, fileName.c_str(), reason);
	});
}

void option_parseOptionsLuaString(std::vector<Option>& options, const std::string& luaString,
                                  const std::string& accessModes, std::set<std::string>* optionsSet)
{
	// This constructor form takes the source text itself, so the only modes passed are those for
	// what the code reads.
	LuaParser parser(luaString, accessModes, 0, false, true);
	ParseOptionsTable(parser, options, optionsSet, [](int index, const char* reason) {
		LOG_L(L_WARNING, "Failed parsing option %d from %s: %s", index, "<Lua-Text-Chunk>", reason);
	});
}

void option_parseMapOptions(std::vector<Option>& options, const std::string& fileName, const std::string& mapName,
                            const std::string& fileModes, const std::string& accessModes,
                            std::set<std::string>* optionsSet)
{
	if (mapName.empty())
		throw user_error("Missing map name!");
	// Without an archive scanner the map name itself is used as the file path.
	const std::string mapFile = (archiveScanner != nullptr) ? archiveScanner->MapNameToMapFile(mapName) : mapName;
	const std::string configFile = MapParser::GetMapConfigName(mapFile);
	// GetMapConfigName returns a path that is not a ".qmf" unchanged, so an empty result here
	// means that no map file was found for the name.
	if (configFile.empty())
		throw user_error("Could not determine config-file name from the map name '" + mapName + "'!");

	LuaParser parser(fileName, fileModes, accessModes, false, true);
	// Filled in before ParseOptionsTable, which runs the chunk, so the options file can adapt to
	// the map.
	parser.GetTable("Map");
	parser.AddString("name", mapName);
	parser.AddString("fileName", FileSystem::GetFilename(mapFile));
	parser.AddString("fullName", mapFile);
	parser.AddString("configFile", configFile);
	parser.EndTable();

	ParseOptionsTable(parser, options, optionsSet, [&](int index, const char* reason) {
		LOG_L(L_WARNING, "Failed parsing map-option %d from %s for map %s: %s", index, fileName.c_str(),
		      mapName.c_str(), reason);
	});
}
