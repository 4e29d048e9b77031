/*
 * Corrects only a unit's height, from SlowUpdate: each call moves it vertically by the difference
 * between its target height and its present one.
 */
#include "Sim/MoveTypes/StaticMoveType.h"

#include "Map/Ground.h"
#include "Sim/Units/Unit.h"

CR_BIND_DERIVED(CStaticMoveType, AMoveType)
CR_REG_METADATA(CStaticMoveType, (CR_CONTAINER(owner)))

CStaticMoveType::CStaticMoveType(CUnit* owner) : AMoveType(owner)
{
	useWantedSpeed = {false, false};
	if (owner != nullptr)
		Connect();
}

void CStaticMoveType::SlowUpdate()
{
	// A carried unit keeps the height its transport gives it.
	if (owner->transporter != nullptr)
		return;

	if (owner->FloatOnWater() && (owner->physicalState & CSolidObject::PHYS_IN_WATER) != 0) {
		// With waterline 5 and pos.y at -3 the step is -2, which ends at -5.
		owner->Move(float3(0.0f, -waterline - owner->pos.y, 0.0f), true);
		return;
	}
	owner->Move(float3(0.0f, CGround::GetHeightReal(owner->pos.x, owner->pos.z) - owner->pos.y, 0.0f), true);
}
