// The torpedo launcher: launches torpedoes without aiming error at targets in
// the water (a submerged launcher of sub-missiles also at targets on land).
// Created by the weapon loader; synced, main thread only.
#pragma once

#include "Sim/Weapons/Weapon.h"

class CTorpedoLauncher : public CWeapon {
	CR_DECLARE_DERIVED(CTorpedoLauncher)
public:
	CTorpedoLauncher(CUnit* owner = nullptr, const WeaponDef* def = nullptr);

	bool TestTarget(const float3& pos, const SWeaponTarget& target) const override;
	void FireImpl(bool scriptCall) override;

	float tracking = 0.0f;
};
