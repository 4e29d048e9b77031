// Unit values of CUnitScript: what scripts read of their unit, other units and
// the world through GetUnitVal (with the arithmetic and command ids), and what
// they change through SetUnitVal. All values cross as 32-bit integers in the
// encodings of CobConversions.h; the arithmetic is single precision through
// the deterministic math library.

#include "LuaHosting/EventHandler.h"
#include "Map/Ground.h"
#include "Sim/Models/LocalModel.h"
#include "Sim/MoveTypes/AAirMoveType.h"
#include "Sim/MoveTypes/GroundMoveType.h"
#include "Records/Command.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/Scripts/CobConversions.h"
#include "Sim/Units/Scripts/CobDefines.h"
#include "Sim/Units/Scripts/CobFile.h"
#include "Sim/Units/Scripts/CobInstance.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/UnitSounds.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitTypes/Factory.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Weapons/PlasmaRepulser.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/GroundBlockingObjectMap.h"
#include "System/Log/ILog.h"
#include "System/Sync/SyncChecker.h"
#include "System/TarnelMath.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <cstdint>

using namespace CobConv;

namespace {
constexpr int UnitScriptDamage = -17;

/// A unit id refers to a unit when it indexes an occupied slot.
CUnit* UnitById(int id)
{
	// The unsigned comparison rejects negative ids too: -1 becomes 4294967295, above any unit
	// limit.
	if (static_cast<unsigned>(id) >= static_cast<unsigned>(unitHandler->MaxUnits()))
		return nullptr;
	return unitHandler->GetUnit(id);
}

/// p1 of 0 or less names the script's own unit.
CUnit* UnitOrOwn(CUnit* own, int p1)
{
	// Unit 0 cannot be named this way; the values that call UnitById directly take 0 as that
	// unit's id.
	return (p1 <= 0) ? own : UnitById(p1);
}

/// A NaN result is reported and answered with 0; others saturate.
int Sanitize(float v, const char* func, int p1, int p2, bool twoArgs)
{
	// NaN has to be caught before the conversion to an integer; a square root of -1 ends up here.
	if (math::isnan(v)) {
		if (twoArgs)
			LOG_L(L_WARNING, "[%s] Incorrect inputs to %s(%d, %d), the output is sanitized to %d", "GetUnitVal", func, p1,
			      p2, 0);
		else
			LOG_L(L_WARNING, "[%s] Incorrect inputs to %s(%d), the output is sanitized to %d", "GetUnitVal", func, p1, 0);
		return 0;
	}
	return FloatToInt(v);
}

/// The weapon of a 1-based number, or null.
CWeapon* WeaponByNumber(const CUnit* unit, int number)
{
	if (number <= 0 || static_cast<std::size_t>(number) > unit->weapons.size())
		return nullptr;
	return unit->weapons[static_cast<std::size_t>(number - 1)];
}

// Answers the id of the targeted unit, or a negative code: -1 for no target, -2 for ground, -3 for
// an intercept target, -4 for a missing weapon or an unknown type.
int TargetId(const CUnit* unit, int p1)
{
	const CWeapon* w = WeaponByNumber(unit, p1);
	if (w == nullptr)
		return -4;
	const SWeaponTarget& t = w->currentTarget;
	switch (t.type) {
		case NoTarget: return -1;
		case UnitTarget: return (t.unit != nullptr) ? t.unit->id : -1;
		case GroundTarget: return -2;
		case InterceptTarget: return -3;
		default: return -4;
	}
}

} // namespace

// Answers 0 when the event was raised and 1 when there is nothing to play. Sound numbers index the
// COB file's name list, so a script of another kind always gets 1.
int CUnitScript::PlaySound(int sound, int volume, int audience, int nonPositional)
{
	const CCobInstance* cob = dynamic_cast<const CCobInstance*>(this);
	const CCobFile* file = (cob != nullptr) ? cob->GetFile() : nullptr;
	if (file == nullptr || sound < 0 || static_cast<std::size_t>(sound) >= file->soundNames.size())
		return 1;
	// Who hears it is the sound side's business; it never changes the result.
	SUnitSoundEvent s;
	s.kind = EUnitSound::ScriptSample;
	s.unit = unit;
	// The event points into the file's list, so the name lives only as long as that list does.
	s.soundName = &file->soundNames[static_cast<std::size_t>(sound)];
	s.positional = (nonPositional == 0);
	s.pos = unit->pos;
	s.velocity = unit->speed;
	s.volume = FromLinear(volume);
	s.audience = audience;
	eventHandler.UnitSoundRaised(s);
	return 0;
}

