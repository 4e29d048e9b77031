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
                            CR_MEMBER(waterline), CR_MEMBER(progressState)))
CR_BIND_DERIVED(CStaticMoveType, AMoveType)
CR_REG_METADATA(CStaticMoveType, )
CR_BIND_DERIVED(CGroundMoveType, AMoveType)
CR_REG_METADATA(CGroundMoveType, (CR_MEMBER(pathID), CR_MEMBER(goalRadius)))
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
		waterline = owner->unitDef->waterline;
	}
}

CGroundMoveType::CGroundMoveType(CUnit* owner) : AMoveType(owner) {}

CGroundMoveType::~CGroundMoveType()
{
	if (pathID != 0 && pathManager != nullptr)
		pathManager->DeletePath(pathID, true);
}

void CGroundMoveType::SetGoal(const float3& pos, float distance)
{
	goalPos = pos;
	goalRadius = distance;
	if (pathManager == nullptr || owner == nullptr)
		return;
	if (pathID != 0)
		pathManager->DeletePath(pathID, true);
	pathID = pathManager->RequestPath(owner, owner->moveDef, owner->pos, pos, distance, true, false);
	progressState = (pathID != 0) ? Active : Failed;
}

void CGroundMoveType::StopMoving(bool callScript, bool hardStop, bool cancelRaw)
{
	AMoveType::StopMoving(callScript, hardStop, cancelRaw);
	if (pathID != 0 && pathManager != nullptr)
		pathManager->DeletePath(pathID, true);
	pathID = 0;
}

bool CGroundMoveType::Update()
{
	oldPos = owner->pos;
	if (progressState != Active || pathID == 0 || pathManager == nullptr)
		return false;

	const float3 wp = pathManager->NextWayPoint(owner, pathID, 0, owner->pos, goalRadius, true);
	if (wp.x == -1.0f && wp.z == -1.0f) {
		StopMoving();
		progressState = Failed;
		return false;
	}
	float3 delta(wp.x - owner->pos.x, 0.0f, wp.z - owner->pos.z);
	const float dist = delta.Length2D();
	if (dist <= std::max(goalRadius, 0.001f) && wp.y != -1.0f &&
	    float3(goalPos.x - wp.x, 0.0f, goalPos.z - wp.z).SqLength2D() < 1.0f) {
		StopMoving();
		return false;
	}
	const float step = std::min(maxSpeed, dist);
	if (step <= 0.0f)
		return false;
	delta *= (step / dist);
	owner->Move(delta, true);
	owner->pos.y = CGround::GetHeightReal(owner->pos.x, owner->pos.z);
	owner->UpdateMidAndAimPos();
	owner->SetVelocityAndSpeed(delta);
	quadField.MovedUnit(owner);
	return true;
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
	for (size_t i = 0; i < n && i < units.size(); ++i)
		units[i]->moveType->Update();
}
