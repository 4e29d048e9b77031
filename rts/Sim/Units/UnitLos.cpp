// How each ally team sees a unit, whom the unit belongs to and what it aims at:
// visibility bits and radar error, team changes, neutrality, attack targets and
// the forgetting of objects that died.
#include "Game/Setup/GlobalUnsynced.h"
#include "Lua/EventHandler.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/Projectiles/WeaponProjectiles/MissileProjectile.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/CommandAI/FactoryCAI.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/World/QuadField.h"

#include <algorithm>

namespace {
/// Units collected from dependence lists are bounded, as the unit ids are.
constexpr std::size_t MaxDependentUnits = 32000;

float BaseRadarErrorSize()
{
	return (losHandler != nullptr) ? losHandler->baseRadarErrorSize : CLosHandler::defBaseRadarErrorSize;
}

float RadarErrorSize(int allyTeam)
{
	if (losHandler == nullptr || static_cast<std::size_t>(allyTeam) >= losHandler->radarErrorSizes.size())
		return BaseRadarErrorSize();
	return losHandler->radarErrorSizes[allyTeam];
}
} // namespace

void CUnit::SetLosStatus(int allyTeam, unsigned short newStatus)
{
	const uint8_t oldStatus = losStatus[allyTeam];
	const uint8_t status = static_cast<uint8_t>(newStatus);
	const uint8_t changed = oldStatus ^ status;
	// The call-ins below see the new bits already.
	StoreLosStatus(allyTeam, oldStatus | status);
	if (oldStatus == status)
		return;

	if ((changed & LOS_INLOS) != 0) {
		if ((status & LOS_INLOS) != 0) {
			eventHandler.UnitEnteredLos(this, allyTeam);
		} else {
			StoreLosStatus(allyTeam, losStatus[allyTeam] & ~LOS_INLOS);
			eventHandler.UnitLeftLos(this, allyTeam);
		}
	}
	if ((changed & LOS_INRADAR) != 0) {
		if ((status & LOS_INRADAR) != 0) {
			eventHandler.UnitEnteredRadar(this, allyTeam);
		} else {
			StoreLosStatus(allyTeam, losStatus[allyTeam] & ~LOS_INRADAR);
			eventHandler.UnitLeftRadar(this, allyTeam);
		}
	}
	// A call-in that set the entry meanwhile keeps what it set.
	StoreLosStatus(allyTeam, losStatus[allyTeam] & status);
}

void CUnit::UpdateLosStatuses(int numAllyTeams)
{
	// Here, beside CalcLosStatus, so that its tests are made inline for every ally team.
	for (int a = 0; a < numAllyTeams; ++a) {
		const uint8_t entry = losStatus[a];
		if (entry >= LOS_ALL_MASK_BITS)
			continue;
		// Setting the bits the entry holds already stores and sends nothing.
		const unsigned short status = CalcLosStatus(a);
		if (status != entry)
			SetLosStatus(a, status);
	}
}

bool CUnit::LosStatusesChange(int numAllyTeams) const
{
	for (int a = 0; a < numAllyTeams; ++a) {
		const uint8_t entry = losStatus[a];
		if (entry < LOS_ALL_MASK_BITS && CalcLosStatus(a) != entry)
			return true;
	}
	return false;
}

unsigned short CUnit::CalcLosStatus(int allyTeam) const
{
	const uint8_t status = losStatus[allyTeam];
	const uint8_t unmasked = static_cast<uint8_t>(~(status >> 4) & 15);
	if (losHandler != nullptr && losHandler->InLos(this, allyTeam))
		return status | unmasked;
	if (losHandler != nullptr && losHandler->InRadar(this, allyTeam))
		return (status | (unmasked & LOS_INRADAR)) & ~(unmasked & LOS_INLOS);
	return status & ~(unmasked & (LOS_INLOS | LOS_INRADAR | LOS_CONTRADAR));
}

float3 CUnit::GetErrorVector(int allyTeam) const
{
	if (allyTeam < 0 || allyTeam >= teamHandler.AllyTeamCount())
		return posErrorVector * (2.0f * BaseRadarErrorSize());
	if ((posErrorMask[allyTeam / 32] & (1u << (allyTeam & 31))) == 0)
		return float3();

	// The tests in the order that reads the fewest lines of the unit in the common cases:
	// a unit in sight (every allied one) needs its entry alone.
	const uint8_t status = losStatus[allyTeam];
	if ((status & LOS_INLOS) != 0)
		return float3();
	if ((status & LOS_PREVLOS) != 0 && leavesGhost)
		return float3();
	if (teamHandler.IsAlly(allyTeam, allyteam))
		return float3();
	if ((status & LOS_INRADAR) != 0)
		return posErrorVector * RadarErrorSize(allyTeam);
	return posErrorVector * (2.0f * BaseRadarErrorSize());
}

