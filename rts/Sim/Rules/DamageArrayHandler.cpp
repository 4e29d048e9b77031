/*
 * Builds one name map that holds both armour types and the unit definitions assigned to them, so a
 * single lookup in GetTypeFromName serves either kind of name. Init clears the old state, lets
 * ReadArmorDefs fill the map and the key list, and falls back to "default" alone if that throws
 * content_error.
 */
#include "Sim/Rules/DamageArrayHandler.h"

#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"

#include <algorithm>

CR_BIND(CDamageArrayHandler)
CR_REG_METADATA(CDamageArrayHandler, (CR_MEMBER(armorDefNameIdxMap), CR_MEMBER(armorDefKeys)))

CDamageArrayHandler damageArrayHandler;

void CDamageArrayHandler::Init(LuaParser* defsParser)
{
	// A reload reads into a fresh table: types left from the last game would shift the indices.
	Kill();
	try {
		ReadArmorDefs(defsParser);
	} catch (const content_error&) {
		// Games without armour classes are normal: every unit then wears "default".
		Kill();
		// The reader may have thrown part way, so both containers are rebuilt from empty and still
		// agree on index 0.
		armorDefKeys.emplace_back("default");
		armorDefNameIdxMap["default"] = 0;
	}
}

void CDamageArrayHandler::Kill()
{
	armorDefNameIdxMap.clear();
	armorDefKeys.clear();
}

void CDamageArrayHandler::ReadArmorDefs(LuaParser* defsParser)
{
	if (defsParser == nullptr)
		throw content_error("Error loading ArmorDefs");
	const LuaTable rootTable = defsParser->GetRoot().SubTable("ArmorDefs");
	if (!rootTable.IsValid())
		throw content_error("Error loading ArmorDefs");

	rootTable.GetKeys(armorDefKeys);
	// byte-wise order, the same on every machine
	std::sort(armorDefKeys.begin(), armorDefKeys.end());
	// Inserted after sorting so that it stays at index 0. The keys "armored" and "Heavy" end up as
	// default 0, Heavy 1, armored 2, since capitals sort first bytewise.
	armorDefKeys.insert(armorDefKeys.begin(), "default");
	armorDefNameIdxMap["default"] = 0;

	LOG_L(L_NOTICE, "[%s] number of ArmorDefs: %llu", "Init", static_cast<unsigned long long>(armorDefKeys.size()));

	for (size_t armorDefIdx = 1; armorDefIdx < armorDefKeys.size(); ++armorDefIdx) {
		const std::string armorDefName = StringToLower(armorDefKeys[armorDefIdx]);
		if (armorDefName == "default") {
			// keeps its index (the arrays stay as long), but nothing maps to it
			LOG_L(L_WARNING, "[%s] ArmorDefs: tried to define the \"%s\" armor type!", "Init", "default");
			continue;
		}
		armorDefNameIdxMap[armorDefName] = static_cast<int>(armorDefIdx);

		const LuaTable armorDefTable = rootTable.SubTable(armorDefKeys[armorDefIdx]);
		const int numUnitDefs = armorDefTable.GetLength();
		// Lua lists count from 1.
		for (int i = 1; i <= numUnitDefs; ++i) {
			const std::string unitDefName = StringToLower(armorDefTable.Get(i, std::string()));
			// The first claim on a unit name wins; a later armour type listing it only causes the
			// warning.
			const auto it = armorDefNameIdxMap.find(unitDefName);
			if (it != armorDefNameIdxMap.end()) {
				LOG_L(L_WARNING, "[%s] UnitDef \"%s\" in ArmorDef \"%s\" already belongs to ArmorDef category %d!",
				      "Init", unitDefName.c_str(), armorDefName.c_str(), it->second);
				continue;
			}
			armorDefNameIdxMap[unitDefName] = static_cast<int>(armorDefIdx);
		}
	}
}

// An unknown name and "default" both give 0, so the result cannot tell them apart.
int CDamageArrayHandler::GetTypeFromName(const std::string& name) const
{
	const auto it = armorDefNameIdxMap.find(StringToLower(name));
	if (it == armorDefNameIdxMap.end())
		return 0;
	return it->second;
}
