// A clod of thrown dirt: it falls under gravity with a slow-down, grows and
// fades, and ends when faded or 40 below the ground; the part of its quad under
// the water line is cut off. Unsynced; owned by the projectile handler; updated
// on pool workers (it reads the unsynced height map).
#pragma once

#include "Sim/Projectiles/EffectResources.h"
#include "Sim/Projectiles/Projectile.h"

class CDirtProjectile : public CProjectile {
	CR_DECLARE_DERIVED(CDirtProjectile)

public:
	CDirtProjectile();
	CDirtProjectile(const CUnit* owner, const float3& pos, const float3& speed, float ttl, float size,
	                float sizeExpansion, float slowdown, const float3& color);

	void Update() override;
	void Draw(const float3& drawPos) const;
	int GetProjectilesCount() const override;

	static bool GetMemberInfo(SExpGenSpawnableMemberInfo& info);

	float alpha = 255.0f;
	float alphaFalloff = 10.0f;
	float size = 10.0f;
	float sizeExpansion = 0.0f;
	float slowdown = 1.0f;
	float3 color;
	AtlasedTexture* texture = nullptr;

private:
	void Serialize(creg::ISerializer* s);
};
