// The single place where units are created: it checks the requested id and the
// team, has the unit handler construct the right unit class, runs the two
// creation phases and levels the ground under new buildings. It also chooses
// each unit's command AI, levels and restores the ground under buildings, and
// runs the give-units cheat command. Stateless; synced; main thread only.
#pragma once

#include "Sim/Units/UnitLoadParams.h"

#include <string>
#include <vector>

class CCommandAI;

class CUnitLoader {
public:
	static CUnitLoader* GetInstance();

	/// The new unit, or null when the definition is missing, the id is unavailable, the
	/// id pool is empty, or the team is invalid and the game has no Gaia team.
	CUnit* LoadUnit(const UnitLoadParams& params);
	/// As above with the definition looked up by name; throws content_error for an
	/// unknown name.
	CUnit* LoadUnit(const std::string& name, UnitLoadParams params);

	/// Builds the unit's command AI inside the unit's command-AI storage.
	CCommandAI* NewCommandAI(CUnit* unit, const UnitDef* ud);

	/// Levels the terrain under an immobile unit to its build height.
	void FlattenGround(const CUnit* unit);
	/// Puts back the loaded terrain under an immobile unit, keeping its build height.
	void RestoreGround(const CUnit* unit);

	/// Spawns `amount` of the named unit and/or feature type (or every unit type for
	/// "all") on a grid around pos for the team.
	void GiveUnits(const std::string& objectName, float3 pos, int amount, int team, int featureAllyTeam);
	/// The give-units cheat command: "[amount] <objectName | 'all'> [team] [@x,y,z]"; bad
	/// arguments only log warnings.
	void ParseAndExecuteGiveUnitsCommand(const std::vector<std::string>& args, int team);
};
