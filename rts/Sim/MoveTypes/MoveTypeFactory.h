// Builds a unit's move type inside the unit's own storage: the static move
// type for immobile definitions, the mobile one otherwise, and the script move
// type on request. Synced; main thread only.
#pragma once

class AMoveType;
class CUnit;
struct UnitDef;

namespace MoveTypeFactory {
/// Never null.
AMoveType* GetMoveType(CUnit* unit, const UnitDef* unitDef);
/// Never null; built in the unit's script-move-type storage.
AMoveType* GetScriptMoveType(CUnit* unit);
} // namespace MoveTypeFactory
