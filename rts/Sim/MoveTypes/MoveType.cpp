#include "Sim/MoveTypes/MoveType.h"

#include "Map/Ground.h"
#include "Sim/Misc/QuadField.h"
#include "Sim/MoveTypes/GroundMoveType.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/MoveTypeFactory.h"
#include "Sim/MoveTypes/ScriptMoveType.h"
#include "Sim/MoveTypes/StaticMoveType.h"
#include "Sim/MoveTypes/Systems/GeneralMoveSystem.h"
#include "Sim/Path/IPathManager.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"
#include "lib/streflop/streflop_math.h"

#include <new>

CR_BIND_DERIVED_ABSTRACT(AMoveType, CObject)
CR_REG_METADATA(AMoveType, (CR_MEMBER(owner), CR_MEMBER(goalPos), CR_MEMBER(oldPos), CR_MEMBER(maxSpeed),
                            CR_MEMBER(maxWantedSpeed), CR_MEMBER(waterline), CR_MEMBER(progressState)))
CR_BIND_DERIVED(CStaticMoveType, AMoveType)
CR_REG_METADATA(CStaticMoveType, )
CR_BIND_DERIVED(CScriptMoveType, AMoveType)
CR_REG_METADATA(CScriptMoveType, (CR_MEMBER(velVector)))

AMoveType::AMoveType(CUnit* owner) : owner(owner)
{
	if (owner == nullptr)
		return;
	oldPos = owner->pos;
	goalPos = owner->pos;
	if (owner->unitDef != nullptr) {
		maxSpeed = owner->unitDef->speed / 30.0f;
		maxWantedSpeed = maxSpeed;
		waterline = owner->unitDef->waterline;
	}
}

bool CScriptMoveType::Update()
{
	oldPos = owner->pos;
	if (velVector.SqLength() == 0.0f)
		return false;
	owner->Move(velVector, true);
	return true;
}

AMoveType* MoveTypeFactory::GetMoveType(CUnit* unit, const UnitDef* unitDef)
{
	static_assert(sizeof(CStaticMoveType) <= CUnit::MoveTypeBytes, "the move type storage is too small");
	static_assert(sizeof(CGroundMoveType) <= CUnit::MoveTypeBytes, "the move type storage is too small");
	if (unitDef->pathType >= 0)
		unit->moveDef = moveDefHandler.GetMoveDefByPathType(static_cast<unsigned>(unitDef->pathType));
	if (unitDef->IsImmobileUnit())
		return new (unit->amtMemBuffer.data()) CStaticMoveType(unit);
	return new (unit->amtMemBuffer.data()) CGroundMoveType(unit);
}

AMoveType* MoveTypeFactory::GetScriptMoveType(CUnit* unit)
{
	static_assert(sizeof(CScriptMoveType) <= CUnit::ScriptMoveTypeBytes, "the script move type storage is too small");
	return new (unit->smtMemBuffer.data()) CScriptMoveType(unit);
}

void GeneralMoveSystem::Update()
{
	const std::vector<CUnit*>& units = unitHandler->GetActiveUnits();
	const size_t n = units.size();
	for (size_t i = 0; i < n && i < units.size(); ++i) {
		// Ground move types are advanced by the ground move system.
		if (dynamic_cast<CGroundMoveType*>(units[i]->moveType) == nullptr)
			units[i]->moveType->Update();
	}
}