// p1 of 0 or less kills the script's own unit. Answers 1 once the kill was requested and 0 for an
// id with no unit.
int CUnitScript::KillUnitVal(int p1, int p2, int p3)
{
	CUnit* victim = (p1 > 0) ? UnitById(p1) : unit;
	if (victim == nullptr)
		return 0;
	// A nanoframe dies with fixed flags; p2 and p3 count only for a finished unit.
	if (victim->beingBuilt)
		victim->KillUnit(nullptr, false, true, UnitScriptDamage);
	else
		victim->KillUnit(nullptr, p2 != 0, p3 != 0, UnitScriptDamage);
	return 1;
}

// Both commands take the weapon number in p1, but the rest differs: for a unit target p2 is the id
// and p3 the user flag; for a ground target p2 packs x and z, p3 is the fixed-point height and p4
// the user flag. Answers 1 only if the weapon accepts the attack.
int CUnitScript::WeaponTargetVal(int val, int p1, int p2, int p3, int p4)
{
	CWeapon* w = WeaponByNumber(unit, p1);
	if (w == nullptr)
		return 0;
	SWeaponTarget target;
	if (val == SET_WEAPON_UNIT_TARGET) {
		// 0 and ids without a unit both become NoTarget, which is still handed to Attack.
		target.unit = (p2 != 0) ? UnitById(p2) : nullptr;
		target.type = (target.unit != nullptr) ? UnitTarget : NoTarget;
		target.isUserTarget = (p3 != 0);
	} else {
		target.type = GroundTarget;
		target.groundPos = float3(static_cast<float>(UnpackX(p2)), FromLinear(p3), static_cast<float>(UnpackZ(p2)));
		target.isUserTarget = (p4 != 0);
	}
	target.isManualFire = false;
	return w->Attack(target) ? 1 : 0;
}

// The sign of p1 chooses between reading and writing: 2 answers the value of weapon 2, while -2
// stores p2 in weapon 2 and answers the value it had before. Answers -1 when there is no such
// weapon.
int CUnitScript::WeaponVal(int val, int p1, int p2)
{
	if (p1 == 0)
		return -1;
	// Negated in 64 bits: -INT_MIN does not fit.
	const std::int64_t number = (p1 > 0) ? p1 : -static_cast<std::int64_t>(p1);
	if (number > static_cast<std::int64_t>(unit->weapons.size()))
		return -1;
	CWeapon* w = unit->weapons[static_cast<std::size_t>(number - 1)];
	if (w == nullptr)
		return -1;
	int old = 0;
	switch (val) {
		case WEAPON_RELOADSTATE: old = w->reloadStatus; break;
		case WEAPON_RELOADTIME: old = w->reloadTime; break;
		case WEAPON_ACCURACY: old = ToLinear(w->accuracyError); break;
		case WEAPON_SPRAY: old = ToLinear(w->sprayAngle); break;
		case WEAPON_RANGE: old = ToLinear(w->range); break;
		// GetUnitVal sends six constants here, so the default is the projectile speed.
		default: old = ToLinear(w->projectileSpeed); break;
	}
	if (p1 > 0)
		return old;
	switch (val) {
		// Reload values are raw integers; the others are fixed-point, and range and projectile
		// speed go through the weapon's own update methods rather than a plain store.
		case WEAPON_RELOADSTATE: w->reloadStatus = p2; break;
		case WEAPON_RELOADTIME: w->reloadTime = p2; break;
		case WEAPON_ACCURACY: w->accuracyError = FromLinear(p2); break;
		case WEAPON_SPRAY: w->sprayAngle = FromLinear(p2); break;
		case WEAPON_RANGE: w->UpdateRange(FromLinear(p2)); break;
		default: w->UpdateProjectileSpeed(FromLinear(p2)); break;
	}
	return old;
}

