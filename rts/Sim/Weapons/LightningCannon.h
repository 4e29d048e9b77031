// The lightning cannon: each shot traces one ray from the muzzle and always
// explodes where it ends, on a unit, a feature, the ground, the water, a
// blocking shield or in the air at full range; the bolt drawn along it only
// shows. Created by the weapon loader; synced, main thread only.
#pragma once

#include "Sim/Weapons/Weapon.h"

class CLightningCannon : public CWeapon {
	CR_DECLARE_DERIVED(CLightningCannon)
public:
	CLightningCannon(CUnit* owner = nullptr, const WeaponDef* def = nullptr);

	bool TestRange(const float3& pos, const SWeaponTarget& target) const override;
	void FireImpl(bool scriptCall) override;
	float GetPredictedImpactTime(const float3& pos) const override
	{
		(void)pos;
		return 0.0f;
	}

	float3 color;
};
