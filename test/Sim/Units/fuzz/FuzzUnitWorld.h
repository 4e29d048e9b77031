// The small simulated world the unit fuzz programs share: a flat square map, a
// few teams split over ally teams and the definitions they pass, built once per
// program. Units, features and the other per-input objects are left to each
// program, since what they reset between inputs differs.
#pragma once

#include "Sim/SimWorld.h"

struct SFuzzUnitWorld {
	int mapSquares = 64;
	int teams = 2;
	int allyTeams = 2; // team t joins ally team t % allyTeams
	int maxUnitsPerTeam = 100;
	const char* defs = nullptr; // a Lua chunk returning WeaponDefs, MoveDefs, FeatureDefs and UnitDefs
};

/// Builds the definitions and everything below the per-input objects; aborts when the definitions fail,
/// since every input would then test nothing.
void BuildFuzzUnitWorld(const SFuzzUnitWorld& spec);

/// The objects an input may create and that are built afresh for each input.
inline SimServiceSet FuzzUnitObjects()
{
	return SimServices({ESimService::CommandAIs, ESimService::UnitScripts, ESimService::Units, ESimService::Features,
	                    ESimService::Projectiles, ESimService::GameHelper});
}
