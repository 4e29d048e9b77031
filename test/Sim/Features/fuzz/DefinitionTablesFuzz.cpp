// Runs arbitrary Lua text through the definitions parser and builds the move
// classes, unit definitions and feature definitions of whatever table it
// returns, as a game load does, then the built-in feature types of the map
// feature names it lists: any value of any type under any key, tables that
// contain themselves, wrecks, decoys and build options that loop or name
// nothing. Nothing may crash, leak or hang; problems come back as log lines,
// defaults and content errors.
#include "Lua/LuaParser.h"
#include "Lua/LuaTable.h"
#include "Lua/fuzz/LuaFuzzLimits.h"
#include "Sim/Features/FeatureDefHandler.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Rules/CommonDefHandler.h"
#include "Sim/Rules/DamageArrayHandler.h"
#include "Sim/Units/CategoryHandler.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Weapons/WeaponDefHandler.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {
/// The move classes by name, as the handler's loading enters them; its water values
/// need a map's information, which the unit definitions never read.
void EnterMoveDefs(const LuaTable& list)
{
	for (int num = 1; num <= MoveDefHandler::MaxMoveDefs && list.SubTable(num).IsValid(); ++num) {
		try {
			MoveDef md(list.SubTable(num));
			md.pathType = moveDefHandler.mdCounter;
			moveDefHandler.moveDefs[moveDefHandler.mdCounter++] = md;
			moveDefHandler.nameMap[MoveDefHandler::HashName(md.name)] = md.pathType;
		} catch (const content_error&) {
			// a footprint larger than any map: the game load would end there
		}
	}
}

void LoadDefinitions(LuaParser& parser)
{
	try {
		weaponDefHandler->Init(&parser);
	} catch (const content_error&) {
		// no WeaponDefs table: units then find no weapons
	}
	EnterMoveDefs(parser.GetRoot().SubTable("MoveDefs"));
	try {
		unitDefHandler->Init(&parser);
	} catch (const content_error&) {
		// no UnitDefs table or a refused unit: the game load ends there
	}
	try {
		featureDefHandler->Init(&parser);
		// the map's feature type names, standing in for a map file's
		const LuaTable mapTypes = parser.GetRoot().SubTable("MapFeatureTypes");
		std::vector<std::string> typeNames;
		for (int i = 1; i <= std::min(mapTypes.GetLength(), 1024); ++i)
			typeNames.push_back(mapTypes.Get(i, std::string()));
		featureDefHandler->LoadFeatureDefsFromMap(typeNames);
	} catch (const content_error&) {
		// no FeatureDefs table: the game load ends there
	}
	unitDefHandler->SanitizeUnitDefs();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	InitLuaFuzzLimits();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	LuaParser parser(std::string(reinterpret_cast<const char*>(data), size), "", 0, false);
	if (!parser.Execute())
		return 0;
	damageArrayHandler.Init(&parser);
	CommonDefHandler::InitStatic();
	CCategoryHandler::CreateInstance();

	LoadDefinitions(parser);
	for (const FeatureDef& def : featureDefHandler->GetFeatureDefsVec())
		(void)def.GetModelRadius();
	unitDefHandler->SetNoCost(true);

	featureDefHandler->Kill();
	unitDefHandler->Kill();
	moveDefHandler.Kill();
	weaponDefHandler->Kill();
	damageArrayHandler.Kill();
	CCategoryHandler::RemoveInstance();
	return 0;
}
