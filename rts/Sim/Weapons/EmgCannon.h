// The emg cannon: straight plasma bolts that live until they pass the range or
// the target, whichever is further. Created by the weapon loader; synced, main
// thread only.
#pragma once

#include "Sim/Weapons/Weapon.h"

class CEmgCannon : public CWeapon {
	CR_DECLARE_DERIVED(CEmgCannon)
public:
	CEmgCannon(CUnit* owner = nullptr, const WeaponDef* def = nullptr) : CWeapon(owner, def) {}

	void FireImpl(bool scriptCall) override;
};
