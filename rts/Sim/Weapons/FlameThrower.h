// The flame thrower: flames fly exactly along the aim; all aiming error goes
// into their spread. Created by the weapon loader; synced, main thread only.
#pragma once

#include "Sim/Weapons/Weapon.h"

class CFlameThrower : public CWeapon {
	CR_DECLARE_DERIVED(CFlameThrower)
public:
	CFlameThrower(CUnit* owner = nullptr, const WeaponDef* def = nullptr) : CWeapon(owner, def) {}

	void FireImpl(bool scriptCall) override;

	float3 color;
	float3 color2;
};
