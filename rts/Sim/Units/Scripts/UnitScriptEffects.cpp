// Effects and piece state of CUnitScript: effect emission at pieces and at
// unit-space or world positions, muzzle flares, piece explosions and
// shattering, piece visibility and transport attachment. The visual effects
// are announced on the event bus for the effects side, which draws from guRNG;
// thrown pieces, shots and detonations are synced and draw from gsRNG.
// Simulation thread only.

#include "LuaHosting/EventHandler.h"
#include "Map/Ground.h"
#include "Sim/Models/3DModel.h"
#include "Sim/Models/LocalModel.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Projectiles/EffectEvents.h"
#include "Sim/Projectiles/ExplosionGenerator.h"
#include "Sim/Projectiles/PieceProjectile.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/World/GameHelper.h"
#include "System/GlobalRNG.h"
#include "streflop/streflop_math.h"

namespace {
// Effect codes: the wakes, and the bits after the visual codes.
constexpr int SfxWakeLast = 5;
constexpr int SfxCeg = 1024;
constexpr int SfxFireWeapon = 2048;
constexpr int SfxDetonateWeapon = 4096;
constexpr int SfxGlobal = 16384;

// Piece explosion flags.
constexpr int ExplodeShatter = 1;
constexpr int ExplodeNone = 32;
constexpr int ExplodeNoHeatCloud = 128;
constexpr int ExplodeRecursive = 16384;
/// The flags a thrown piece keeps: the piece is synced, so none of them may hang on the
/// particle budget, which is unsynced (a setting, the effects in flight, their generator).
constexpr int PieceFlagsKept = CPieceProjectile::Explode | CPieceProjectile::NoCEGTrail | ExplodeRecursive |
                               CPieceProjectile::Smoke | CPieceProjectile::Fire;

CUnit* UnitWithId(int id)
{
	if (static_cast<unsigned>(id) >= static_cast<unsigned>(unitHandler->MaxUnits()))
		return nullptr;
	return unitHandler->GetUnit(id);
}

bool IsWake(int sfxType)
{
	return sfxType >= 2 && sfxType <= SfxWakeLast;
}

/// A shot of weapon w from absPos at the ground point absPos + absDir; the weapon's own
/// target and muzzle come back afterwards.
void FireWeaponFrom(CWeapon* weapon, const float3& absPos, const float3& absDir)
{
	const SWeaponTarget target = weapon->currentTarget;
	weapon->SetAttackTarget(SWeaponTarget(absPos + absDir, false));
	const float3 muzzle = weapon->weaponMuzzlePos;
	weapon->weaponMuzzlePos = absPos;
	weapon->Fire(true);
	weapon->weaponMuzzlePos = muzzle;
	if (!weapon->Attack(target))
		weapon->DropCurrentTarget();
}

void DetonateWeaponAt(CUnit* unit, const CWeapon* weapon, const float3& absPos)
{
	const WeaponDef* wd = weapon->weaponDef;
	const DynDamageArray& damages = *weapon->damages;
	const CExplosionParams params = {
	    .pos = absPos,
	    .dir = float3(),
	    .damages = damages,
	    .weaponDef = wd,
	    .owner = unit,
	    .hitObject = ExplosionHitObject(),
	    .craterAreaOfEffect = damages.craterAreaOfEffect,
	    .damageAreaOfEffect = damages.damageAreaOfEffect,
	    .edgeEffectiveness = damages.edgeEffectiveness,
	    .explosionSpeed = damages.explosionSpeed,
	    .effectScale = 1.0f,
	    .groundDeformation = 0.0f,
	    .impactOnly = wd->impactOnly,
	    .spareOwner = wd->noSelfDamage,
	    .makeCrater = true,
	    .projectileID = -1,
	};
	helper->Explosion(params);
}
} // namespace

float3 CUnitScript::PieceWorldPos(int piece) const
{
	const float3& t = pieces[static_cast<std::size_t>(piece)]->GetModelSpaceTransform().t;
	return unit->pos + unit->frontdir * t.z - unit->rightdir * t.x + unit->updir * t.y;
}

bool CUnitScript::EmitSfx(int sfxType, int piece)
{
	if (!PieceExists(piece)) {
		ShowUnitScriptError("[US::EmitSFX] invalid script piece index");
		return false;
	}
	float3 relPos;
	float3 relDir(0.0f, 1.0f, 0.0f);
	if (!pieces[static_cast<std::size_t>(piece)]->GetEmitDirPos(relPos, relDir)) {
		ShowUnitScriptError("[US::EmitSFX] invalid model piece index");
		return false;
	}
	relDir.SafeNormalize();
	return EmitRelSFX(sfxType, relPos, relDir);
}

bool CUnitScript::EmitRelSFX(int sfxType, const float3& relPos, const float3& relDir)
{
	if (unit == nullptr)
		return false;
	const float3 absPos = unit->pos + unit->rightdir * relPos.x + unit->updir * relPos.y + unit->frontdir * relPos.z;
	const float3 absDir = unit->rightdir * relDir.x + unit->updir * relDir.y + unit->frontdir * relDir.z;
	return EmitAbsSFX(sfxType, absPos, absDir, relDir);
}

