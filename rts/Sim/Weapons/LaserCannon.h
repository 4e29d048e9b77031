// The laser cannon: a straight bolt whose range is a whole number of frames
// of flight. Created by the weapon loader; synced, main thread only.
#pragma once

#include "Sim/Weapons/Weapon.h"

class CLaserCannon : public CWeapon {
	CR_DECLARE_DERIVED(CLaserCannon)
public:
	CLaserCannon(CUnit* owner = nullptr, const WeaponDef* def = nullptr);

	/// Rounds the range down to whole frames of flight, at least one.
	void UpdateRange(float val) override;
	/// Speeds below 0.001 count as 0.001; the range is rounded again.
	void UpdateProjectileSpeed(float val) override;
	void FireImpl(bool scriptCall) override;

	float3 color;
};
