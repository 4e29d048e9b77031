// Decides from a unit definition which move type a unit gets and builds it in
// the unit's own storage; also builds the script move type on request. Static
// operations only. Synced; main thread only.
#pragma once

class AMoveType;
class CUnit;
struct UnitDef;

class MoveTypeFactory {
public:
	/// Called once while the simulation loads, after the definitions; prepares nothing.
	static void InitStatic() {}
	/// Never null: a ground, fixed-wing, hovering or static move type built in the
	/// unit's move-type storage. Sets the unit's move definition for ground units.
	static AMoveType* GetMoveType(CUnit* unit, const UnitDef* ud);
	/// Never null; built in the unit's script-move-type storage.
	static AMoveType* GetScriptMoveType(CUnit* unit);
};
