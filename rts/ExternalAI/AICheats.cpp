#include "ExternalAI/AICheats.h"

#include "ExternalAI/AICallbackThread.h"
#include "ExternalAI/AIUnitVisibility.h"

namespace {
const CUnit* CheatedUnit(int unitId)
{
	AssertAICallbackThread();
	return AIUnitVisibility::ExistingUnit(unitId);
}
} // namespace

int CAICheats::GetUnitTeam(int unitId) const
{
	const CUnit* unit = CheatedUnit(unitId);
	return (unit != nullptr) ? unit->team : 0;
}

int CAICheats::GetUnitAllyTeam(int unitId) const
{
	const CUnit* unit = CheatedUnit(unitId);
	return (unit != nullptr) ? unit->allyteam : 0;
}

float CAICheats::GetUnitHealth(int unitId) const
{
	const CUnit* unit = CheatedUnit(unitId);
	return (unit != nullptr) ? unit->health : 0.0f;
}

float CAICheats::GetUnitMaxHealth(int unitId) const
{
	const CUnit* unit = CheatedUnit(unitId);
	return (unit != nullptr) ? unit->maxHealth : 0.0f;
}

float CAICheats::GetUnitPower(int unitId) const
{
	const CUnit* unit = CheatedUnit(unitId);
	return (unit != nullptr) ? unit->power : 0.0f;
}

float CAICheats::GetUnitExperience(int unitId) const
{
	const CUnit* unit = CheatedUnit(unitId);
	return (unit != nullptr) ? unit->experience : 0.0f;
}

const UnitDef* CAICheats::GetUnitDef(int unitId) const
{
	const CUnit* unit = CheatedUnit(unitId);
	return (unit != nullptr) ? unit->unitDef : nullptr;
}

float3 CAICheats::GetUnitPos(int unitId) const
{
	const CUnit* unit = CheatedUnit(unitId);
	return (unit != nullptr) ? float3(unit->midPos) : float3();
}

float3 CAICheats::GetUnitVelocity(int unitId) const
{
	const CUnit* unit = CheatedUnit(unitId);
	return (unit != nullptr) ? float3(unit->speed.x, unit->speed.y, unit->speed.z) : float3();
}

int CAICheats::GetEnemyUnits(int* unitIds, int maxUnits) const
{
	AssertAICallbackThread();
	return AIUnitVisibility::ListActiveUnits(unitIds, maxUnits, teamHandler.AllyTeamOf(team),
	                                         AIUnitVisibility::IsEnemy);
}

int CAICheats::GetNeutralUnits(int* unitIds, int maxUnits) const
{
	AssertAICallbackThread();
	return AIUnitVisibility::ListActiveUnits(unitIds, maxUnits, teamHandler.AllyTeamOf(team),
	                                         AIUnitVisibility::IsNeutral);
}
