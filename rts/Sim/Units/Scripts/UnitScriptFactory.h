// Chooses and builds a unit's script inside the unit's script storage: a
// definition that names a script gets the script the world's unit-script
// service chose (until COB scripts are bound, one that only reports the build
// stance at creation), any other the shared null script. Synced; main thread only.
#pragma once

class CUnit;
class CUnitScript;
struct UnitDef;

class CUnitScriptFactory {
public:
	/// Builds a script for the unit in its script storage.
	using ScriptMaker = CUnitScript* (*)(CUnit* unit);

	/// At game load: scripts come from `maker` (a test's double), or the game's own when null.
	static void InitStatic(ScriptMaker maker = nullptr);
	/// At teardown: back to the game's own scripts.
	static void KillStatic();
	/// Never null; the null script is shared and must not be destroyed.
	static CUnitScript* CreateScript(CUnit* unit, const UnitDef* unitDef);
};
