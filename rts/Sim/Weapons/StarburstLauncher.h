// The starburst launcher: fires vertically (or along the weapon piece of a
// fixed launcher); the missile climbs before it turns to the target, so the
// line of fire is a short cone above the launcher and the range grows with the
// height difference. Created by the weapon loader; synced, main thread only.
#pragma once

#include "Sim/Weapons/Weapon.h"

class CStarburstLauncher : public CWeapon {
	CR_DECLARE_DERIVED(CStarburstLauncher)
public:
	CStarburstLauncher(CUnit* owner = nullptr, const WeaponDef* def = nullptr);

	const float3& GetAimFromPos(bool preFire) const override
	{
		(void)preFire;
		return weaponMuzzlePos;
	}
	bool HaveFreeLineOfFire(const float3& srcPos, const float3& tgtPos, const SWeaponTarget& target) const override;
	float GetRange2D(float boost, float heightDiff) const override;
	void FireImpl(bool scriptCall) override;

	float tracking = 0.0f;
	/// Frames of climb.
	float uptime = 0.0f;
};