bool CUnitScript::EmitAbsSFX(int sfxType, const float3& absPos, const float3& absDir, const float3& relDir)
{
	// The answer reaches synced code (COB, Lua): it may depend on synced state only, so
	// a visual effect over the particle budget is skipped silently.
	if (unit == nullptr)
		return false;
	// The effects side draws the look of every code, and builds the visual ones.
	SUnitScriptEffect effect;
	effect.kind = SUnitScriptEffect::Sfx;
	effect.unit = unit;
	effect.sfxType = sfxType;
	effect.pos = absPos;
	effect.dir = absDir;
	effect.relDir = relDir;
	eventHandler.UnitScriptEffect(effect);
	if (sfxType < SfxCeg)
		return !IsWake(sfxType) || (unit->physicalState & CSolidObject::PHYS_IN_WATER) != 0;
	if ((sfxType & SfxGlobal) != 0) {
		explGenHandler.GenExplosion(static_cast<std::uint32_t>(sfxType - SfxGlobal), absPos, absDir,
		                            static_cast<float>(unit->cegDamage), 1.0f, 0.0f, unit, ExplosionHitObject(), false);
	} else if ((sfxType & SfxCeg) != 0) {
		const auto id = unit->unitDef->modelExpGenIDs.ids[static_cast<std::size_t>(sfxType & 31)];
		explGenHandler.GenExplosion(static_cast<std::uint32_t>(id), absPos, absDir,
		                            static_cast<float>(unit->cegDamage), 1.0f, 0.0f, unit, ExplosionHitObject(), false);
	} else if ((sfxType & SfxFireWeapon) != 0) {
		const auto w = static_cast<std::size_t>(sfxType - SfxFireWeapon);
		if (w >= unit->weapons.size()) {
			ShowUnitScriptError("[US::EmitSFX::FIRE_WEAPON] invalid weapon index");
			return true;
		}
		FireWeaponFrom(unit->weapons[w], absPos, absDir);
	} else if ((sfxType & SfxDetonateWeapon) != 0) {
		const auto w = static_cast<std::size_t>(sfxType - SfxDetonateWeapon);
		if (w >= unit->weapons.size()) {
			ShowUnitScriptError("[US::EmitSFX::DETONATE_WEAPON] invalid weapon index");
			return true;
		}
		DetonateWeaponAt(unit, unit->weapons[w], absPos);
	}
	return true;
}

void CUnitScript::ShowFlare(int piece)
{
	if (!PieceExists(piece)) {
		ShowUnitScriptError("[US::ShowFlare] invalid script piece index");
		return;
	}
	if (unit == nullptr)
		return;
	SUnitScriptEffect effect;
	effect.kind = SUnitScriptEffect::Flare;
	effect.unit = unit;
	effect.pos = PieceWorldPos(piece);
	eventHandler.UnitScriptEffect(effect);
}

void CUnitScript::Explode(int piece, int flags)
{
	if (!PieceExists(piece)) {
		ShowUnitScriptError("[US::Explode] invalid script piece index");
		return;
	}
	if (unit == nullptr)
		return;
	const float3 p = PieceWorldPos(piece);
	if ((flags & ExplodeNoHeatCloud) == 0) {
		SUnitScriptEffect effect;
		effect.kind = SUnitScriptEffect::HeatCloud;
		effect.unit = unit;
		effect.pos = p;
		eventHandler.UnitScriptEffect(effect);
	}
	LocalModelPiece* lmp = pieces[static_cast<std::size_t>(piece)];
	if ((flags & ExplodeNone) != 0 || lmp->original == nullptr)
		return;
	float3 v(unit->speed.x, unit->speed.y, unit->speed.z);
	if ((flags & ExplodeShatter) != 0) {
		Shatter(piece, p, v);
		return;
	}

	const float r1 = gsRNG.NextFloat();
	const float r2 = gsRNG.NextFloat();
	const float r3 = gsRNG.NextFloat();
	const float sqSpeed = v.SqLength();
	if (sqSpeed > 9.0f) {
		const float length = math::sqrt(sqSpeed);
		v *= (3.0f + math::sqrt(length - 3.0f)) / length;
	}
	const bool aloft = unit->pos.y - CGround::GetApproximateHeight(unit->pos.x, unit->pos.z, true) > 15.0f;
	const float up = aloft ? (0.5f - gsRNG.NextFloat()) * 6.0f : 1.2f + 5.0f * r2;
	const float3 speed(v.x + (0.5f - r1) * 6.0f, v.y + up, v.z + (0.5f - r3) * 6.0f);

	// A full pool refuses the trail's segments, which keeps the budget.
	NewProjectile<CPieceProjectile>(unit, lmp, p, speed, flags & PieceFlagsKept, 0.5f);
}

void CUnitScript::Shatter(int piece, const float3& pos, const float3& speed)
{
	// Debris is seen only: the effects side decides how much of it the budget allows.
	SUnitScriptEffect effect;
	effect.kind = SUnitScriptEffect::Shatter;
	effect.unit = unit;
	effect.piece = pieces[static_cast<std::size_t>(piece)];
	effect.pos = pos;
	effect.speed = speed;
	eventHandler.UnitScriptEffect(effect);
}

void CUnitScript::SetVisibility(int piece, bool visible)
{
	if (!PieceExists(piece)) {
		ShowUnitScriptError("[US::SetVisibility] invalid script piece index");
		return;
	}
	pieces[static_cast<std::size_t>(piece)]->SetScriptVisible(visible);
}

void CUnitScript::AttachUnit(int piece, int unitId)
{
	if (piece >= 0 && !PieceExists(piece)) {
		ShowUnitScriptError("[US::AttachUnit] invalid script piece index");
		return;
	}
	CUnit* passenger = UnitWithId(unitId);
	if (passenger == nullptr || unit == nullptr || !unit->unitDef->IsTransportUnit())
		return;
	unit->AttachUnit(passenger, piece, false);
}

void CUnitScript::DropUnit(int unitId)
{
	CUnit* passenger = UnitWithId(unitId);
	if (passenger == nullptr || unit == nullptr || !unit->unitDef->IsTransportUnit())
		return;
	unit->DetachUnit(passenger);
}