// p1 selects the operation: 1 to 3 read x, y or z, 4 to 6 store p2 in one of them (5 writes y),
// and 7 sets the whole direction from p2, p3 and p4. Any other p1 answers -1.
int CUnitScript::FlankDirVal(int p1, int p2, int p3, int p4)
{
	float3& dir = unit->flankingBonusDir;
	if (p1 >= 1 && p1 <= 3)
		return ToLinear(dir[p1 - 1]);
	if (p1 >= 4 && p1 <= 6) {
		dir[p1 - 4] = FromLinear(p2);
		return 0;
	}
	if (p1 == 7) {
		// Only this form normalises the vector; single components are stored as given.
		dir = float3(FromLinear(p2), FromLinear(p3), FromLinear(p4)).SafeNormalize();
		return 0;
	}
	return -1;
}

// A wrong piece index is reported and answers 0. Positions are taken to world space, while heading
// and pitch come from the piece's forward axis in model space, so the unit's own orientation is
// not in them.
int CUnitScript::PieceVal(int val, int p1)
{
	if (!PieceExists(p1)) {
		const char* names[] = {"PIECE_XZ", "PIECE_Y", "PIECE_HEADING", "PIECE_PITCH"};
		const int n = (val == PIECE_XZ) ? 0 : (val == PIECE_Y) ? 1 : (val == PIECE_HEADING) ? 2 : 3;
		ShowUnitScriptError(std::string("[US::GetUnitVal::") + names[n] + "] invalid script piece index");
		return 0;
	}
	const Transform& tra = pieces[static_cast<std::size_t>(p1)]->GetModelSpaceTransform();
	if (val == PIECE_XZ || val == PIECE_Y) {
		const float3 t = tra.t;
		// The model's x axis runs against rightdir, hence the subtraction: a piece at x 5 lies 5
		// units opposite to rightdir.
		const float3 world = unit->pos + unit->frontdir * t.z + unit->updir * t.y - unit->rightdir * t.x;
		return (val == PIECE_XZ) ? PackXZ(world.x, world.z) : ToLinear(world.y);
	}
	// A w of 0 turns the vector without adding the piece's translation.
	const float4 d = tra * float4(0.0f, 0.0f, 1.0f, 0.0f);
	if (val == PIECE_HEADING)
		return GetHeadingFromVector(d.x, d.z);
	// Rounding can push d.y slightly past 1, where asin gives NaN.
	const float pitch = math::asin(std::clamp(d.y, -1.0f, 1.0f)) * AngleScale;
	return static_cast<std::int16_t>(FloatToInt(pitch));
}

