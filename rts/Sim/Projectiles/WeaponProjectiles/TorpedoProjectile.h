// A torpedo: above the water it simply falls; in the water (anywhere, for
// sub-missiles) it accelerates and homes on its target with a lead on the
// target's motion, runs the trail effect and, deeper than 2, leaves bubbles;
// out of fuel it loses its drive and sinks. Unless it is a sub-missile it aims
// no higher than the surface. Synced (bubbles and drawing unsynced); owned by
// the projectile handler.
#pragma once

#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectile.h"

class CTorpedoProjectile : public CWeaponProjectile {
	CR_DECLARE_DERIVED(CTorpedoProjectile)
public:
	CTorpedoProjectile() = default;
	explicit CTorpedoProjectile(const ProjectileParams& params);
	static CWeaponProjectile* Make(const ProjectileParams& params);

	void Update() override;
	int GetProjectilesCount() const override { return 8; }

	/// Moves targetPos onto the target and gives the target's velocity.
	float3 UpdateTargetingPos();
	/// Turns dir towards the target with a lead on targetVel; the new velocity at speed v.
	float3 UpdateTargetingDir(const float3& targetVel, float v);

	/// Homing aims at the true aim point, not the ally team's error.
	bool ignoreError = false;
	float tracking = 0.0f;
	float maxSpeed = 0.0f;
	/// Frames until the next bubble while deep enough.
	int nextBubble = 4;
	/// Texture coordinates of the whole drawn body.
	float texx = 0.0f;
	float texy = 0.0f;

private:
	void Steer();
	void Bubble();
};
