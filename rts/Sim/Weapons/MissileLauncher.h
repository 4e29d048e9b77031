// The missile launcher: self-propelled, possibly homing missiles, optionally
// arced above the line of fire by a trajectory height; before firing along an
// arc it simulates the curved flight in eight steps against the terrain and
// friendly, neutral and feature obstacles. Created by the weapon loader;
// synced, main thread only.
#pragma once

#include "Sim/Weapons/Weapon.h"
#include "System/type2.h"

#include <array>

class CMissileLauncher : public CWeapon {
	CR_DECLARE_DERIVED(CMissileLauncher)
public:
	CMissileLauncher(CUnit* owner = nullptr, const WeaponDef* def = nullptr) : CWeapon(owner, def) {}

	const float3& GetAimFromPos(bool preFire) const override
	{
		(void)preFire;
		return weaponMuzzlePos;
	}
	bool HaveFreeLineOfFire(const float3& srcPos, const float3& tgtPos, const SWeaponTarget& target) const override;
	void FireImpl(bool scriptCall) override;
	void UpdateWantedDir() override;

	/// The nine points of the simulated arc in the vertical plane of the shot: (distance
	/// along the flat direction, height above the source).
	using ArcPoints = std::array<float2, 9>;
	ArcPoints SimulateArc(float dist, float frames, float flatDist, float dy) const;

private:
	bool ArcClearOfTerrain(const float3& srcPos, const float3& flatDir, float flatLen, const ArcPoints& arc) const;
	bool ArcClearOfObjects(const float3& srcPos, const float3& tgtPos, const float3& flatDir, float flatLen,
	                       const ArcPoints& arc) const;
	/// The arc as short-lived red lines among the geometric objects, as the ray traces show theirs.
	void AddArcDebugLines(const float3& srcPos, const float3& flatDir, const ArcPoints& arc) const;
};
