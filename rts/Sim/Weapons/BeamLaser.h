// The beam laser: each shot traces a ray from the muzzle and deals its damage at
// once where the ray ends, faded with the distance travelled. A continuous beam
// is a salvo of one shot a frame for the beam's time, each with its share of
// the damage, all along the direction of the first. Repulsing shields mirror
// the beam, up to five segments. Sweep fire drags the beam over the ground
// from the last goal to the new one while the unit script turns the weapon,
// paying and firing at the weapon's own pace. The drawn beams are projectiles
// that only show. Created by the weapon loader; synced, main thread only.
#pragma once

#include "Sim/Weapons/Weapon.h"

class CBeamLaser : public CWeapon {
	CR_DECLARE_DERIVED(CBeamLaser)
public:
	/// One sweep: from the ground point of the last goal to the new target position.
	struct SweepFireState {
		CR_DECLARE_STRUCT(SweepFireState)

		/// A new sweep from the old goal to newTargetPos, measured from the muzzle.
		void Init(const float3& newTargetPos, const float3& muzzlePos);
		/// The beam's ground distance: from the start to the goal distance as the beam turns.
		float GetTargetDist2D() const;

		float3 sweepInitPos;
		float3 sweepGoalPos;
		float3 sweepInitDir;
		float3 sweepGoalDir;
		float3 sweepCurrDir;
		float3 sweepTempDir;
		float sweepInitDst = 0.0f;
		float sweepGoalDst = 0.0f;
		float sweepCurrDst = 0.0f;
		float sweepStartAngle = 0.0f;
		bool sweepFiring = false;
	};

	CBeamLaser(CUnit* owner = nullptr, const WeaponDef* def = nullptr);

	/// A continuous beam becomes a salvo of one shot a frame.
	void Init() override;
	void Update() override;
	/// The muzzle follows the unit every frame, aimed or not.
	bool UpdateChangesNothing() const override { return false; }
	bool TestRange(const float3& pos, const SWeaponTarget& target) const override;
	void FireImpl(bool scriptCall) override;
	float GetPredictedImpactTime(const float3& pos) const override;

	float3 color;
	float3 oldDir;
	float salvoDamageMult = 1.0f;
	SweepFireState sweepFireState;

private:
	void UpdatePosAndMuzzlePos();
	/// The shot's direction; a sweep's reaches the ground point and is not normalised.
	float3 GetFireDir(bool sweep, bool scriptCall);
	void UpdateSweep();
	/// Pays the sweep's share of the shot cost; false when the team cannot.
	bool PaySweepShot();
	void FireInternal(float3 dir);
};

/// The test both instant-hit types share: the distance against the shaped range, then the
/// angle limits; no height-dependent range.
bool BeamTestRange(const CWeapon& w, const float3& pos);
