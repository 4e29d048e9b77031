// Unit values that scripts set through CUnitScript::SetUnitVal: orders go
// through the command AI, the rest is written to the unit directly.

#include "Sim/MoveTypes/AAirMoveType.h"
#include "Sim/MoveTypes/MoveType.h"
#include "Records/Command.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/Scripts/CobConversions.h"
#include "Sim/Units/Scripts/CobDefines.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitTypes/Factory.h"
#include "Sim/Weapons/PlasmaRepulser.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/GroundBlockingObjectMap.h"
#include "System/Sync/SyncChecker.h"
#include "System/TarnelMath.h"

#include <cstdint>

using namespace CobConv;

namespace {
// Turns a script's request into a command with one float parameter. A unit without a command AI
// drops it silently.
void GiveOrder(CUnit* unit, int cmdId, int param)
{
	if (unit->commandAI == nullptr)
		return;
	Command c(cmdId, 0);
	c.PushParam(static_cast<float>(param));
	unit->commandAI->GiveCommand(c, true);
}

// The yard changes only when CheckYard agrees; a refused request is dropped without a report, so a
// script has to read YARD_OPEN back to learn the outcome. A unit without a block map has no yard
// to switch.
void SetYard(CUnit* unit, bool open)
{
	if (unit->GetBlockMap() == nullptr)
		return;
	if (open) {
		if (groundBlockingObjectMap.CheckYard(unit, 8))
			groundBlockingObjectMap.OpenBlockingYard(unit);
	} else if (groundBlockingObjectMap.CheckYard(unit, 4)) {
		groundBlockingObjectMap.CloseBlockingYard(unit);
	}
}

void BuggerOff(CUnit* unit)
{
	if (const CFactory* f = dynamic_cast<const CFactory*>(unit)) {
		float3 dir = unit->frontdir;
		if (f->boRelHeading != 0) {
			const int h = (f->boRelHeading + unit->heading) % 32768;
			// Each table step covers 16 heading units and h of 0 reads the middle entry: 1600
			// reads 100 entries above it, -1600 reads 100 below.
			const float2& v = TarnelMath::headingToVectorTable[h / 16 + TarnelMath::HeadingTableSize / 2];
			dir = float3(v.x, 0.0f, v.y);
		}
		CGameHelper::BuggerOff(unit->pos + dir * f->boOffset, f->boRadius, f->boSherical, f->boForced, unit->team,
		                       nullptr);
		return;
	}
	// Other units clear a circle ahead of them: with a radius of 40 it is centred 40 in front and
	// reaches 60, from 20 behind the unit's position to 100 ahead.
	CGameHelper::BuggerOff(unit->pos + unit->frontdir * unit->radius, unit->radius * 1.5f, true, false, unit->team,
	                       nullptr);
}

// The mid and aim positions are synced vectors: every component written passes the sync checker.
float3 RelPos(const CUnit* u, const float3& rel)
{
	return u->pos + u->rightdir * rel.x + u->updir * rel.y + u->frontdir * rel.z;
}

// Order matters: the heading feeds the direction vectors, and those place the mid and aim
// positions through RelPos.
void SetHeading(CUnit* unit, int v)
{
	// Narrowing to 16 bits keeps the angle, as a full turn is 65536: 40000 becomes -25536.
	unit->SetHeadingUntraced(static_cast<short>(static_cast<std::int16_t>(v % 65536)));
	CSyncChecker::Sync(static_cast<unsigned>(static_cast<int>(unit->heading)));
	const bool useGroundNormal = !unit->upright && (unit->physicalState & CSolidObject::PHYS_ON_GROUND) != 0;
	unit->UpdateDirVectors(useGroundNormal, false, unit->unitDef->upDirSmoothing);
	const float3 rel = unit->relMidPos;
	const float3 relAim = unit->relAimPos;
	unit->midPos = RelPos(unit, rel);
	gs->NoteSearchedWrite();
	unit->aimPos = RelPos(unit, relAim);
}

// The limits are stored as an average and half their difference, so changing one means recomputing
// both. Average 1.4 and difference 0.5 stand for 1.9 and 0.9; a new maximum of 2.1 gives 1.5 and
// 0.6, and the minimum stays 0.9.
void SetFlankLimit(CUnit* unit, bool max, float value)
{
	const float avg = unit->flankingBonusAvgDamage;
	const float dif = unit->flankingBonusDifDamage;
	const float m = max ? value : avg + dif;
	const float n = max ? avg - dif : value;
	unit->flankingBonusAvgDamage = (m + n) * 0.5f;
	unit->flankingBonusDifDamage = (m - n) * 0.5f;
}
} // namespace

