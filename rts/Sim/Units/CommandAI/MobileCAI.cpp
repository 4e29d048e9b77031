#include "Sim/Units/CommandAI/MobileCAI.h"

#include "Sim/MoveTypes/MoveType.h"
#include "Sim/Units/CommandAI/AirCAI.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/World/GlobalSynced.h"

CR_BIND_DERIVED(CMobileCAI, CCommandAI)
CR_REG_METADATA(CMobileCAI, (CR_MEMBER(commandPos1), CR_MEMBER(commandPos2), CR_MEMBER(repairBelowHealth),
                             CR_MEMBER(cancelDistance), CR_MEMBER(tempOrder), CR_MEMBER(slowGuard)))
CR_BIND_DERIVED(CAirCAI, CMobileCAI)
CR_REG_METADATA(CAirCAI, )

bool CMobileCAI::IsValidTarget(const CUnit* enemy, const CWeapon* weapon) const
{
	if (enemy == nullptr || enemy == owner || enemy->neutral)
		return false;
	if ((static_cast<uint32_t>(enemy->category) & owner->unitDef->noChaseCategory) != 0)
		return false;
	const SWeaponTarget target(const_cast<CUnit*>(enemy), false);
	if (weapon != nullptr)
		return weapon->TestTarget(float3(), target);
	for (const CWeapon* w : owner->weapons) {
		if (w->TestTarget(float3(), target))
			return true;
	}
	return false;
}

bool CMobileCAI::IsMovementOrder(int cmdID)
{
	switch (cmdID) {
	case CMD_MOVE:
	case CMD_PATROL:
	case CMD_FIGHT:
	case CMD_GUARD:
	case CMD_LOAD_ONTO:
	case CMD_LOAD_UNITS:
	case CMD_UNLOAD_UNITS:
	case CMD_UNLOAD_UNIT:
		return true;
	default:
		return false;
	}
}

void CMobileCAI::SlowUpdate()
{
	if (gs->paused || commandQue.empty())
		return;
	if (commandQue.front().GetTimeOut() < gs->frameNum) {
		StopMove();
		FinishCommand();
		return;
	}
	if (IsMovementOrder(commandQue.front().GetID()))
		return;
	CCommandAI::SlowUpdate();
}

void CMobileCAI::FinishCommand()
{
	tempOrder = false;
	slowGuard = false;
	CCommandAI::FinishCommand();
}

void CMobileCAI::ExecuteStop(Command& c)
{
	StopMove();
	CCommandAI::ExecuteStop(c);
}

void CMobileCAI::StopMove()
{
	if (owner->moveType != nullptr)
		owner->moveType->StopMoving();
}
