/*
 * Settles each shot within one call. FireImpl bends the aim by salvo error and random spray,
 * traces a ray along the result, checks the shields on it, creates the visible bolt and then sets
 * off the explosion at the traced end.
 */
#include "Sim/Weapons/LightningCannon.h"

#include "Sim/Projectiles/WeaponProjectiles/ProjectileParams.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectileFactory.h"
#include "Sim/Rules/DamageArray.h"
#include "Sim/Weapons/BeamLaser.h"
#include "Sim/Weapons/BeamTrace.h"
#include "Sim/Weapons/WeaponDef.h"
#include "System/GlobalRNG.h"

CR_BIND_DERIVED(CLightningCannon, CWeapon)
CR_REG_METADATA(CLightningCannon, (CR_MEMBER(color)))

CLightningCannon::CLightningCannon(CUnit* owner, const WeaponDef* def) : CWeapon(owner, def)
{
	if (def != nullptr)
		color = def->visuals.color;
}

bool CLightningCannon::TestRange(const float3& pos, const SWeaponTarget& target) const
{
	(void)target;
	return BeamTestRange(*this, pos);
}

void CLightningCannon::FireImpl(bool scriptCall)
{
	(void)scriptCall;
	float3 dir = (currentTargetPos - weaponMuzzlePos).SafeNormalize();
	// This draw advances the shared generator, so adding, dropping or reordering draws changes the
	// numbers later callers get.
	const float3 r = gsRNG.NextVector(1.0f);
	const float e1 = ExperienceErrorScale();
	const float3 spray = r * (sprayAngle * e1);
	const float e2 = ExperienceErrorScale();
	dir = (salvoError * e2 + spray) + dir;
	dir.SafeNormalize();

	// The reach is taken along the final direction, after the spray has bent it.
	const float maxLength = GetShapedWeaponRange(dir, range);
	BeamTrace::Hit hit;
	float len = BeamTrace::TraceSegment(*this, weaponMuzzlePos, dir, maxLength, hit);
	// the shields are listed over the whole reach, not the traced length
	BeamTrace::StopAtShield(*this, weaponMuzzlePos, dir, maxLength, len, 1.0f, hit);
	BeamTrace::RecordHitPiece(hit);

	ProjectileParams params = GetProjectileParams();
	params.pos = weaponMuzzlePos;
	// The drawn bolt runs 10 units past the traced end; the explosion stays at len.
	params.end = weaponMuzzlePos + dir * (len + 10.0f);
	params.ttl = weaponDef->beamLaserTTL;
	// The bolt has to be created before the explosion, because Explode takes its id.
	const int projectileID = static_cast<int>(WeaponProjectileFactory::LoadProjectile(params));

	const DamageArray dmg = damages->GetDynamicDamages(weaponMuzzlePos, currentTargetPos);
	BeamTrace::Explode(*this, dmg, weaponMuzzlePos + dir * len, dir, hit, 0.5f, false, projectileID);
}
