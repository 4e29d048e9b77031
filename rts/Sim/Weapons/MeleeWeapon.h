// The melee weapon: hurts the unit it attacks directly, pushing it along the
// aim by the attacker's mass; ground and projectile targets are ignored.
// Created by the weapon loader; synced, main thread only.
#pragma once

#include "Sim/Weapons/Weapon.h"

class CMeleeWeapon : public CWeapon {
	CR_DECLARE_DERIVED(CMeleeWeapon)
public:
	CMeleeWeapon(CUnit* owner = nullptr, const WeaponDef* def = nullptr) : CWeapon(owner, def) {}

	bool HaveFreeLineOfFire(const float3& srcPos, const float3& tgtPos, const SWeaponTarget& target) const override
	{
		(void)srcPos, (void)tgtPos, (void)target;
		return true;
	}
	void FireImpl(bool scriptCall) override;
};
