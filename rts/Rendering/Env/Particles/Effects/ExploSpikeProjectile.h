// A bright streak shooting out of an explosion: a thin quad along its direction,
// turned to face the camera about it, growing in length while it fades.
// Unsynced (random values from guRNG at creation); owned by the projectile
// handler; updated on pool workers.
#pragma once

#include "Sim/Projectiles/Projectile.h"

class CExploSpikeProjectile : public CProjectile {
	CR_DECLARE_DERIVED(CExploSpikeProjectile)

public:
	CExploSpikeProjectile();
	CExploSpikeProjectile(const CUnit* owner, const float3& pos, const float3& speed, float length, float width,
	                      float alpha, float alphaDecay);

	void Init(const CUnit* owner, const float3& offset) override;
	void Collision() override {}
	void Update() override;
	void Draw(const float3& drawPos) const;
	int GetProjectilesCount() const override { return 1; }

	static bool GetMemberInfo(SExpGenSpawnableMemberInfo& info);

	float length = 0.0f;
	float width = 0.0f;
	float alpha = 0.0f;
	float alphaDecay = 0.0f;
	float lengthGrowth = 0.0f;
	float3 color = float3(1.0f, 0.8f, 0.5f);

private:
	/// The half-length reached once faded out.
	void SetRadius();
};
