// The hit-scan rifle: a traced ray hurts the first unit or feature it meets at
// once; no projectile, no explosion. Created by the weapon loader; synced, main
// thread only.
#pragma once

#include "Sim/Weapons/Weapon.h"

class CRifle : public CWeapon {
	CR_DECLARE_DERIVED(CRifle)
public:
	CRifle(CUnit* owner = nullptr, const WeaponDef* def = nullptr) : CWeapon(owner, def) {}

	float GetPredictedImpactTime(const float3& pos) const override
	{
		(void)pos;
		return 0.0f;
	}
	void FireImpl(bool scriptCall) override;
};