// param arrives in the value's own encoding: a flag, a plain integer or a fixed-point number that
// FromLinear decodes. Out-of-range orders and values that do not suit the unit, such as shield
// power without a shield, are skipped silently; only a missing unit or an unknown value is
// reported here.
void CUnitScript::SetUnitVal(int val, int param)
{
	if (unit == nullptr) {
		ShowUnitScriptError("[US::SetUnitVal] invoked for null-scripted unit");
		return;
	}
	const bool on = (param != 0);
	switch (val) {
		case ACTIVATION:
			// A unit that can be switched gets an order through its command AI; others change at
			// once.
			if (unit->unitDef->onOffable)
				GiveOrder(unit, CMD_ONOFF, on ? 1 : 0);
			else if (on)
				unit->Activate();
			else
				unit->Deactivate();
			return;
		case STANDINGMOVEORDERS:
			if (param >= 0 && param <= 2)
				GiveOrder(unit, CMD_MOVE_STATE, param);
			return;
		case STANDINGFIREORDERS:
			if (param >= 0 && param <= 3)
				GiveOrder(unit, CMD_FIRE_STATE, param);
			return;
		case INBUILDSTANCE: unit->inBuildStance = on; return;
		case BUSY: busy = on; return;
		case YARD_OPEN: SetYard(unit, on); return;
		case BUGGER_OFF:
			if (on)
				BuggerOff(unit);
			return;
		case ARMORED:
			unit->armoredState = on;
			unit->curArmorMultiple = on ? unit->armoredMultiple : 1.0f;
			return;
		// Hundredths of experience: 150 sets 1.5, and GetUnitVal multiplies by 100 on the way
		// back.
		case VETERAN_LEVEL: unit->experience = static_cast<float>(param) * 0.01f; return;
		case MAX_SPEED:
			if (unit->moveType == nullptr)
				return;
			// The sign picks the target: zero or more sets the maximum speed, a negative value
			// sets the wanted maximum from its magnitude.
			if (param >= 0)
				unit->moveType->SetMaxSpeed(FromLinear(param));
			else
				unit->moveType->SetWantedMaxSpeed(-FromLinear(param));
			return;
		case CLOAKED:
		case WANT_CLOAK: unit->wantCloak = on; return;
		case UPRIGHT: unit->SetUpright(on); return;
		case HEADING: SetHeading(unit, param); return;
		case LOS_RADIUS:
			unit->realLosRadius = param;
			// ChangeLos takes both radii, so the unchanged one is passed along.
			unit->ChangeLos(param, unit->realAirLosRadius);
			return;
		case AIR_LOS_RADIUS:
			unit->realAirLosRadius = param;
			unit->ChangeLos(unit->realLosRadius, param);
			return;
		case RADAR_RADIUS: unit->radarRadius = param; return;
		case JAMMER_RADIUS: unit->jammerRadius = param; return;
		case SONAR_RADIUS: unit->sonarRadius = param; return;
		case SONAR_JAM_RADIUS: unit->sonarJamRadius = param; return;
		case SEISMIC_RADIUS: unit->seismicRadius = param; return;
		case SHIELD_POWER:
			if (auto* shield = dynamic_cast<CPlasmaRepulser*>(unit->shieldWeapon); shield != nullptr)
				shield->curPower = std::max(0.0f, FromLinear(param));
			return;
		case STEALTH: unit->stealth = on; return;
		case CRASHING:
			if (auto* amt = dynamic_cast<AAirMoveType*>(unit->moveType))
				amt->SetState(on ? AAirMoveType::AircraftState::Crashing : AAirMoveType::AircraftState::Flying);
			return;
		case CHANGE_TARGET:
			// Weapon indices start at 0 here, while GetUnitVal numbers weapons from 1.
			if (param >= 0 && static_cast<std::size_t>(param) < unit->weapons.size() && unit->weapons[param] != nullptr)
				unit->weapons[static_cast<std::size_t>(param)]->avoidTarget = true;
			return;
		case CEG_DAMAGE: unit->cegDamage = param; return;
		case SONAR_STEALTH: unit->sonarStealth = on; return;
		case FLANK_B_MODE: unit->flankingBonusMode = param; return;
		case FLANK_B_MOBILITY_ADD: unit->SetFlankingBonusMobilityAdd(FromLinear(param)); return;
		case FLANK_B_MAX_DAMAGE: SetFlankLimit(unit, true, FromLinear(param)); return;
		case FLANK_B_MIN_DAMAGE: SetFlankLimit(unit, false, FromLinear(param)); return;
		// These numbers are accepted quietly and change nothing, instead of reaching the error
		// below.
		case 4:
		case 7:
		case 8:
		case 9:
		case 10:
		case 11:
		case 12:
		case 13:
		case 14:
		case 15:
		case 16:
		case 17:
		case 78:
		case 93: return;
		default: break;
	}
	ShowUnitScriptError("[US::SetUnitVal] unknown set-constant " + std::to_string(val));
}
