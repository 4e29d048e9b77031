// The general burst of custom explosion generators: one effect that owns a
// fixed number of particles shot out in a cone about an axis, falling under
// gravity, slowed by air drag, coloured over their life by a colour map and
// drawn as quads facing the camera or their flight. Created by class name only;
// unsynced; owned by the projectile handler; updated on pool workers.
#pragma once

#include "Sim/Projectiles/Projectile.h"

#include <vector>

class CColorMap;

class CSimpleParticleSystem : public CProjectile {
	CR_DECLARE_DERIVED(CSimpleParticleSystem)

public:
	/// The most particles one system makes; content asking for more gets this many.
	static constexpr int MaxParticles = 10000;

	struct Particle {
		float3 pos;
		float3 speed;
		float rotVal = 0.0f;
		float rotVel = 0.0f;
		float life = 0.0f;
		float decayrate = 0.0f;
		float size = 0.0f;
		float sizeGrowth = 0.0f;
		float sizeMod = 0.0f;
	};

	CSimpleParticleSystem();

	/// Completes the written members and makes the particles at offset (the explosion's
	/// position); five guRNG draws per particle.
	void Init(const CUnit* owner, const float3& offset) override;
	void Update() override;
	void Draw(const float3& drawPos) const;
	int GetProjectilesCount() const override { return numParticles; }

	static bool GetMemberInfo(SExpGenSpawnableMemberInfo& info);

	float3 emitVector;
	float3 emitMul = float3(1.0f, 1.0f, 1.0f);
	float3 gravity;
	float particleSpeed = 0.0f;
	float particleSpeedSpread = 0.0f;
	/// Degrees.
	float emitRot = 0.0f;
	float emitRotSpread = 0.0f;
	AtlasedTexture* texture = nullptr;
	CColorMap* colorMap = nullptr;
	bool directional = false;
	/// Frames.
	float particleLife = 0.0f;
	float particleLifeSpread = 0.0f;
	float particleSize = 0.0f;
	float particleSizeSpread = 0.0f;
	float airdrag = 0.0f;
	float sizeGrowth = 0.0f;
	float sizeMod = 0.0f;
	int numParticles = 0;

	std::vector<Particle> particles;

private:
	void Serialize(creg::ISerializer* s);
};
