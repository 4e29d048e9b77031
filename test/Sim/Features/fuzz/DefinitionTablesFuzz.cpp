// Runs arbitrary Lua text through the definitions parser and builds the move
// classes, unit definitions and feature definitions of whatever table it
// returns, through the world's root as a game load does, then the built-in feature types of the map
// feature names it lists: any value of any type under any key, tables that
// contain themselves, wrecks, decoys and build options that loop or name
// nothing. Nothing may crash, leak or hang; problems come back as log lines,
// defaults and content errors.
#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"
#include "Lua/fuzz/LuaFuzzLimits.h"
#include "Sim/Features/FeatureDefHandler.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Rules/CommonDefHandler.h"
#include "Sim/Rules/DamageArrayHandler.h"
#include "World/SimWorld.h"
#include "Sim/Units/CategoryHandler.h"
#include "Sim/Units/UnitDefHandler.h"
#include "System/Exceptions.h"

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

/// One definition service, built again from the world's parser; a content error ends only it.
void Load(ESimService service)
{
	try {
		SimWorld::Rebuild(SimServices({service}));
	} catch (const content_error&) {
		// no table or a refused entry: the game load would end there
	}
}

void LoadDefinitions(LuaParser& parser)
{
	Load(ESimService::WeaponDefs);
	Load(ESimService::MoveDefs);
	Load(ESimService::UnitDefs);
	Load(ESimService::FeatureDefs);
	if (SimWorld::IsBuilt(ESimService::FeatureDefs)) {
		// the map's feature type names, standing in for a map file's
		const LuaTable mapTypes = parser.GetRoot().SubTable("MapFeatureTypes");
		std::vector<std::string> typeNames;
		for (int i = 1; i <= std::min(mapTypes.GetLength(), 1024); ++i)
			typeNames.push_back(mapTypes.Get(i, std::string()));
		try {
			featureDefHandler->LoadFeatureDefsFromMap(typeNames);
		} catch (const content_error&) {
			// the game load would end there
		}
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
	SSimWorldSpec world;
	world.services = SimServices({ESimService::Globals, ESimService::DamageArrays, ESimService::CommonDefs});
	world.defs = &parser;
	world.replacements[ESimService::MoveDefs] = [&parser] { EnterMoveDefs(parser.GetRoot().SubTable("MoveDefs")); };
	SimWorld::Build(world);

	LoadDefinitions(parser);
	for (const FeatureDef& def : featureDefHandler->GetFeatureDefsVec())
		(void)def.GetModelRadius();
	unitDefHandler->SetNoCost(true);

	SimWorld::Kill();
	return 0;
}
