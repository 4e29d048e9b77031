#include "Sim/MoveTypes/AAirMoveType.h"

CR_BIND_DERIVED_ABSTRACT(AAirMoveType, AMoveType)
CR_REG_METADATA(AAirMoveType, (CR_MEMBER(aircraftState)))

AAirMoveType::AAirMoveType(CUnit* owner) : AMoveType(owner)
{
	if (owner != nullptr)
		Connect();
}
