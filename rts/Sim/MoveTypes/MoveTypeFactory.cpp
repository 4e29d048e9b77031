/*
 * Chooses a movement class from the definition's pathType and canFly and constructs it with
 * placement new in a buffer inside the unit, so no heap memory is involved.
 */
#include "Sim/MoveTypes/MoveTypeFactory.h"

#include "Sim/MoveTypes/GroundMoveType.h"
#include "Sim/MoveTypes/HoverAirMoveType.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/ScriptMoveType.h"
#include "Sim/MoveTypes/StaticMoveType.h"
#include "Sim/MoveTypes/StrafeAirMoveType.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"

#include <new>

// Placement new does not check the size of its buffer, so a class newly built below needs its own
// assertion here.
static_assert(sizeof(CGroundMoveType) <= CUnit::MoveTypeBytes, "the move type storage is too small");
static_assert(sizeof(CStrafeAirMoveType) <= CUnit::MoveTypeBytes, "the move type storage is too small");
static_assert(sizeof(CHoverAirMoveType) <= CUnit::MoveTypeBytes, "the move type storage is too small");
static_assert(sizeof(CStaticMoveType) <= CUnit::MoveTypeBytes, "the move type storage is too small");
static_assert(sizeof(CScriptMoveType) <= CUnit::ScriptMoveTypeBytes, "the script move type storage is too small");

AMoveType* MoveTypeFactory::GetMoveType(CUnit* unit, const UnitDef* ud)
{
	// Building here runs no destructor for an object already in the buffer.
	void* memory = unit->amtMemBuffer.data();

	if (ud->pathType != -1 && !ud->canFly) {
		// Set first, so the unit already has its move definition while the ground move type is
		// constructed.
		unit->SetMoveDef(moveDefHandler.GetMoveDefByPathType(static_cast<unsigned int>(ud->pathType)));
		return new (memory) CGroundMoveType(unit);
	}
	if (ud->pathType == -1 && ud->canFly) {
		// Builders, transports and hover-attackers must be able to stand still in the air.
		if (ud->IsBuilderUnit() || ud->IsTransportUnit() || ud->hoverAttack)
			return new (memory) CHoverAirMoveType(unit);
		return new (memory) CStrafeAirMoveType(unit);
	}
	// Neither a move definition nor flight, or both at once: the unit never moves by itself.
	return new (memory) CStaticMoveType(unit);
}

AMoveType* MoveTypeFactory::GetScriptMoveType(CUnit* unit)
{
	// Uses a buffer of its own, so the unit's regular move type stays intact under script control.
	return new (unit->smtMemBuffer.data()) CScriptMoveType(unit);
}
