// The decoy a unit drops when a missile comes at it: from its activation frame
// it drifts on its own path and for a short time launches a salvo of small
// burning sub-flares from the unit; at each launch every missile then coming
// at the unit may, with the unit's flare efficiency, turn to the flare. It never
// collides and deals no damage. Synced (drawing unsynced); owned by the
// projectile handler.
#pragma once

#include "Sim/Projectiles/Projectile.h"

#include <array>
#include <cstdint>

class CFlareProjectile : public CProjectile {
	CR_DECLARE_DERIVED(CFlareProjectile)
public:
	static constexpr int MaxSubProjs = 16;

	CFlareProjectile() = default;
	CFlareProjectile(const float3& pos, const float3& speed, const CUnit* owner, int activateFrame);

	void Update() override;
	int GetProjectilesCount() const override { return MaxSubProjs; }

	std::int32_t activateFrame = 0;
	std::int32_t deathFrame = 0;
	std::uint32_t numSubProjs = 0;
	std::uint32_t maxSubProjs = 0;
	/// Frame of the last launch.
	std::uint32_t lastSubProj = 0;
	std::array<float3, MaxSubProjs> subProjPos = {};
	std::array<float3, MaxSubProjs> subProjVel = {};
	/// The sub-flares' fade per frame.
	float alphaFalloff = 1.0f;

private:
	/// Launches a sub-flare from the owner; each missile coming at it may turn to this flare.
	void Launch(CUnit* owner, int frame);
};
