// The glow of an explosion or a script's fire: one camera-facing quad that grows
// while its heat falls; its brightness is the heat left. Unsynced; owned by the
// projectile handler; updated on pool workers.
#pragma once

#include "Sim/Projectiles/EffectResources.h"
#include "Sim/Projectiles/Projectile.h"

class CHeatCloudProjectile : public CProjectile {
	CR_DECLARE_DERIVED(CHeatCloudProjectile)

public:
	CHeatCloudProjectile();
	CHeatCloudProjectile(const CUnit* owner, const float3& pos, const float3& speed, float temperature, float size);

	void Update() override;
	void Draw(const float3& drawPos) const;
	int GetProjectilesCount() const override { return 1; }

	static bool GetMemberInfo(SExpGenSpawnableMemberInfo& info);

	float heat = 0.0f;
	float maxheat = 0.0f;
	float heatFalloff = 0.0f;
	float size = 0.0f;
	float sizeGrowth = 0.0f;
	float sizemod = 0.0f;
	float sizemodmod = 0.0f;
	AtlasedTexture* texture = nullptr;

private:
	void Serialize(creg::ISerializer* s);
};
