#include "LuaHosting/TdfParserLua.h"

#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"
#include "System/Exceptions.h"

#include <algorithm>
#include <sstream>
#include <utility>
#include <vector>

namespace {
/// The text is handed over as the global TDFText, never written into this source.
constexpr const char* ParseChunk = "local TDF = VFS.Include(\"gamedata/parse_tdf.lua\")\n"
                                   "return TDF.ParseText(TDFText)\n";

template <typename V> using KeyedValues = std::vector<std::pair<std::string, V>>;

/// The value under key in a list sorted by key; null when it has none.
template <typename V> const V* Find(const KeyedValues<V>& sorted, const std::string& key)
{
	const auto it =
	    std::lower_bound(sorted.begin(), sorted.end(), key,
	                     [](const std::pair<std::string, V>& entry, const std::string& k) { return entry.first < k; });
	return (it != sorted.end() && it->first == key) ? &it->second : nullptr;
}

std::string NumberText(float number)
{
	std::ostringstream text;
	text << static_cast<double>(number);
	return text.str();
}

[[noreturn]] void InvalidType(const std::string& key)
{
	throw content_error("invalid datatype for key " + key);
}

void ParseSection(const LuaTable& table, TdfParser::TdfSection& section, int depth)
{
	KeyedValues<LuaTable::DataType> types;
	KeyedValues<std::string> texts;
	KeyedValues<float> numbers;
	table.GetPairs(types);
	table.GetPairs(texts);
	table.GetPairs(numbers);

	// Keys are read exactly: through the dotted-path lookups, a key "a.b" would name b in a.
	for (const auto& [key, type] : types) {
		switch (type) {
		case LuaTable::STRING:
		case LuaTable::BOOLEAN: {
			const std::string* text = Find(texts, key);
			if (text == nullptr)
				InvalidType(key);
			section.add_name_value(key, *text);
			break;
		}
		case LuaTable::NUMBER: {
			const float* number = Find(numbers, key);
			if (number == nullptr)
				InvalidType(key);
			section.add_name_value(key, NumberText(*number));
			break;
		}
		case LuaTable::TABLE: {
			const LuaTable sub = table.SubTable(key);
			if (!sub.IsValid())
				InvalidType(key);
			if (depth >= TdfParserLua::MaxSectionDepth)
				throw content_error("TDF section " + key + " nests deeper than " +
				                    std::to_string(TdfParserLua::MaxSectionDepth) + " levels");
			ParseSection(sub, *section.construct_subsection(key), depth + 1);
			break;
		}
		default:
			InvalidType(key);
		}
	}
}

std::string RunParseScript(const std::string& text, TdfParser::TdfSection& root)
{
	LuaParser parser(ParseChunk, "b", 0, false, true);
	parser.AddString("TDFText", text);
	if (!parser.Execute())
		return parser.GetErrorLog();
	// Execute stands in an empty table, with a notice, when the script returns none.
	if (!parser.GetErrorLog().empty())
		return "the parsing script returned no table";
	TdfParserLua::ParseLuaTable(parser.GetRoot(), root);
	return {};
}

[[maybe_unused]] const bool scriptRunnerInstalled = [] {
	TdfParser::SetScriptRunner(&RunParseScript);
	return true;
}();
} // namespace

void TdfParserLua::ParseLuaTable(const LuaTable& table, TdfParser::TdfSection& section)
{
	ParseSection(table, section, 0);
}
