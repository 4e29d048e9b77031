// A bubble rising through water. Main thread only; owned by the projectile
// handler.
#pragma once

#include "Sim/Projectiles/ProjectileHandler.h"

class CUnit;

class CBubbleProjectile : public CProjectile {
public:
	CBubbleProjectile(CUnit* owner, const float3& p, const float3& s, int ttl, float startSize, float sizeExpansion,
	                  float alpha)
	    : owner(owner), ttl(ttl), startSize(startSize), sizeExpansion(sizeExpansion), alpha(alpha)
	{
		pos = p;
		speed = float4(s, s.Length());
		synced = false;
		projectileHandler.AddProjectile(this);
	}

	CUnit* owner;
	int ttl;
	float startSize, sizeExpansion, alpha;
};
