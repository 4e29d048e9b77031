// The unit world of a benchmark, built once per program by the world's root: a
// flat in-memory map, one team per ally team (each allied only with itself),
// the quad field and the definitions of `defs` (a Lua table with weapon, move and
// unit definitions; only the first move definition is read), every unit
// definition using one small model.
#pragma once

#include "Records/Setup/GameSetup.h"
#include "LuaHosting/LuaMemPool.h"
#include "LuaHosting/LuaParser.h"
#include "Map/MemoryReadMap.h"
#include "Sim/Models/3DModel.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/MoveDefTestUtil.h"
#include "Sim/Rules/CommonDefHandler.h"
#include "Sim/Rules/DamageArrayHandler.h"
#include "World/SimWorld.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CategoryHandler.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Weapons/WeaponDefHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/GroundBlockingObjectMap.h"
#include "Sim/World/QuadField.h"

/// `extra` adds services beyond the definitions (e.g. the feature definitions).
inline void SetUpBenchUnitWorld(int mapSquares, int numTeams, int maxUnitsPerTeam, const char* defs,
                                SimServiceSet extra = {})
{
	readMap = new CMemoryReadMap(mapSquares, mapSquares, 20.0f);
	mapDims.Derive();
	float3::maxxpos = float3::maxzpos = mapSquares * 8.0f - 1.0f;

	static CGameSetup setup;
	setup.maxUnitsPerTeam = maxUnitsPerTeam;
	setup.useLuaGaia = false;
	setup.teamStartingData.assign(numTeams, TeamBase());
	setup.allyStartingData.assign(numTeams, AllyTeam());
	for (int a = 0; a < numTeams; ++a) {
		setup.teamStartingData[a].teamAllyteam = a;
		setup.allyStartingData[a].allies.assign(numTeams, false);
		setup.allyStartingData[a].allies[a] = true;
	}
	gameSetup = &setup;

	LuaMemPool::InitStatic(true);
	static LuaParser parser(defs, "", 0);
	parser.Execute();
	SSimWorldSpec world;
	world.services = SimServices({ESimService::Globals, ESimService::Teams, ESimService::Map, ESimService::MoveDefs,
	                              ESimService::QuadField, ESimService::DamageArrays, ESimService::CommonDefs,
	                              ESimService::WeaponDefs, ESimService::UnitDefs}) |
	                 extra;
	world.setup = &setup;
	world.defs = &parser;
	world.replacements[ESimService::MoveDefs] = [] { LoadMoveClasses(parser.GetRoot().SubTable("MoveDefs"), 1); };
	SimWorld::Build(world);

	static S3DModel model;
	model.radius = 12.0f;
	model.height = 20.0f;
	model.relMidPos = float3(0.0f, 8.0f, 0.0f);
	for (const UnitDef& ud : unitDefHandler->GetUnitDefsVec())
		ud.model = &model;
}

/// The units of the world built again: the unit handler empty, its command menus fresh.
inline void RestartBenchUnits()
{
	SimWorld::Rebuild(SimServices({ESimService::CommandAIs, ESimService::UnitScripts, ESimService::Units}));
}
