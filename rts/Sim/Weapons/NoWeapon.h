// The placeholder weapon of a slot that names no usable weapon type: it never
// targets, aims or fires. Synced; main thread only.
#pragma once

#include "Sim/Weapons/Weapon.h"

class CNoWeapon : public CWeapon {
	CR_DECLARE_DERIVED(CNoWeapon)
public:
	CNoWeapon(CUnit* owner = nullptr, const WeaponDef* def = nullptr) : CWeapon(owner, def) {}

	void Init() override {}
	void Update() override {}
	bool UpdateChangesNothing() const override { return true; }
	void SlowUpdate() override {}
	bool TestTarget(const float3& pos, const SWeaponTarget& target) const override
	{
		(void)pos, (void)target;
		return false;
	}
};
