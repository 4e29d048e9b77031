// Runs arbitrary bytes, split into words, as the arguments of the give-units
// command on a small flat map with a few unit and feature definitions and three
// teams, then deletes what it spawned (units and features). Nothing may crash, leak or spawn more
// units than the team limits allow. The handlers are set up once: filling their shuffled id
// pools is what an input would otherwise spend nearly all its time on.
#include "Game/Setup/GameSetup.h"
#include "Lua/LuaParser.h"
#include "Lua/fuzz/LuaFuzzLimits.h"
#include "Map/MemoryReadMap.h"
#include "Rendering/Models/3DModel.h"
#include "Sim/Features/FeatureDefHandler.h"
#include "Sim/Features/FeatureHandler.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/MoveDefTestUtil.h"
#include "Sim/Rules/CommonDefHandler.h"
#include "Sim/Rules/DamageArrayHandler.h"
#include "Sim/SimWorld.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CategoryHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoader.h"
#include "Sim/Weapons/WeaponDefHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/GroundBlockingObjectMap.h"
#include "Sim/World/QuadField.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
constexpr int MapSquares = 128;
constexpr int UnitsPerTeam = 50;

constexpr const char* Defs = R"(return {
	WeaponDefs = {noweapon = {}},
	MoveDefs = {{name = 'tank2', footprintX = 2}},
	FeatureDefs = {rock = {footprintX = 2, footprintZ = 2}},
	UnitDefs = {
		tank = {speed = 30, canMove = true, movementClass = 'tank2', buildCostMetal = 10, objectName = 'm.q3o'},
		post = {footprintX = 3, footprintZ = 2, yardMap = 'oooooo', buildCostMetal = 10, objectName = 'm.q3o'},
		rock = {footprintX = 8, footprintZ = 8, yardMap = 'o', buildCostMetal = 10, objectName = 'm.q3o'},
	},
})";

std::vector<std::string> Words(const uint8_t* data, size_t size)
{
	std::vector<std::string> words;
	std::string word;
	for (size_t i = 0; i < size; ++i) {
		const char c = static_cast<char>(data[i]);
		if (c == ' ' || c == '\t' || c == '\n') {
			if (!word.empty())
				words.push_back(std::move(word));
			word.clear();
		} else {
			word.push_back(c);
		}
	}
	if (!word.empty())
		words.push_back(std::move(word));
	return words;
}

/// Deletes what an input spawned and puts every id back where it was, so that each input
/// starts from the same state.
void RemoveSpawned()
{
	const std::vector<CUnit*> spawned = unitHandler->GetActiveUnits();
	for (CUnit* u : spawned) {
		u->deathScriptFinished = true;
		u->delayedWreckLevel = -1;
		if (!unitHandler->GarbageCollectUnit(static_cast<unsigned>(u->id)))
			std::abort();
	}
	for (int t = 0; t < teamHandler.TeamCount(); ++t) {
		teamHandler.Team(t)->numUnits = 0;
		teamHandler.Team(t)->GetCurrentStats() = TeamStatistics();
	}
	// Deleted features give their ids back only after a delay: their handler starts afresh.
	if (!featureHandler->GetActiveFeatureIDs().empty())
		SimWorld::Rebuild(SimServices({ESimService::Features}));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	InitLuaFuzzLimits();
	readMap = new CMemoryReadMap(MapSquares, MapSquares, 5.0f);
	mapDims.Derive();
	float3::maxxpos = float3::maxzpos = MapSquares * 8.0f - 1.0f;

	static CGameSetup setup;
	setup.maxUnitsPerTeam = UnitsPerTeam;
	setup.useLuaGaia = false;
	setup.teamStartingData.assign(3, TeamBase());
	setup.allyStartingData.assign(2, AllyTeam());
	for (int t = 0; t < 3; ++t)
		setup.teamStartingData[t].teamAllyteam = t % 2;
	for (int a = 0; a < 2; ++a) {
		setup.allyStartingData[a].allies.assign(2, false);
		setup.allyStartingData[a].allies[a] = true;
	}
	gameSetup = &setup;

	static LuaParser parser(Defs, "", 0);
	if (!parser.Execute())
		std::abort();
	SSimWorldSpec world;
	world.services = SimServices({ESimService::Globals, ESimService::Teams, ESimService::Map, ESimService::MoveDefs,
	                              ESimService::QuadField, ESimService::DamageArrays, ESimService::CommonDefs,
	                              ESimService::WeaponDefs, ESimService::UnitDefs, ESimService::FeatureDefs});
	world.setup = &setup;
	world.defs = &parser;
	// one move class, without the map information the full loading needs
	world.replacements[ESimService::MoveDefs] = [] { LoadMoveClasses(parser.GetRoot().SubTable("MoveDefs"), 1); };
	SimWorld::Build(world);
	static S3DModel model;
	model.radius = 8.0f;
	model.height = 10.0f;
	for (const UnitDef& ud : unitDefHandler->GetUnitDefsVec())
		ud.model = &model;
	SimWorld::Rebuild(SimServices(
	    {ESimService::CommandAIs, ESimService::UnitScripts, ESimService::Units, ESimService::Features}));
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > 256)
		return 0;
	CUnitLoader::GetInstance()->ParseAndExecuteGiveUnitsCommand(Words(data, size), 0);
	for (int t = 0; t < teamHandler.TeamCount(); ++t) {
		if (unitHandler->GetUnitsByTeamAndDef(t, 0).size() > size_t(UnitsPerTeam))
			std::abort();
	}
	RemoveSpawned();
	return 0;
}
