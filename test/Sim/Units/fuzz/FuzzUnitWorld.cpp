#include "FuzzUnitWorld.h"

#include "Records/Setup/GameSetup.h"
#include "LuaHosting/LuaParser.h"
#include "Lua/fuzz/LuaFuzzLimits.h"
#include "Map/MemoryReadMap.h"
#include "Sim/Models/3DModel.h"
#include "Sim/MoveTypes/MoveDefTestUtil.h"
#include "World/SimWorld.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureHandler.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "System/GlobalRNG.h"
#include "System/TarnelMath.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {
constexpr uint64_t FuzzSeed = 18655;
} // namespace

void BuildFuzzUnitWorld(const SFuzzUnitWorld& spec)
{
	InitLuaFuzzLimits();
	TarnelMath::Init();
	readMap = new CMemoryReadMap(spec.mapSquares, spec.mapSquares, 5.0f);
	mapDims.Derive();
	float3::maxxpos = float3::maxzpos = spec.mapSquares * 8.0f - 1.0f;

	static CGameSetup setup;
	setup.maxUnitsPerTeam = spec.maxUnitsPerTeam;
	setup.useLuaGaia = false;
	setup.teamStartingData.assign(spec.teams, TeamBase());
	setup.allyStartingData.assign(spec.allyTeams, AllyTeam());
	for (int t = 0; t < spec.teams; ++t)
		setup.teamStartingData[t].teamAllyteam = t % spec.allyTeams;
	for (int a = 0; a < spec.allyTeams; ++a) {
		setup.allyStartingData[a].allies.assign(spec.allyTeams, false);
		setup.allyStartingData[a].allies[a] = true;
	}
	gameSetup = &setup;

	// the definitions are read through the parser for the whole run of the program
	static std::unique_ptr<LuaParser> parser;
	parser = std::make_unique<LuaParser>(spec.defs, "", 0);
	if (!parser->Execute())
		std::abort();
	SSimWorldSpec world;
	world.services = SimServices({ESimService::Globals, ESimService::Teams, ESimService::Map, ESimService::MoveDefs,
	                              ESimService::QuadField, ESimService::DamageArrays, ESimService::CommonDefs,
	                              ESimService::WeaponDefs, ESimService::UnitDefs, ESimService::FeatureDefs});
	world.setup = &setup;
	world.defs = parser.get();
	// one move class, without the map information the full loading needs
	world.replacements[ESimService::MoveDefs] = [] { LoadMoveClasses(parser->GetRoot().SubTable("MoveDefs"), 1); };
	SimWorld::Build(world);

	static S3DModel model;
	model.radius = 8.0f;
	model.height = 10.0f;
	for (const UnitDef& ud : unitDefHandler->GetUnitDefsVec())
		ud.model = &model;
}

void SeedFuzzInput()
{
	gsRNG.SetSeed(FuzzSeed, true);
}

void RebuildFuzzObjects(SimServiceSet objects)
{
	SeedFuzzInput();
	SimWorld::Rebuild(objects);
}

namespace {
/// Deletes every feature as a frame would and puts every id back in its place; a handler
/// left otherwise starts afresh.
void ClearFeatures()
{
	const std::vector<int> ids(featureHandler->GetActiveFeatureIDs().begin(),
	                           featureHandler->GetActiveFeatureIDs().end());
	for (const int id : ids) {
		if (CFeature* f = featureHandler->GetFeature(id); f != nullptr)
			featureHandler->DeleteFeature(f);
	}
	// the first pass destroys the features, the second, on a release frame, frees their ids
	gs->frameNum = 0;
	featureHandler->Update();
	featureHandler->Update();
	featureHandler->GetIDPool().RecycleIDs();
	if (!featureHandler->GetActiveFeatureIDs().empty() || !featureHandler->GetDeletedFeatureIDs().empty() ||
	    !featureHandler->GetUpdateFeatures().empty() ||
	    featureHandler->GetIDPool().GetNumFree() != static_cast<size_t>(CFeatureHandler::MaxFeatures))
		BuildFuzzHandlers();
}
} // namespace

void BuildFuzzHandlers()
{
	RebuildFuzzObjects(FuzzUnitObjects());
}

void ClearFuzzInput()
{
	SimWorld::Kill(SimServices({ESimService::Projectiles, ESimService::GameHelper}));
	// by id: deleting one unit may delete others (what it carried, what it was building)
	std::vector<int> ids;
	for (const CUnit* u : unitHandler->GetActiveUnits())
		ids.push_back(u->id);
	for (const int id : ids) {
		CUnit* u = unitHandler->GetUnit(id);
		if (u == nullptr)
			continue;
		u->deathScriptFinished = true;
		u->delayedWreckLevel = -1;
		if (!unitHandler->GarbageCollectUnit(static_cast<unsigned>(id)))
			std::abort();
	}
	// units the input's frames deleted left their ids delayed
	unitHandler->GetIDPool().RecycleIDs();
	// the next input would meet another state: its findings would not replay alone
	// the pool holds the ids below the team limits' sum (all of them without teams)
	const int maxUnits = unitHandler->MaxUnits();
	const int numIDs = (maxUnits > 0) ? std::min(maxUnits, CUnitHandler::MaxUnitIDs) : CUnitHandler::MaxUnitIDs;
	if (!unitHandler->GetActiveUnits().empty() || unitHandler->GetIDPool().GetNumFree() != static_cast<size_t>(numIDs))
		std::abort();
	for (int t = 0; t < teamHandler.TeamCount(); ++t) {
		teamHandler.Team(t)->numUnits = 0;
		teamHandler.Team(t)->GetCurrentStats() = TeamStatistics();
	}
	ClearFeatures();
	SimWorld::Kill(FuzzInputServices());
}
