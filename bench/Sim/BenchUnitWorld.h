// The unit world of a benchmark, built once per program: a flat in-memory map,
// one team per ally team (each allied only with itself), the quad field and the
// definitions of `defs` (a Lua table with weapon, move and unit definitions; only
// the first move definition is read), every unit definition using one small model.
#pragma once

#include "Game/Setup/GameSetup.h"
#include "Lua/LuaMemPool.h"
#include "Lua/LuaParser.h"
#include "Lua/LuaTable.h"
#include "Map/MemoryReadMap.h"
#include "Rendering/Models/3DModel.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Rules/CommonDefHandler.h"
#include "Sim/Rules/DamageArrayHandler.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CategoryHandler.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Weapons/WeaponDefHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/GroundBlockingObjectMap.h"
#include "Sim/World/QuadField.h"

inline void SetUpBenchUnitWorld(int mapSquares, int numTeams, int maxUnitsPerTeam, const char* defs)
{
	readMap = new CMemoryReadMap(mapSquares, mapSquares, 20.0f);
	mapDims.Derive();
	float3::maxxpos = float3::maxzpos = mapSquares * 8.0f - 1.0f;
	gs->ResetState();
	groundBlockingObjectMap.Init(mapDims.mapx * mapDims.mapy);

	static CGameSetup setup;
	setup.maxUnitsPerTeam = maxUnitsPerTeam;
	setup.teamStartingData.assign(numTeams, TeamBase());
	setup.allyStartingData.assign(numTeams, AllyTeam());
	for (int a = 0; a < numTeams; ++a) {
		setup.teamStartingData[a].teamAllyteam = a;
		setup.allyStartingData[a].allies.assign(numTeams, false);
		setup.allyStartingData[a].allies[a] = true;
	}
	gameSetup = &setup;
	gs->useLuaGaia = false;
	teamHandler.LoadFromSetup(&setup);
	quadField.Init(int2(mapDims.mapx, mapDims.mapy), 128, numTeams);

	LuaMemPool::InitStatic(true);
	LuaParser parser(defs, "", 0);
	parser.Execute();
	damageArrayHandler.Init(&parser);
	CommonDefHandler::InitStatic();
	CCategoryHandler::CreateInstance();
	weaponDefHandler->Init(&parser);
	const LuaTable moveDefs = parser.GetRoot().SubTable("MoveDefs");
	MoveDef& md = moveDefHandler.moveDefs[moveDefHandler.mdCounter];
	md = MoveDef(moveDefs.SubTable(1));
	md.pathType = moveDefHandler.mdCounter++;
	moveDefHandler.nameMap[MoveDefHandler::HashName(md.name)] = md.pathType;
	unitDefHandler->Init(&parser);

	static S3DModel model;
	model.radius = 12.0f;
	model.height = 20.0f;
	model.relMidPos = float3(0.0f, 8.0f, 0.0f);
	for (const UnitDef& ud : unitDefHandler->GetUnitDefsVec())
		ud.model = &model;
}