// Dispatches on val, and several constants act instead of only reading: KILL_UNIT, PLAY_SOUND, the
// weapon target commands, DO_SEISMIC_PING, and the writing forms of the weapon and flank direction
// values. The meaning of p1 to p4 depends on the constant, and unused ones are ignored.
int CUnitScript::GetUnitVal(int val, int p1, int p2, int p3, int p4)
{
	if (unit == nullptr) {
		ShowUnitScriptError("[US::GetUnitVal] invoked for null-scripted unit");
		return 0;
	}
	switch (val) {
		case ACTIVATION: return ToBool(unit->activated);
		case STANDINGMOVEORDERS: return unit->moveState;
		case STANDINGFIREORDERS: return unit->fireState;
		case HEALTH: {
			const CUnit* u = UnitOrOwn(unit, p1);
			return (u != nullptr) ? ToPercent(u->health / u->maxHealth) : 0;
		}
		case INBUILDSTANCE: return ToBool(unit->inBuildStance);
		case BUSY: return ToBool(busy);
		case PIECE_XZ:
		case PIECE_Y:
		case PIECE_HEADING:
		case PIECE_PITCH: return PieceVal(val, p1);
		case UNIT_XZ: {
			const CUnit* u = UnitOrOwn(unit, p1);
			return (u != nullptr) ? PackXZ(u->pos.x, u->pos.z) : 0;
		}
		case UNIT_Y: {
			const CUnit* u = UnitOrOwn(unit, p1);
			return (u != nullptr) ? ToLinear(u->pos.y) : 0;
		}
		case UNIT_HEIGHT: {
			const CUnit* u = UnitOrOwn(unit, p1);
			return (u != nullptr) ? ToLinear(u->radius) : 0;
		}
		case XZ_ATAN: {
			const float a = math::atan2(static_cast<float>(UnpackX(p1)), static_cast<float>(UnpackZ(p1)));
			// The bearing is relative to the unit's heading and is not wrapped to 16 bits. With x
			// 0, z 10 and heading 0 the arctangent is 0 and the answer 32768, half a turn.
			return FloatToInt(a * AngleScale + 32768.0f - static_cast<float>(unit->heading));
		}
		case XZ_HYPOT:
			return ToLinear(math::hypot(static_cast<float>(UnpackX(p1)), static_cast<float>(UnpackZ(p1))));
		// Unlike the XZ forms, ATAN and HYPOT take two plain integers: HYPOT of 3 and 4 is 5.
		case ATAN: return FloatToInt(math::atan2(static_cast<float>(p1), static_cast<float>(p2)) * AngleScale);
		case HYPOT: return FloatToInt(math::hypot(static_cast<float>(p1), static_cast<float>(p2)));
		case GROUND_HEIGHT:
			return ToLinear(CGround::GetHeightAboveWater(static_cast<float>(UnpackX(p1)), static_cast<float>(UnpackZ(p1))));
		case GROUND_WATER_HEIGHT:
			return ToLinear(CGround::GetHeightReal(static_cast<float>(UnpackX(p1)), static_cast<float>(UnpackZ(p1))));
		case BUILD_PERCENT_LEFT: return ToPercent(1.0f - unit->buildProgress);
		case YARD_OPEN: return ToBool(unit->yardOpen);
		// These answer a fixed 0 without the unknown-constant report.
		case BUGGER_OFF:
		case ON_ROAD:
		case CURRENT_FUEL: return 0;
		case ARMORED: return ToBool(unit->armoredState);
		case IN_WATER: return ToBool((unit->physicalState & CSolidObject::PHYS_IN_WATER) != 0);
		case CURRENT_SPEED: return ToLinear(unit->speed.w);
		case VETERAN_LEVEL: return FloatToInt(unit->experience * 100.0f);
		case MAX_ID: return unitHandler->MaxUnits() - 1;
		case MY_ID: return unit->id;
		case UNIT_TEAM: {
			// There is no own-unit fallback here: 0 means the unit with id 0, and an empty slot
			// answers 0.
			const CUnit* u = UnitById(p1);
			return (u != nullptr) ? u->team : 0;
		}
		case UNIT_BUILD_PERCENT_LEFT: {
			const CUnit* u = UnitById(p1);
			return (u != nullptr) ? ToPercent(1.0f - u->buildProgress) : 0;
		}
		case UNIT_ALLIED: {
			const CUnit* u = UnitById(p1);
			// A missing unit gives the same 0 as one that is not allied.
			return (u != nullptr) ? ToBool(teamHandler.IsAlly(unit->allyteam, u->allyteam)) : 0;
		}
		case MAX_SPEED: return (unit->moveType != nullptr) ? ToLinear(unit->moveType->GetMaxSpeed()) : 0;
		case CLOAKED: return ToBool(unit->isCloaked);
		case WANT_CLOAK: return ToBool(unit->wantCloak);
		case UPRIGHT: return ToBool(unit->upright);
		// Both operands and the result are fixed-point; a negative base with a fractional exponent
		// gives NaN, which Sanitize turns into 0.
		case POW: return Sanitize(math::pow(FromLinear(p1), FromLinear(p2)) * LinearScale, "POW", p1, p2, true);
		case PRINT:
			LOG_L(L_NOTICE, "[UnitScript::PRINT][unit=%s script=%s] p1=%d p2=%d p3=%d p4=%d", unit->unitDef->name.c_str(),
			      unit->unitDef->scriptName.c_str(), p1, p2, p3, p4);
			return 0;
		case HEADING: {
			const CUnit* u = UnitOrOwn(unit, p1);
			return (u != nullptr) ? static_cast<int>(u->heading) : -1;
		}
		case TARGET_ID: return TargetId(unit, p1);
		case LAST_ATTACKER_ID: return (unit->lastAttacker != nullptr) ? unit->lastAttacker->id : -1;
		case LOS_RADIUS: return unit->realLosRadius;
		case AIR_LOS_RADIUS: return unit->realAirLosRadius;
		case RADAR_RADIUS: return unit->radarRadius;
		case JAMMER_RADIUS: return unit->jammerRadius;
		case SONAR_RADIUS: return unit->sonarRadius;
		case SONAR_JAM_RADIUS: return unit->sonarJamRadius;
		case SEISMIC_RADIUS: return unit->seismicRadius;
		case DO_SEISMIC_PING:
			// 0 uses the unit's own signature; any other number is the strength as it stands,
			// without fixed-point scaling.
			unit->DoSeismicPing((p1 == 0) ? unit->seismicSignature : static_cast<float>(p1));
			return 0;
		case TRANSPORT_ID: return (unit->transporter != nullptr) ? unit->transporter->id : -1;
		case SHIELD_POWER: {
			const auto* s = dynamic_cast<const CPlasmaRepulser*>(unit->shieldWeapon);
			return (s != nullptr) ? ToLinear(s->curPower) : -1;
		}
		case STEALTH: return ToBool(unit->stealth);
		case CRASHING: return ToBool((unit->physicalState & CSolidObject::PHYS_CRASHING) != 0);
		case COB_ID: {
			const CUnit* u = UnitOrOwn(unit, p1);
			return (u != nullptr) ? u->unitDef->cobID : -1;
		}
		case PLAY_SOUND: return PlaySound(p1, p2, p3, p4);
		case KILL_UNIT: return KillUnitVal(p1, p2, p3);
		case SET_WEAPON_UNIT_TARGET:
		case SET_WEAPON_GROUND_TARGET: return WeaponTargetVal(val, p1, p2, p3, p4);
		case SONAR_STEALTH: return ToBool(unit->sonarStealth);
		case REVERSING: {
			const auto* gmt = dynamic_cast<const CGroundMoveType*>(unit->moveType);
			return ToBool(gmt != nullptr && gmt->IsReversing());
		}
		case FLANK_B_MODE: return unit->flankingBonusMode;
		case FLANK_B_DIR: return FlankDirVal(p1, p2, p3, p4);
		case FLANK_B_MOBILITY_ADD: return ToLinear(unit->GetFlankingBonusMobilityAdd());
		case FLANK_B_MAX_DAMAGE: return ToLinear(unit->flankingBonusAvgDamage + unit->flankingBonusDifDamage);
		case FLANK_B_MIN_DAMAGE: return ToLinear(unit->flankingBonusAvgDamage - unit->flankingBonusDifDamage);
		case WEAPON_RELOADSTATE:
		case WEAPON_RELOADTIME:
		case WEAPON_ACCURACY:
		case WEAPON_SPRAY:
		case WEAPON_RANGE:
		case WEAPON_PROJECTILE_SPEED: return WeaponVal(val, p1, p2);
		case MIN: return std::min(p1, p2);
		case MAX: return std::max(p1, p2);
		// Negating as unsigned avoids the overflow of -INT_MIN, which comes back as INT_MIN.
		case ABS: return static_cast<int>((p1 < 0) ? 0u - static_cast<unsigned>(p1) : static_cast<unsigned>(p1));
		case GAME_FRAME: return gs->frameNum;
		// The trigonometric answers are scaled by 1024, so a sine of exactly 0.5 answers 512.
		case KSIN: return FloatToInt(math::sin(FromAngle(p1)) * 1024.0f);
		case KCOS: return FloatToInt(math::cos(FromAngle(p1)) * 1024.0f);
		case KTAN: return Sanitize(math::tan(FromAngle(p1)) * 1024.0f, "KTAN", p1, 0, false);
		case SQRT: return Sanitize(math::sqrt(static_cast<float>(p1)), "SQRT", p1, 0, false);
		default: break;
	}
	ShowUnitScriptError("[US::GetUnitVal] unknown get-constant " + std::to_string(val) + " (params = " +
	                    std::to_string(p1) + " " + std::to_string(p2) + " " + std::to_string(p3) + " " +
	                    std::to_string(p4) + ")");
	return 0;
}
