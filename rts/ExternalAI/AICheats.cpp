/*
 * Answers a cheating AI's questions straight from the unit objects and sends its active cheats as
 * network messages. Every unit getter goes through one lookup that checks the calling thread and
 * yields null for an unknown id, which the getter turns into a zero value. The active cheats all
 * meet in one sender, which checks permission, team, numbers and connection before anything
 * leaves. Nothing here changes a unit or a team directly.
 */
#include "ExternalAI/AICheats.h"

#include "ExternalAI/AICallbackThread.h"
#include "ExternalAI/AIHost.h"
#include "ExternalAI/AIUnitVisibility.h"
#include "ExternalAI/SkirmishAIHandler.h"
#include "Records/Setup/GameSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/NetProtocol.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/UnitDefHandler.h"

#include <cmath>

namespace {
// The shared first step of the unit getters. The pointer may be null, so each caller tests it
// before reading a field.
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

// Reports the unit's middle point (midPos), not another reference point of the model.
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

// The ally team is looked up from the team at each call, and the predicate passed along decides
// which active units are listed.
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

// A host with two players in the setup gets true, and so does a lone player whose process does not
// host.
bool CAICheats::OnlyPassiveCheats() const
{
	return !(aiHost->HostsGameServer() && CGameSetup::GetPlayerStartingData().size() == 1);
}

bool CAICheats::SendCheat(unsigned char kind, float amount, int unitDefId, const float3& pos) const
{
	AssertAICallbackThread();
	if (OnlyPassiveCheats() || !teamHandler.ValidTeam(team))
		return false;
	// every client applies it: a NaN or infinity must not leave this machine
	if (!std::isfinite(amount) || !std::isfinite(pos.x) || !std::isfinite(pos.y) || !std::isfinite(pos.z))
		return false;
	// Without a connection there is nothing to send on, so the caller learns false.
	if (clientNet == nullptr)
		return false;
	skirmishAIHandler.SendOrder(CBaseNetProtocol::Get().SendAICheat(static_cast<uint8_t>(gu->myPlayerNum),
	                                                                static_cast<uint8_t>(aiId), static_cast<uint8_t>(team),
	                                                                kind, amount, unitDefId, pos.x, pos.y, pos.z));
	// True means the message was handed over, not that the cheat has taken effect yet.
	return true;
}

// The comparison also turns NaN into 0, so a NaN factor is sent as 0, while positive infinity
// passes it and is refused by SendCheat.
bool CAICheats::SetMyIncomeMultiplier(float factor) const
{
	return SendCheat(AICHEAT_INCOME_MULTIPLIER, (factor > 0.0f) ? factor : 0.0f, 0, float3());
}

bool CAICheats::GiveMeMetal(float amount) const
{
	return SendCheat(AICHEAT_GIVE_METAL, amount, 0, float3());
}

bool CAICheats::GiveMeEnergy(float amount) const
{
	return SendCheat(AICHEAT_GIVE_ENERGY, amount, 0, float3());
}

bool CAICheats::CreateUnit(int unitDefId, const float3& pos) const
{
	// Ids start at 1. Testing the lower bound first keeps a negative id from becoming a huge
	// unsigned number.
	if (unitDefId < 1 || static_cast<unsigned>(unitDefId) > unitDefHandler->NumUnitDefs())
		return false;
	return SendCheat(AICHEAT_CREATE_UNIT, 0.0f, unitDefId, pos);
}
