/*
 * Runs the side script in a Lua parser and turns its root array into a list of sides that the
 * lookups then search. Load rebuilds that list from nothing, while the getters only read it and
 * hand out references into its entries. Name lookups share one linear scan, FindSide, which
 * compares lower-cased names.
 */
#include "Sim/Rules/SideParser.h"

#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaSetupOptions.h"
#include "LuaHosting/LuaTable.h"
#include "System/HashSet.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"

SideParser sideParser;
const std::string SideParser::emptyStr;

bool SideParser::Load()
{
	// Cleared before the script runs, so a failed load leaves no sides from an earlier one.
	sideInfo.clear();
	errorLog.clear();

	LuaParser parser("gamedata/sidedata.lua", "Mb", "Mb", false, true);
	// the sides may depend on the game's options
	parser.GetTable("Tarnel");
	parser.AddFunc("GetModOptions", LuaSetupOptions::GetModOptions);
	parser.EndTable();
	if (!parser.Execute()) {
		errorLog = "Side-Parser: " + parser.GetErrorLog();
		return false;
	}

	const LuaTable root = parser.GetRoot();
	emilib::HashSet<std::string> sideNames;
	// the array part only: the first missing index ends the list
	for (int i = 1; root.KeyExists(i); ++i) {
		const LuaTable sideTable = root.SubTable(i);
		Data data;
		data.caseName = sideTable.GetString("name", "");
		data.sideName = StringToLower(data.caseName);
		data.startUnit = StringToLower(sideTable.GetString("startUnit", ""));

		// A skipped entry leaves no gap: if entry 2 of 3 has no name, entries 1 and 3 get indices
		// 0 and 1.
		if (data.sideName.empty()) {
			LOG_L(L_ERROR, "Missing side name: %i", i);
			continue;
		}
		if (data.startUnit.empty()) {
			LOG_L(L_ERROR, "Missing side start unit: %s", data.sideName.c_str());
			continue;
		}
		// Names differing only in case collide, and the first is kept. Testing this last means an
		// entry rejected above does not reserve its name.
		if (!sideNames.insert(data.sideName).second) {
			LOG_L(L_ERROR, "Duplicate side name: %s", data.sideName.c_str());
			continue;
		}
		sideInfo.push_back(std::move(data));
	}
	return true;
}

// The fallback comes back by reference, so a temporary passed as `def` must not be used beyond the
// calling expression.
const std::string& SideParser::GetSideName(unsigned int index, const std::string& def) const
{
	return (index < sideInfo.size()) ? sideInfo[index].sideName : def;
}

const std::string& SideParser::GetCaseName(unsigned int index, const std::string& def) const
{
	return (index < sideInfo.size()) ? sideInfo[index].caseName : def;
}

const std::string& SideParser::GetStartUnit(unsigned int index, const std::string& def) const
{
	return (index < sideInfo.size()) ? sideInfo[index].startUnit : def;
}

const std::string& SideParser::GetCaseName(const std::string& name, const std::string& def) const
{
	const Data* side = FindSide(name);
	return (side != nullptr) ? side->caseName : def;
}

const std::string& SideParser::GetStartUnit(const std::string& name, const std::string& def) const
{
	const Data* side = FindSide(name);
	return (side != nullptr) ? side->startUnit : def;
}

const SideParser::Data* SideParser::FindSide(const std::string& name) const
{
	const std::string sideName = StringToLower(name);
	for (const Data& side : sideInfo) {
		if (side.sideName == sideName)
			return &side;
	}
	return nullptr;
}
