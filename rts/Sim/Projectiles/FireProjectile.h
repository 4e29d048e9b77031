// A fire burning at one place for a number of frames: it emits flame and smoke
// particles from a disc around its emission point while the particle budget
// allows, every 32 frames may set nearby features alight and hurts the units
// near it, and ends once its last smoke has faded. The burning is synced; the
// particles are only seen (unsynced numbers). Owned by the projectile handler.
#pragma once

#include "Sim/Projectiles/Projectile.h"

#include <deque>

class CFireProjectile : public CProjectile {
	CR_DECLARE_DERIVED(CFireProjectile)
public:
	struct SubParticle {
		CR_DECLARE_STRUCT(SubParticle)

		float3 pos;
		/// Spreading velocity, damped every frame.
		float3 posDif;
		/// 0 at emission; the particle is gone past 1.
		float age = 0.0f;
		float maxSize = 0.0f;
		/// Radians per unit of age.
		float rotSpeed = 0.0f;
		int smokeType = 0;
	};

	CFireProjectile() = default;
	CFireProjectile(const float3& pos, const float3& speed, const CUnit* owner, int emitTime, int particleTime,
	                float emitRadius, float particleSize);

	void Update() override;
	/// Up to two quads a smoke particle and one a flame.
	int GetProjectilesCount() const override
	{
		return static_cast<int>(subParticles2.size() + 2 * subParticles.size());
	}

	/// Frames of burning left; negative once the burning ended.
	int ttl = 0;
	float3 emitPos;
	float emitRadius = 0.0f;
	int particleTime = 0;
	float particleSize = 0.0f;
	float ageSpeed = 0.0f;
	/// Flames, newest first.
	std::deque<SubParticle> subParticles2;
	/// Smoke, newest first.
	std::deque<SubParticle> subParticles;

private:
	void Emit();
	/// Sets features alight and hurts units around the emission point.
	void Burn();
	void AdvanceParticles();
};
