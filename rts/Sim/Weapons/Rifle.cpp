/*
 * Resolves a shot within the firing call: the error bends the aim, a single ray finds the victim,
 * and the damage lands before the call returns.
 */
#include "Sim/Weapons/Rifle.h"

#include "Sim/Features/Feature.h"
#include "Sim/Units/Unit.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/TraceRay.h"

CR_BIND_DERIVED(CRifle, CWeapon)
CR_REG_METADATA(CRifle, )

void CRifle::FireImpl(bool scriptCall)
{
	(void)scriptCall;
	const float3 dir = (currentTargetPos - weaponMuzzlePos).SafeNormalize();
	const float3 errDir = (ShotError() + dir).SafeNormalize();

	CUnit* hitUnit = nullptr;
	CFeature* hitFeature = nullptr;
	TraceRay::TraceRay(weaponMuzzlePos, errDir, range, static_cast<int>(collisionFlags), owner, hitUnit, hitFeature);
	const float impulse = CGameHelper::CalcImpulseScale(*damages, 1.0f);
	// With neither pointer set the shot is spent without effect, and no damage is dealt at the
	// ray's end.
	if (hitUnit != nullptr)
		hitUnit->DoDamage(*damages, errDir * impulse, owner, weaponDef->id, -1);
	else if (hitFeature != nullptr)
		hitFeature->DoDamage(*damages, errDir * impulse, owner, weaponDef->id, -1);
}
