// The ballistic gun: a shell leaves at a fixed speed and falls under gravity.
// The cannon picks the low or high launch direction that lands the shell on
// the target, tests the whole arc against the terrain and friends before it
// fires, and reaches further at targets below it. Created by the weapon loader;
// synced, main thread only.
#pragma once

#include "Sim/Weapons/Weapon.h"
#include "System/type2.h"

class CCannon : public CWeapon {
	CR_DECLARE_DERIVED(CCannon)
public:
	CCannon(CUnit* owner = nullptr, const WeaponDef* def = nullptr) : CWeapon(owner, def) {}

	void Init() override;
	void SlowUpdate() override;
	const float3& GetAimFromPos(bool preFire) const override
	{
		(void)preFire;
		return weaponMuzzlePos;
	}
	bool HaveFreeLineOfFire(const float3& srcPos, const float3& tgtPos, const SWeaponTarget& target) const override;
	float GetRange2D(float boost, float heightDiff) const override;
	void UpdateRange(float val) override;
	void FireImpl(bool scriptCall) override;
	void UpdateWantedDir() override;

	/// The launch direction for a target vector: a unit vector, or the flat direction
	/// towards the target when the shell cannot reach it.
	float3 CalcWantedDir(const float3& targetVec) const;
	/// CalcWantedDir, reused while the target vector stays within 2 units of the last one.
	float3 GetWantedDir(const float3& targetVec);
	/// The horizontal range from the pairs (range, height difference), (projectile speed,
	/// gravity) and (boost factor, height boost factor); a boost factor of 0 or less is derived.
	static float GetStaticRange2D(const float2& baseConsts, const float2& projConsts, const float2& rangeConsts);

	float3 lastTargetVec;
	float3 lastLaunchDir = {-0.0f, -1.0f, -0.0f};
	float rangeBoostFactor = 1.0f;
	float gravity = 0.0f;
	bool highTrajectory = false;
};