namespace {
float3 UnsyncedTransformPos(const CUnit* unit, bool fullRead)
{
	if (fullRead || gu->spectatingFullView)
		return unit->drawPos;
	return unit->drawPos + unit->GetErrorVector(gu->myAllyTeam);
}

[[maybe_unused]] const bool transformHooksInstalled = (CUnit::InstallTransformHooks({&UnsyncedTransformPos}), true);
} // namespace

bool CUnit::ChangeUnitTeam(int newTeam, ChangeType type)
{
	if (isDead || !teamHandler.ValidTeam(newTeam))
		return false;
	if (unitDef != nullptr &&
	    unitHandler->GetUnitsByTeamAndDef(newTeam, unitDef->id).size() >= static_cast<std::size_t>(unitDef->maxThisUnit))
		return false;
	const bool captured = (type == ChangeCaptured);
	if (!eventHandler.AllowUnitTransfer(this, newTeam, captured))
		return false;

	const int oldTeam = team;
	const int oldAllyTeam = allyteam;
	eventHandler.UnitTaken(this, oldTeam, newTeam);

	// A unit that was never placed in the world is not placed by changing hands.
	const bool placed = !quads.empty();
	quadField.RemoveUnit(this);
	teamHandler.Team(oldTeam)->RemoveUnit(this, captured ? CTeam::RemoveCaptured : CTeam::RemoveGiven);
	teamHandler.Team(newTeam)->AddUnit(this, captured ? CTeam::AddCaptured : CTeam::AddGiven);
	if (!beingBuilt) {
		teamHandler.Team(oldTeam)->resStorage -= storage;
		teamHandler.Team(newTeam)->resStorage += storage;
	}

	// A custom palette colour stays with the unit.
	if (paletteIndex == oldTeam)
		paletteIndex = static_cast<uint16_t>(newTeam);
	team = newTeam;
	allyteam = teamHandler.AllyTeamOf(newTeam);
	neutral = false;
	unitHandler->ChangeUnitTeam(this, oldTeam, newTeam);

	for (int a = 0; a < teamHandler.AllyTeamCount(); ++a) {
		if (teamHandler.IsAlly(a, allyteam)) {
			SetLosStatus(a, 0xFF);
		} else {
			// Former allies learn what they see now from scratch, their masks included.
			StoreLosStatus(a, 0);
			SetLosStatus(a, CalcLosStatus(a));
		}
	}

	if (placed)
		quadField.MovedUnit(this);
	eventHandler.UnitGiven(this, oldTeam, newTeam);

	if (!teamHandler.IsAlly(oldAllyTeam, allyteam))
		ChangeTeamReset();
	return true;
}

std::vector<int> CUnit::DependentUnitIDs() const
{
	std::vector<int> ids;
	for (int d = 0; d < NumDependenceTypes; ++d) {
		for (CObject* o : GetListeners(static_cast<DependenceType>(d))) {
			const CUnit* u = dynamic_cast<const CUnit*>(o);
			if (u == nullptr || std::find(ids.begin(), ids.end(), u->id) != ids.end())
				continue;
			ids.push_back(u->id);
			if (ids.size() >= MaxDependentUnits)
				return ids;
		}
	}
	return ids;
}

void CUnit::ChangeTeamReset()
{
	// Ids, not pointers: a unit told to stop may change the lists it was found in.
	for (const int id : DependentUnitIDs()) {
		CUnit* u = unitHandler->GetUnit(id);
		if (u != nullptr && teamHandler.IsAlly(allyteam, u->allyteam))
			u->StopAttackingAllyTeam(allyteam);
	}
	for (int a = 0; a < teamHandler.AllyTeamCount(); ++a) {
		if (teamHandler.IsAlly(a, allyteam))
			StopAttackingAllyTeam(a);
	}

	commandAI->GiveCommand(Command(CMD_STOP), true);
	if (CFactoryCAI* factoryCAI = dynamic_cast<CFactoryCAI*>(commandAI); factoryCAI != nullptr) {
		// Each removal changes the queue: walk a copy of its ids.
		std::vector<int> queued;
		for (const Command& c : factoryCAI->commandQue)
			queued.push_back(c.GetID());
		for (const int cmdID : queued)
			commandAI->GiveCommand(Command(cmdID, OPT_RIGHT), true);
	}
	commandAI->GiveCommand(Command(CMD_ONOFF, 0, 0.0f), true);
	commandAI->GiveCommand(Command(CMD_REPEAT, 0, 0.0f), true);
	if (unitDef->canCloak)
		commandAI->GiveCommand(Command(CMD_CLOAK, 0, 0.0f), true);
	if (unitDef->canMove || unitDef->builder)
		commandAI->GiveCommand(Command(CMD_MOVE_STATE, 0, static_cast<float>(MOVESTATE_MANEUVER)), true);
	if (commandAI->CanChangeFireState())
		commandAI->GiveCommand(Command(CMD_FIRE_STATE, 0, static_cast<float>(FIRESTATE_FIREATWILL)), true);
	if (unitDef->highTrajectoryType > 1)
		commandAI->GiveCommand(Command(CMD_TRAJECTORY, 0, 0.0f), true);
}

