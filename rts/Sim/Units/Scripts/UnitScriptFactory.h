// Chooses and builds a unit's script inside the unit's script storage: a
// definition that names a script gets a recording script, any other the
// shared null script. Synced; main thread only.
#pragma once

class CUnit;
class CUnitScript;
struct UnitDef;

class CUnitScriptFactory {
public:
	/// Never null; the null script is shared and must not be destroyed.
	static CUnitScript* CreateScript(CUnit* unit, const UnitDef* unitDef);
};
