// The D-gun: a fireball sent at the target that manages its own flight.
// Created by the weapon loader; synced, main thread only.
#pragma once

#include "Sim/Weapons/Weapon.h"

class CDGunWeapon : public CWeapon {
	CR_DECLARE_DERIVED(CDGunWeapon)
public:
	CDGunWeapon(CUnit* owner = nullptr, const WeaponDef* def = nullptr) : CWeapon(owner, def) {}

	void Init() override;
	void FireImpl(bool scriptCall) override;
};