void CUnit::SetNeutral(bool value)
{
	neutral = value;
	if (!neutral)
		return;
	for (const int id : DependentUnitIDs()) {
		CUnit* u = unitHandler->GetUnit(id);
		if (u == nullptr || u->curTarget.type != UnitTarget || u->curTarget.unit != this)
			continue;
		u->DropCurrentAttackTarget();
		u->commandAI->StopAttackingTargetIf([this](const CUnit* t) { return t == this; });
	}
}

void CUnit::SetLeavesGhost(bool value, bool leaveDeadGhost)
{
	// The unit drawer keeps the ghosts; it hears of the change once it exists.
	(void)leaveDeadGhost;
	leavesGhost = value;
}

bool CUnit::AttackUnit(CUnit* target, bool isUserTarget, bool wantManualFire, bool fpsMode)
{
	if (target == this)
		return false;
	if (target == nullptr) {
		DropCurrentAttackTarget();
		return false;
	}
	SWeaponTarget newTarget(target, isUserTarget);
	newTarget.isManualFire = wantManualFire || fpsMode;
	if (!(newTarget == curTarget)) {
		DropCurrentAttackTarget();
		curTarget = newTarget;
		AddDeathDependence(target, DependenceType::AttackTarget);
	}
	bool accepted = false;
	for (CWeapon* w : weapons)
		accepted |= w->Attack(curTarget);
	return accepted;
}

bool CUnit::AttackGround(const float3& groundPos, bool isUserTarget, bool wantManualFire, bool fpsMode)
{
	SWeaponTarget newTarget(groundPos, isUserTarget);
	newTarget.isManualFire = wantManualFire || fpsMode;
	if (!(newTarget == curTarget)) {
		DropCurrentAttackTarget();
		curTarget = newTarget;
	}
	bool accepted = false;
	for (CWeapon* w : weapons)
		accepted |= w->Attack(curTarget);
	return accepted;
}

void CUnit::DropCurrentAttackTarget()
{
	if (curTarget.type == UnitTarget && curTarget.unit != nullptr)
		DeleteDeathDependence(curTarget.unit, DependenceType::AttackTarget);
	for (CWeapon* w : weapons) {
		if (w->currentTarget == curTarget)
			w->DropCurrentTarget();
	}
	curTarget = SWeaponTarget();
}

void CUnit::StopUnitAttackingAllyTeam(int allyTeam)
{
	if (lastAttacker != nullptr && lastAttacker->allyteam == allyTeam) {
		DeleteDeathDependence(lastAttacker, DependenceType::Attacker);
		lastAttacker = nullptr;
	}
	if (curTarget.type == UnitTarget && curTarget.unit != nullptr && curTarget.unit->allyteam == allyTeam)
		DropCurrentAttackTarget();
	commandAI->StopAttackingAllyTeam(allyTeam);
	for (CWeapon* w : weapons)
		w->StopAttackingAllyTeam(allyTeam);
}

void CUnit::UnitDependentDied(CObject* obj)
{
	// Carried units are the transport part's; until it exists a dead passenger just leaves.
	std::erase_if(transportedUnits, [obj](const TransportedUnit& tu) { return tu.unit == obj; });
	if (curTarget.type == UnitTarget && curTarget.unit == obj)
		DropCurrentAttackTarget();
	if (soloBuilder == obj)
		soloBuilder = nullptr;
	if (transporter == obj)
		transporter = nullptr;
	if (lastAttacker == obj)
		lastAttacker = nullptr;
	for (CMissileProjectile*& missile : incomingMissiles) {
		if (missile != nullptr && static_cast<CObject*>(missile) == obj)
			missile = nullptr;
	}
}
