// The weapon of aircraft that drop bombs or torpedoes. It has no line of fire:
// its range test predicts where a bomb let go now would land, from the
// aircraft's velocity and the fall time, and accepts a target within half the
// ground the aircraft covers during a salvo of that point (a torpedo also
// reaches targets ahead). Bombs keep the aircraft's velocity plus a small
// steering correction; torpedoes fall and then track. Never picks targets by
// itself. Created by the weapon loader; synced, main thread only.
#pragma once

#include "Sim/Weapons/Weapon.h"

class CBombDropper : public CWeapon {
	CR_DECLARE_DERIVED(CBombDropper)
public:
	CBombDropper(CUnit* owner = nullptr, const WeaponDef* def = nullptr, bool useTorps = false);

	bool TestTarget(const float3& pos, const SWeaponTarget& target) const override;
	bool TestRange(const float3& pos, const SWeaponTarget& target) const override;
	bool HaveFreeLineOfFire(const float3& srcPos, const float3& tgtPos, const SWeaponTarget& target) const override
	{
		(void)srcPos, (void)tgtPos, (void)target;
		return true;
	}
	bool CanFire(bool ignoreAngleGood, bool ignoreTargetType, bool ignoreRequestedDir) const override;
	void FireImpl(bool scriptCall) override;
	/// Frames a bomb let go now falls to pos's height; 0 for a point at or above the muzzle.
	float GetPredictedImpactTime(const float3& pos) const override;

	bool dropTorpedoes = false;
	/// How far ahead of the aircraft a torpedo still reaches; 0 for bombs.
	float torpMoveRange = 0.0f;
	float tracking = 0.0f;

private:
	/// The definition's own gravity, else the map's (both pull down).
	float Gravity() const;
	void DropTorpedo();
	void DropBomb();
};
